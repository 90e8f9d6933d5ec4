#include "keptanchor.h"

#include "core/fileio.h"

#include <QList>

namespace reader {

namespace {

// One value a line; bytes of the book's text as hex, so any byte (a line end among them) goes.
QByteArray PlaceText(const KeptAnchor::Place &place)
{
    return QByteArray::number(place.chapter) + ' ' + QByteArray::number(place.line);
}

std::optional<KeptAnchor::Place> PlaceOf(const QByteArray &text)
{
    const QList<QByteArray> parts = text.split(' ');
    bool chapterRead = false;
    bool lineRead = false;
    KeptAnchor::Place place{parts.value(0).toInt(&chapterRead), parts.value(1).toLongLong(&lineRead)};
    if (parts.size() != 2 || !chapterRead || !lineRead || place.chapter < 0 || place.line < 0)
        return std::nullopt;
    return place;
}

} // namespace

QString KeptAnchorFile(const QString &bookDir, AnchoredPlace which)
{
    // The suffix is joined straight to bookDir, with no separator added here.
    return bookDir + (which == AnchoredPlace::Kept ? QStringLiteral(".place") : QStringLiteral(".record"));
}

std::optional<KeptAnchor> ReadKeptAnchor(const QString &bookDir, AnchoredPlace which)
{
    const QList<QByteArray> lines = core::ReadCacheFile(KeptAnchorFile(bookDir, which)).split('\n');
    // The written text ends in a line end, so a whole file splits into nine parts, the last one
    // empty. Empty content gives a single part and is refused before any index is used.
    if (lines.size() < 8 || lines[0] != "moyexuan-place 1")
        return std::nullopt;
    const std::optional<KeptAnchor::Place> place = PlaceOf(lines[1]);
    bool offsetRead = false;
    KeptAnchor kept;
    // fromHex skips characters that are not hex digits instead of reporting them, so the decoded
    // values are checked below.
    kept.splitPrint = QByteArray::fromHex(lines[2]);
    kept.anchor.offset = lines[3].toLongLong(&offsetRead);
    kept.anchor.text = QByteArray::fromHex(lines[4]);
    kept.anchor.before = QByteArray::fromHex(lines[5]);
    kept.anchor.after = QByteArray::fromHex(lines[6]);
    // What this program writes: a few dozen bytes of text and context. Anything else is a
    // damaged file.
    constexpr qsizetype MostBytes = 1024;
    // The text and the split print must be there, but before and after may be empty.
    if (!place || !offsetRead || kept.anchor.offset < 0 || kept.anchor.text.isEmpty() || kept.splitPrint.isEmpty()
        || kept.anchor.text.size() > MostBytes || kept.anchor.before.size() > MostBytes
        || kept.anchor.after.size() > MostBytes)
        return std::nullopt;
    kept.place = *place;
    if (lines[7] != "-") {
        kept.standIn = PlaceOf(lines[7]);
        if (!kept.standIn)
            return std::nullopt;
    }
    return kept;
}

bool WriteKeptAnchor(const QString &bookDir, const KeptAnchor &kept, AnchoredPlace which)
{
    const QByteArray text = "moyexuan-place 1\n" + PlaceText(kept.place) + '\n' + kept.splitPrint.toHex() + '\n'
                            + QByteArray::number(kept.anchor.offset) + '\n' + kept.anchor.text.toHex() + '\n'
                            + kept.anchor.before.toHex() + '\n' + kept.anchor.after.toHex() + '\n'
                            + (kept.standIn ? PlaceText(*kept.standIn) : QByteArray("-")) + '\n';
    return core::WriteFileBytes(KeptAnchorFile(bookDir, which), text, core::WriteMode::Atomic);
}

} // namespace reader
