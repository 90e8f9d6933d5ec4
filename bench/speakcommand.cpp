/*
 * Reads a book aloud from a given page and prints the sentences as they start. SplitPages hands
 * ReadAloud the text of the split's cached pages, the chosen engine speaks it, and two callbacks
 * take the sentences and the end. The Qt event loop drives all this, so the caller must already
 * have made the QCoreApplication.
 */
#include "speakcommand.h"

#include "core/booksplitter.h"
#include "core/codepage.h"
#include "core/fileio.h"
#include "core/paths.h"
#include "core/reflow.h"
#include "reader/externalspeech.h"
#include "reader/qtspeech.h"
#include "reader/readaloud.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The pages of the split as `show` gives them.
class SplitPages : public reader::ShownPages
{
public:
    SplitPages(core::SplitResult split, QString reflow) : m_split(std::move(split)), m_reflow(std::move(reflow)) {}

    int LastChapter() const override { return m_split.chapterCount; }
    reader::ShownPart Shown(int chapter, qint64, double) override
    {
        // Chapter k is entry k - 1 of the list; value() gives an empty name outside it, which
        // becomes an empty page and no read.
        const QString file = chapter == 0 ? m_split.frontMatterFile : m_split.chapterFiles.value(chapter - 1);
        const QByteArray text =
            file.isEmpty() ? QByteArray() : core::UpToZero(core::ReadCacheFile(m_split.bookDir + file)).toByteArray();
        core::DisplayOptions options;
        // "auto" is decided anew for each page from its own text; a word other than "on" or "auto"
        // leaves the lines unjoined.
        options.join = m_reflow == u"on"_s || (m_reflow == u"auto"_s && core::LooksHardWrapped(text));
        return {core::ShowText(text, options)};
    }

private:
    core::SplitResult m_split;
    QString m_reflow;
};

} // namespace

int SpeakCommand(const QString &book, int k, qsizetype from, int sentences, const QString &engine,
                 const QString &reflow)
{
    QTemporaryDir scratch;
    // With MOYEXUAN_DATA set the cache outlives the run; otherwise it goes with scratch on return.
    const QString dataRoot = core::WithSeparator(qEnvironmentVariable("MOYEXUAN_DATA", scratch.path()));
    const core::SplitResult split = core::SplitBook(book, dataRoot);
    if (split.outcome == core::SplitOutcome::Unreadable || k < 0 || k > split.chapterCount) {
        std::fprintf(stderr, "speak: the book has no page %d\n", k);
        return 1;
    }
    std::unique_ptr<reader::SpeechEngine> voice;
    if (engine.isEmpty()) {
        auto qt = std::make_unique<reader::QtSpeech>();
        if (const QByteArray problem = qt->Problem(); !problem.isEmpty()) {
            std::fprintf(stderr, "speak: %s\n", qPrintable(core::FromGbk(problem)));
            return 1;
        }
        voice = std::move(qt);
    } else {
        voice = std::make_unique<reader::ExternalSpeech>(engine);
    }
    SplitPages pages(split, reflow);
    int spoken = 0;
    int status = 0;
    // The callback below needs aloud before it exists, so it goes through this pointer, set before
    // the loop runs.
    reader::ReadAloud *reading = nullptr;
    reader::ReadAloud aloud(
        *voice, pages,
        [&](const reader::SpokenSentence &sentence) {
            // With a limit of 2, the third sentence raises spoken to 3 and stops the reading
            // unprinted.
            if (sentences > 0 && ++spoken > sentences) {
                reading->Stop();
                return;
            }
            std::printf("%lld\t%lld\t%s\n", static_cast<long long>(sentence.storedStart),
                        static_cast<long long>(sentence.storedEnd), sentence.text.toUtf8().constData());
            std::fflush(stdout);
        },
        [&](const QByteArray &message) {
            if (!message.isEmpty()) {
                std::fprintf(stderr, "speak: %s\n", qPrintable(core::FromGbk(message)));
                status = 1;
            }
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        });
    reading = &aloud;
    // Queued to run inside exec(), since a quit() made before the loop starts would have no
    // effect.
    QTimer::singleShot(0, [&] { aloud.Start(k, from); });
    QCoreApplication::exec();
    return status;
}
