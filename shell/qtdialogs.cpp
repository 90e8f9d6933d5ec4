/*
 * Puts each question to the user as a blocking Qt dialog over m_owner and hands the answer back as
 * a plain value. The choosers and input boxes return an empty optional on cancel, so a caller can
 * tell a cancelled dialog from an empty text or a zero. The yes/no questions share one helper that
 * maps the pressed button to an Answer. Boxes built here live on the stack, so their widgets are
 * read after exec() returns and before the function ends.
 */
#include "qtdialogs.h"

#include "installedfont.h"

#include "reader/qtspeech.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace shell {

using namespace Qt::StringLiterals;

namespace {

const QString &Caption()
{
    static const QString caption = u"信息："_s;
    return caption;
}

} // namespace

namespace {

// Needs a box that has a Cancel button. Escape and closing the window count as Cancel, and so does
// any result other than Yes or No, so a caller never takes a dismissed box for consent.
reader::ReaderView::Answer Ask(QMessageBox &box)
{
    box.setEscapeButton(QMessageBox::Cancel);
    box.setWindowModality(Qt::ApplicationModal);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return reader::ReaderView::Answer::Yes;
    case QMessageBox::No:
        return reader::ReaderView::Answer::No;
    default:
        return reader::ReaderView::Answer::Cancel;
    }
}

} // namespace

reader::ReaderView::Answer QtDialogs::AskYesNoCancel(const QString &text)
{
    QMessageBox box(QMessageBox::Question, Caption(), text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, m_owner);
    return Ask(box);
}

reader::ReaderView::Answer QtDialogs::AskYesNoCancelOrRemember(const QString &text, bool &dontAskAgain)
{
    QMessageBox box(QMessageBox::Question, Caption(), text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, m_owner);
    // Enter answers Yes here.
    box.setDefaultButton(QMessageBox::Yes);
    auto *remember = new QCheckBox(u"不再询问"_s);
    remember->setObjectName(u"dontAskAgain"_s);
    // The box takes ownership of the parentless check box, so the pointer stays good until box
    // leaves scope and can still be read after exec().
    box.setCheckBox(remember);
    const reader::ReaderView::Answer answer = Ask(box);
    // Written for every answer, Cancel included; the caller decides whether a tick given with
    // Cancel counts. The box starts unticked whatever dontAskAgain held before.
    dontAskAgain = remember->isChecked();
    return answer;
}

