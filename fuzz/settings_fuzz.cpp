// Configure.ini as the reader reads it at start-up: any bytes as the settings file, then the
// display settings loaded, the last book reopened, the recent books listed, a page shown and
// the record saved. Nothing may crash, and a save that succeeds leaves a file that gives the
// record back.

#include "fuzzinput.h"

#include "core/codepage.h"
#include "core/fileio.h"
#include "core/inifile.h"
#include "reader/readerstate.h"
#include "reader/settingsstore.h"
#include "reader/settingsview.h"

#include "bench/headlessview.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

class SettingsSink : public reader::SettingsView
{
public:
    quint32 TextColor() const override { return m_text; }
    void SetTextColor(quint32 colour) override { m_text = colour; }
    quint32 BackgroundColor() const override { return m_background; }
    void SetBackgroundColor(quint32 colour) override { m_background = colour; }
    void SetTextPickerColor(quint32) override {}
    void SetBackgroundPickerColor(quint32) override {}
    reader::LogicalFont ViewFont() const override { return m_font; }
    void SetViewFont(const reader::LogicalFont &font) override { m_font = font; }
    int ScreenDpiY() const override { return 96; }
    bool FullScreenChecked() const override { return m_full; }
    void SetFullScreenChecked(bool checked) override { m_full = checked; }
    void RunFullScreenSwitch() override {}
    void ShowMessage(const QByteArray &) override {}

private:
    quint32 m_text = 0;
    quint32 m_background = 0;
    reader::LogicalFont m_font;
    bool m_full = false;
};

// Answers Yes, so that closing saves the record.
class SavingView : public HeadlessView
{
public:
    Answer AskYesNoCancel(const QByteArray &) override { return Answer::Yes; }
    Answer AskYesNoCancelOrRemember(const QByteArray &, bool &) override { return Answer::Yes; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("root/"));
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    const QString book = dir.filePath(QStringLiteral("book.txt"));
    core::WriteFileBytes(book, "\xB5\xDA" "1\xD5\xC2 a\nx\n\xB5\xDA" "2\xD5\xC2 b\ny\n");
    const QString settings = root + QStringLiteral("Configure.ini");
    FuzzInput input(data, size);
    QByteArray file = input.Next();
    // The input's second piece, when there is one, names the book in the record.
    if (!input.Next().isEmpty())
        file += "\r\n[" + core::Gbk(u"阅读记录") + "]\r\n" + core::Gbk(u"上次阅读") + '=' + core::ToGbk(book) + "\r\n";
    core::WriteFileBytes(settings, file);

    // One settings object for the file, as the window holds it.
    reader::Settings settingsFile(settings);
    SettingsSink sink;
    reader::SettingsStore(settingsFile).LoadSettings(sink);
    SavingView view;
    reader::ReaderState state(view, root, settingsFile);
    state.ReopenLastBook();
    state.RecentBooks();
    view.SetPathText(book);
    state.OpenBook();
    state.NextChapter();
    if (state.ConfirmClose()) {
        const QByteArray key = reader::ReadingRecord::RecordKey(state.BookName());
        if (core::ReadIniText(settings, core::Gbk(u"阅读记录"), key) != QByteArray::number(state.CurrentChapter()))
            std::abort();
    }
    return 0;
}
