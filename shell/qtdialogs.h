/*
 * Implements the Dialogs interface with blocking calls: each returns once the user has answered,
 * with an empty optional for a cancelled chooser or input box. The one piece of state is the owner
 * window, which SetOwner should supply before the first dialog is opened.
 */
#pragma once

#include "dialogs.h"

class QWidget;

namespace shell {

// The dialogs as Qt's own boxes and choosers, modal to the owner window.
class QtDialogs : public Dialogs
{
public:
    void SetOwner(QWidget *owner) { m_owner = owner; }

    reader::ReaderView::Answer AskYesNoCancel(const QString &text) override;
    reader::ReaderView::Answer AskYesNoCancelOrRemember(const QString &text, bool &dontAskAgain) override;
    void ShowMessage(const QString &text) override;
    std::optional<FontChoice> ChooseFont(const FontRequest &request) override;
    std::optional<FilePick> ChooseFiles(const QString &title, const QString &filter,
                                        const QString &folder) override;
    std::optional<QColor> ChooseColor(const QColor &initial) override;
    std::optional<int> AskNumber(const QString &title, const QString &label, int value, int minimum,
                                 int maximum) override;
    std::optional<QString> AskText(const QString &title, const QString &label, const QString &text) override;
    std::optional<QString> ChooseSaveFile(const QString &title, const QString &filter, const QString &path) override;
    std::optional<reader::SpeechSettings> AskSpeechSettings(const reader::SpeechSettings &current) override;

private:
    // Not owned; it has to outlive any dialog opened over it. While null, dialogs open without a
    // parent.
    QWidget *m_owner = nullptr;
};

} // namespace shell