void QtDialogs::ShowMessage(const QString &text)
{
    QMessageBox box(QMessageBox::Information, Caption(), text, QMessageBox::Ok, m_owner);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

// Opens the chooser on the requested font and compares the result with what the chooser first
// showed, to tell an untouched OK from a real choice.
std::optional<FontChoice> QtDialogs::ChooseFont(const FontRequest &request)
{
    QFont initial;
    // The chooser lists installed families only: a missing one would open it on another.
    if (!request.family.isEmpty())
        initial.setFamilies({InstalledFamily(request.family)});
    // A size of zero or less leaves the default font's size in place.
    if (request.pointSize > 0)
        initial.setPointSize(request.pointSize);
    initial.setWeight(request.bold ? QFont::Bold : QFont::Normal);
    initial.setItalic(request.italic);
    initial.setUnderline(request.underline);
    initial.setStrikeOut(request.strikeout);
    QFontDialog chooser(initial, m_owner);
    // Taken before exec(): this is what the chooser made of the request, which can differ from
    // initial in weight or slant.
    const QFont shownAtStart = chooser.currentFont();
    if (chooser.exec() != QDialog::Accepted)
        return std::nullopt;
    QFont font = chooser.selectedFont();
    // A family without a bold or italic face lists its regular one only, and the chooser shows
    // that: OK without a change keeps the font asked for (bold and italic then drawn made up).
    if (font.family() == shownAtStart.family() && font.pointSizeF() == shownAtStart.pointSizeF()
        && QFontDatabase::styleString(font) == QFontDatabase::styleString(shownAtStart)) {
        // Example: bold is asked of a family with a regular face only. The chooser shows and
        // returns the regular one, all three comparisons match, and the bold weight is put back.
        // Another family, size or style keeps the weight and slant picked. Underline and strikeout
        // are not compared; they come from the chooser either way.
        font.setWeight(initial.weight());
        font.setItalic(initial.italic());
    }
    // A font sized in pixels reports -1 points; 9 stands in for it.
    const qreal points = font.pointSizeF() > 0 ? font.pointSizeF() : 9;
    // The request's size is in whole points, the choice's in tenths, held to 80 to 720: 10.5
    // points give 105, 6 points give 60 and are raised to 80, 100 points are lowered to 720.
    return FontChoice{font.family(), qBound(80, int(points * 10), 720), int(font.weight()),
                      font.italic(), font.underline(), font.strikeOut()};
}

std::optional<FilePick> QtDialogs::ChooseFiles(const QString &title, const QString &filter,
                                               const QString &folder)
{
    const QStringList paths = QFileDialog::getOpenFileNames(m_owner, title, folder, filter);
    if (paths.isEmpty())
        return std::nullopt;
    FilePick pick;
    // The chooser picks files from one folder at a time, so the first path's folder serves for all
    // and the names are kept without it.
    pick.folder = QFileInfo(paths.front()).absolutePath();
    for (const QString &path : paths)
        pick.names.append(QFileInfo(path).fileName());
    return pick;
}

std::optional<QColor> QtDialogs::ChooseColor(const QColor &initial)
{
    const QColor colour = QColorDialog::getColor(initial, m_owner);
    // An invalid colour is how Qt reports a cancelled chooser.
    if (!colour.isValid())
        return std::nullopt;
    return colour;
}

std::optional<int> QtDialogs::AskNumber(const QString &title, const QString &label, int value, int minimum,
                                        int maximum)
{
    bool ok = false;
    // On cancel getInt still returns a number, so only ok tells whether the user confirmed it.
    const int number = QInputDialog::getInt(m_owner, title, label, value, minimum, maximum, 1, &ok);
    if (!ok)
        return std::nullopt;
    return number;
}

std::optional<QString> QtDialogs::AskText(const QString &title, const QString &label, const QString &text)
{
    bool ok = false;
    const QString typed = QInputDialog::getMultiLineText(m_owner, title, label, text, &ok);
    // Tested through ok, not through the text: confirming an empty field returns an empty string,
    // cancelling returns no value.
    if (!ok)
        return std::nullopt;
    return typed;
}

// Only asks for the name and writes nothing; path is where the chooser opens, and an empty result
// means cancel.
std::optional<QString> QtDialogs::ChooseSaveFile(const QString &title, const QString &filter, const QString &path)
{
    const QString chosen = QFileDialog::getSaveFileName(m_owner, title, path, filter);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

// Fills a form from current and builds new settings from its widgets on OK; current itself is not
// changed, so Cancel has nothing to undo.
std::optional<reader::SpeechSettings> QtDialogs::AskSpeechSettings(const reader::SpeechSettings &current)
{
    using Settings = reader::SpeechSettings;
    QDialog dialog(m_owner);
    dialog.setWindowTitle(u"朗读设置"_s);
    auto *form = new QFormLayout(&dialog);
    dialog.setObjectName(u"speechSettingsDialog"_s);
    auto *engine = new QComboBox(&dialog);
    engine->setObjectName(u"engineBox"_s);
    engine->addItems({u"系统语音（speech-dispatcher）"_s, u"外部朗读程序"_s});
    // Row 0 is the system engine and row 1 the external program. The order of the items above,
    // this line and the reading of currentIndex() after OK must agree.
    engine->setCurrentIndex(current.engine == Settings::Engine::External ? 1 : 0);
    auto *command = new QLineEdit(current.command, &dialog);
    command->setObjectName(u"commandField"_s);
    command->setToolTip(u"不经过 shell 直接运行；{text} 处填入一句话，没有 {text} 时句子从标准输入给出。"
                        u"例如：espeak-ng -v cmn {text}"_s);
    auto *voice = new QComboBox(&dialog);
    voice->setObjectName(u"voiceBox"_s);
    voice->addItem(u"（第一个中文语音）"_s, QString());
    // The system's voices are asked for only here: the engine may take a moment to answer.
    const reader::QtSpeech speech;
    for (const QString &name : speech.VoiceNames())
        voice->addItem(name, name);
    // A saved voice the engine does not list now gets a row of its own; otherwise the first row
    // would be selected and OK would silently replace the saved name.
    if (!current.voice.isEmpty() && voice->findData(current.voice) < 0)
        voice->addItem(current.voice, current.voice);
    // findData gives -1 when nothing matches, which qMax turns into the first row.
    voice->setCurrentIndex(qMax(0, voice->findData(current.voice)));
    const auto level = [&dialog](const QString &name, int value, int minimum, int maximum) {
        auto *box = new QSpinBox(&dialog);
        box->setObjectName(name);
        // The range goes before the value: a new spin box allows 0 to 99 and would turn a rate of
        // -5 into 0.
        box->setRange(minimum, maximum);
        box->setValue(value);
        return box;
    };
    QSpinBox *rate = level(u"rateBox"_s, current.rate, Settings::LeastLevel, Settings::MostLevel);
    QSpinBox *pitch = level(u"pitchBox"_s, current.pitch, Settings::LeastLevel, Settings::MostLevel);
    QSpinBox *speed = level(u"scrollSpeedBox"_s, current.scrollSpeed, Settings::LeastScrollSpeed, Settings::MostScrollSpeed);
    form->addRow(u"朗读引擎："_s, engine);
    form->addRow(u"外部程序："_s, command);
    form->addRow(u"语音："_s, voice);
    form->addRow(u"语速（-10～10）："_s, rate);
    form->addRow(u"音调（-10～10）："_s, pitch);
    form->addRow(u"自动滚屏（行/分钟）："_s, speed);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    Settings chosen;
    chosen.engine = engine->currentIndex() == 1 ? Settings::Engine::External : Settings::Engine::System;
    // A field left blank or holding only spaces keeps the previous command.
    chosen.command = command->text().trimmed().isEmpty() ? current.command : command->text().trimmed();
    // Reads the row's data, not its label, so the first row yields an empty name instead of its
    // caption.
    chosen.voice = voice->currentData().toString();
    chosen.rate = rate->value();
    chosen.pitch = pitch->value();
    chosen.scrollSpeed = speed->value();
    return chosen;
}

} // namespace shell
