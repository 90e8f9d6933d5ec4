#pragma once

#include "reader/readerview.h"
#include "reader/speechsettings.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

namespace shell {

// What a font chooser hands back.
struct FontChoice
{
    QString family;
    int pointSizeTenths = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
};

// What a font chooser starts from.
struct FontRequest
{
    QString family;
    int pointSize = 0;  // 0: none given
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
};

// A file chooser's pick: the folder and the names picked in it, in the chooser's order.
struct FilePick
{
    QString folder;
    QStringList names;
};

// The modal boxes and choosers the window opens. Each returns when the user has closed it;
// nothing when the user cancelled.
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    // A question captioned "信息："; closing the box answers Cancel.
    virtual reader::ReaderView::Answer AskYesNoCancel(const QString &text) = 0;
    // The same with a "不再询问" box; dontAskAgain tells whether it was ticked.
    virtual reader::ReaderView::Answer AskYesNoCancelOrRemember(const QString &text, bool &dontAskAgain) = 0;
    // An information box captioned "信息：".
    virtual void ShowMessage(const QString &text) = 0;
    // Existing fonts only, sizes from 8 to 72 points.
    virtual std::optional<FontChoice> ChooseFont(const FontRequest &request) = 0;
    // filter: descriptions with their patterns in the form "TXT文档(*.txt)", ";;" between.
    virtual std::optional<FilePick> ChooseFiles(const QString &title, const QString &filter,
                                                const QString &folder) = 0;
    virtual std::optional<QColor> ChooseColor(const QColor &initial) = 0;
    // A whole number from minimum to maximum, starting at value.
    virtual std::optional<int> AskNumber(const QString &title, const QString &label, int value, int minimum,
                                         int maximum) = 0;
    // A text of several lines (a note), starting as text.
    virtual std::optional<QString> AskText(const QString &title, const QString &label, const QString &text) = 0;
    // Where to save a file: a path, starting as path; filter as for ChooseFiles.
    virtual std::optional<QString> ChooseSaveFile(const QString &title, const QString &filter, const QString &path) = 0;
    // The read-aloud settings (engine, command line, voice, rate, pitch, auto-scroll speed),
    // starting from current.
    virtual std::optional<reader::SpeechSettings> AskSpeechSettings(const reader::SpeechSettings &current) = 0;
};

} // namespace shell
