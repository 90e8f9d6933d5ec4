/*
 * Watches one window through an event filter object it owns and hands the path of each dropped
 * item to a callback. Attach installs the filter, Detach takes it off, and the destructor runs
 * Detach so that no filter outlives its owner.
 */
#include "filedroptarget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace shell {

// Takes the drag-and-drop events of the window for itself and lets all others pass.
class FileDropTarget::Filter : public QObject
{
public:
    explicit Filter(Callback callback) : m_callback(std::move(callback)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDropEvent *>(event);
            // A drag without URLs is not accepted, yet it is still consumed, so the window's own
            // handlers do not see it.
            if (drag->mimeData()->hasUrls())
                drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            const QList<QUrl> urls = drop->mimeData()->urls();
            drop->acceptProposedAction();
            for (const QUrl &url : urls)
                m_callback(url.isLocalFile() ? url.toLocalFile() : QString());
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    Callback m_callback;
};

FileDropTarget::FileDropTarget() = default;

FileDropTarget::~FileDropTarget()
{
    Detach();
}

void FileDropTarget::Attach(QWidget *window, Callback onFileDropped)
{
    Detach();
    m_window = window;
    m_filter = std::make_unique<Filter>(std::move(onFileDropped));
    window->setAcceptDrops(true);
    window->installEventFilter(m_filter.get());
}

void FileDropTarget::Detach()
{
    // The QPointer is null once the window has been destroyed; then only the filter is left to
    // free.
    if (m_window) {
        m_window->setAcceptDrops(false);
        m_window->removeEventFilter(m_filter.get());
    }
    m_window = nullptr;
    m_filter.reset();
}

} // namespace shell
