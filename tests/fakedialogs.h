/*
 * Answers from public fields without opening a window: a test sets the answers first, runs the
 * code, then reads the lists, which keep requests in call order.
 */
#pragma once

#include "shell/dialogs.h"

#include <QStringList>

// Dialogs that answer as told and record what they were asked.
class FakeDialogs : public shell::Dialogs
{
public:
    reader::ReaderView::Answer AskYesNoCancel(const QString &text) override
    {
        questions << text;
        return answer;
    }
    // Leaves the bool as the caller set it, and the question joins the plain ones in the same
    // list.
    reader::ReaderView::Answer AskYesNoCancelOrRemember(const QString &text, bool &) override { return AskYesNoCancel(text); }
    void ShowMessage(const QString &text) override { messages << text; }
    std::optional<shell::FontChoice> ChooseFont(const shell::FontRequest &) override { return std::nullopt; }
    std::optional<shell::FilePick> ChooseFiles(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
    std::optional<QColor> ChooseColor(const QColor &) override { return std::nullopt; }
    std::optional<int> AskNumber(const QString &, const QString &, int, int, int) override { return std::nullopt; }
    std::optional<QString> AskText(const QString &title, const QString &, const QString &text) override
    {
        // The middle argument is dropped: title "Name" with text "old" is kept as "Name|old".
        textRequests << title + u'|' + text;
        return typedText;
    }
    std::optional<QString> ChooseSaveFile(const QString &title, const QString &, const QString &path) override
    {
        saveRequests << title + u'|' + path;
        return savePath;
    }
    std::optional<reader::SpeechSettings> AskSpeechSettings(const reader::SpeechSettings &) override { return std::nullopt; }

    // Stays in force for every question until a test changes it.
    reader::ReaderView::Answer answer = reader::ReaderView::Answer::No;
    // Unset, AskText returns nullopt; set to an empty string, it returns a value with no
    // characters.
    std::optional<QString> typedText;
    std::optional<QString> savePath;
    QStringList questions;
    QStringList messages;
    QStringList textRequests;
    QStringList saveRequests;
};
