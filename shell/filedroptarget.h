#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace shell {

// Lets the user drop files from the desktop on a window. For every dropped file, in the order
// the drop lists them, the callback receives the file's full path (empty text for an item
// that names no local file). Nothing is filtered: folders and any kind of file pass.
class FileDropTarget
{
public:
    using Callback = std::function<void(const QString &path)>;

    FileDropTarget();
    ~FileDropTarget();  // detaches
    FileDropTarget(const FileDropTarget &) = delete;
    FileDropTarget &operator=(const FileDropTarget &) = delete;

    // The window accepts dropped files from now on; every other event reaches it unchanged.
    // One window at a time: attaching again first detaches.
    void Attach(QWidget *window, Callback onFileDropped);
    // The window no longer accepts drops. Harmless when never attached or the window is gone.
    void Detach();

private:
    class Filter;
    QPointer<QWidget> m_window;
    std::unique_ptr<Filter> m_filter;
};

} // namespace shell
