#include "bookindex.h"

#include <cstdio>

#include "bookreader.h"
#include "codepage.h"
#include "crlflines.h"
#include "fileio.h"
#include "filewriter.h"
#include "inidocument.h"
#include "inifile.h"
#include "numbertext.h"

namespace core {
namespace {

// The section and keys of a book's index, in GBK.
struct IndexKeys
{
    QByteArray section = "Data";
    QByteArray count = Gbk(u"章节数");
    QByteArray fingerprint = Gbk(u"指纹");
    QByteArray frontMatter = Gbk(u"卷首");
    QByteArray rule = Gbk(u"规则");
    QByteArray merge = Gbk(u"合并重复标题");
    QByteArray encoding = Gbk(u"编码");
    QByteArray named = Gbk(u"序跋作标题");
    QByteArray volume = Gbk(u"分卷_");
    QByteArray sizes = Gbk(u"章节大小");
    QByteArray signature = Gbk(u"文件状态");
};

const IndexKeys &Keys()
{
    static const IndexKeys keys;
    return keys;
}

QByteArray VolumeKey(qsizetype j)
{
    return Keys().volume + QByteArray::number(j);
}

// "k,title": the chapter the volume opens, 1-based, and its line.
QByteArray VolumeValue(const VolumeMark &volume)
{
    return QByteArray::number(volume.chapter + 1) + ',' + volume.title;
}

std::optional<VolumeMark> VolumeOf(QByteArrayView value, qsizetype chapters)
{
    const qsizetype comma = value.indexOf(',');
    if (comma <= 0)
        return std::nullopt;
    bool ok = false;
    const int chapter = value.first(comma).toInt(&ok);
    if (!ok || chapter < 1 || chapter > chapters)
        return std::nullopt;
    return VolumeMark{chapter - 1, value.sliced(comma + 1).toByteArray()};
}

const QByteArray &TitlePrefix()
{
    static const QByteArray prefix = Gbk(u"章节_");
    return prefix;
}

QByteArray TitleKey(qsizetype k)
{
    return TitlePrefix() + QByteArray::number(k);
}

// The cache a finished index describes; nothing when it has no fingerprint (missing, cut
// off, or written before fingerprints), a count that is not plain decimal, or lacks a title.
std::optional<BookIndex> ReadBack(const IniDocument &index)
{
    BookIndex stored;
    const auto value = [&index](const QByteArray &key) {
        return index.Value(Keys().section, key).value_or(QByteArray());
    };
    stored.fingerprint = value(Keys().fingerprint);
    const QByteArray countText = value(Keys().count);
    const int count = IntFromText(countText);
    if (stored.fingerprint.isEmpty() || countText != QByteArray::number(count) || count < 0)
        return std::nullopt;
    // The last title is looked up first, so a damaged count cannot start a long loop.
    if ((count > 0 && !index.Value(Keys().section, TitleKey(count))) || index.Value(Keys().section, TitleKey(count + 1)))
        return std::nullopt;
    stored.titles.reserve(count);
    for (int k = 1; k <= count; ++k) {
        auto title = index.Value(Keys().section, TitleKey(k));
        if (!title)
            return std::nullopt;
        stored.titles.append(*std::move(title));
    }
    stored.frontMatterFile = FromGbk(value(Keys().frontMatter));
    stored.rule = FromGbk(value(Keys().rule));
    stored.merge = TextIsTrue(value(Keys().merge));
    stored.encoding = FromGbk(value(Keys().encoding));
    stored.named = TextIsTrue(value(Keys().named));
    // A volume that cannot be read is left out: the chapters stay as they are.
    for (qsizetype j = 1;; ++j) {
        const std::optional<QByteArray> volume = index.Value(Keys().section, VolumeKey(j));
        if (!volume)
            break;
        if (const std::optional<VolumeMark> mark = VolumeOf(*volume, count))
            stored.volumes.append(*mark);
    }
    stored.sizes = value(Keys().sizes);
    stored.signature = value(Keys().signature);
    return stored;
}

// The cache as an index written by SplitBook describes it, read line by line in the order it
// was written, a block of the file at a time; nothing when the index was written otherwise (by
// hand, by an older version), which ReadBack then reads as any INI file. Reading a big index
// this way costs a third of building its lookup table, and its text never stands in memory.
std::optional<BookIndex> ReadBackInWrittenOrder(BookReader &reader)
{
    CrLfLines lines(reader);
    const auto valueOf = [&lines](const QByteArray &key) -> std::optional<QByteArray> {
        const std::optional<QByteArrayView> line = lines.Next();
        if (!line || !line->startsWith(key) || line->size() <= key.size() || line->at(key.size()) != '=')
            return std::nullopt;
        return IniDocument::ValueOf(line->sliced(key.size() + 1));
    };
    const std::optional<QByteArrayView> header = lines.Next();
    if (!header || *header != '[' + Keys().section + ']')
        return std::nullopt;
    const std::optional<QByteArray> countText = valueOf(Keys().count);
    if (!countText)
        return std::nullopt;
    const int count = IntFromText(*countText);
    if (count < 0 || *countText != QByteArray::number(count) || count > reader.Size() / 8)
        return std::nullopt;
    BookIndex stored;
    stored.titles.reserve(count);
    // The title keys are matched where they stand (making each one to compare with cost as
    // much as the rest of the line).
    const QByteArray &titlePrefix = TitlePrefix();
    char digits[16];
    for (int k = 1; k <= count; ++k) {
        const std::optional<QByteArrayView> line = lines.Next();
        const int length = std::snprintf(digits, sizeof digits, "%d=", k);
        const qsizetype keyEnd = titlePrefix.size() + length;
        if (!line || line->size() < keyEnd || !line->startsWith(titlePrefix)
            || line->sliced(titlePrefix.size(), length) != QByteArrayView(digits, length))
            return std::nullopt;
        stored.titles.append(IniDocument::ValueOf(line->sliced(keyEnd)));
    }
    // Each optional key is read when the next line holds it.
    const auto optional = [&](const QByteArray &key, auto take) {
        if (!lines.RestStartsWith(key + '='))
            return true;
        const std::optional<QByteArray> value = valueOf(key);
        if (value)
            take(*value);
        return value.has_value();
    };
    if (!optional(Keys().rule, [&](const QByteArray &v) { stored.rule = FromGbk(v); })
        || !optional(Keys().merge, [&](const QByteArray &v) { stored.merge = TextIsTrue(v); })
        || !optional(Keys().encoding, [&](const QByteArray &v) { stored.encoding = FromGbk(v); })
        || !optional(Keys().named, [&](const QByteArray &v) { stored.named = TextIsTrue(v); }))
        return std::nullopt;
    for (qsizetype j = 1; lines.RestStartsWith(VolumeKey(j) + '='); ++j) {
        const std::optional<QByteArray> volume = valueOf(VolumeKey(j));
        const std::optional<VolumeMark> mark = volume ? VolumeOf(*volume, count) : std::nullopt;
        if (!mark)
            return std::nullopt;
        stored.volumes.append(*mark);
    }
    if (!optional(Keys().frontMatter, [&](const QByteArray &v) { stored.frontMatterFile = FromGbk(v); }))
        return std::nullopt;
    const std::optional<QByteArray> sizes = valueOf(Keys().sizes);
    const std::optional<QByteArray> signature = valueOf(Keys().signature);
    const std::optional<QByteArray> fingerprint = valueOf(Keys().fingerprint);
    if (!sizes || !signature || !fingerprint || fingerprint->isEmpty() || !lines.AtEnd())
        return std::nullopt;
    stored.sizes = *sizes;
    stored.signature = *signature;
    stored.fingerprint = *fingerprint;
    return stored;
}

} // namespace

std::optional<BookIndex> ReadFinishedIndex(const QString &indexFile, qsizetype blockBytes)
{
    {
        BookReader reader(indexFile, blockBytes, true);
        if (!reader.IsOpen())
            return std::nullopt;
        if (std::optional<BookIndex> index = ReadBackInWrittenOrder(reader))
            return index;
    }
    return ReadBack(IniDocument(ReadCacheFile(indexFile)));
}

IndexChoices ReadIndexChoices(const QByteArray &bytes)
{
    const IniDocument index(bytes);
    const auto value = [&index](const QByteArray &key) {
        return index.Value(Keys().section, key).value_or(QByteArray());
    };
    IndexChoices choices;
    choices.rule = FromGbk(value(Keys().rule));
    choices.merge = TextIsTrue(value(Keys().merge));
    choices.named = TextIsTrue(value(Keys().named));
    choices.encoding = FromGbk(value(Keys().encoding));
    choices.count = IntFromText(value(Keys().count));
    choices.finished = index.Value(Keys().section, Keys().fingerprint).has_value();
    return choices;
}

QByteArray IndexTitle(const QString &indexFile, int chapter)
{
    return ReadIniText(indexFile, Keys().section, TitleKey(chapter));
}

namespace {

// The index's text, handed to take in pieces of about PieceBytes, in order: a book of many
// chapters has an index of megabytes, which need not stand in memory whole to be written.
template <typename Take>
void MakeBookIndexText(const BookIndexContent &content, Take take)
{
    constexpr qsizetype PieceBytes = 64 * 1024;
    QByteArray text;
    text.reserve(PieceBytes + 1024);
    const auto line = [&](QByteArrayView key, QByteArrayView value) {
        text.append(key).append('=').append(value).append("\r\n");
        if (text.size() >= PieceBytes) {
            take(QByteArrayView(text));
            text.resize(0);
        }
    };
    text.append('[').append(Keys().section).append("]\r\n");
    line(Keys().count, QByteArray::number(content.count));
    const QByteArray &titlePrefix = TitlePrefix();
    char key[64];
    for (qsizetype k = 0; k < content.titles.size(); ++k) {
        const int digits = std::snprintf(key, sizeof key, "%lld", qlonglong(k + 1));
        text.append(titlePrefix).append(QByteArrayView(key, digits));
        line({}, IniQuoted(content.titles[k]));
    }
    // The rule stands also in an unfinished index, so a split cut off keeps it.
    if (!content.rule.isEmpty())
        line(Keys().rule, IniQuoted(ToGbk(content.rule)));
    if (content.merge)
        line(Keys().merge, BoolText(true));
    if (!content.encoding.isEmpty())
        line(Keys().encoding, IniQuoted(ToGbk(content.encoding)));
    if (content.named)
        line(Keys().named, BoolText(true));
    if (!content.fingerprint.isEmpty()) {
        for (qsizetype j = 0; j < content.volumes.size(); ++j)
            line(VolumeKey(j + 1), IniQuoted(VolumeValue(content.volumes[j])));
        if (!content.frontMatterFile.isEmpty())
            line(Keys().frontMatter, IniQuoted(ToGbk(content.frontMatterFile)));
        line(Keys().sizes, content.sizes);
        line(Keys().signature, content.signature);
        line(Keys().fingerprint, content.fingerprint);
    }
    if (!text.isEmpty())
        take(QByteArrayView(text));
}

} // namespace

QByteArray BookIndexText(const BookIndexContent &content)
{
    QByteArray text;
    MakeBookIndexText(content, [&text](QByteArrayView piece) { text.append(piece); });
    return text;
}

bool WriteBookIndex(const QString &path, const BookIndexContent &content, int *error)
{
    FileWriter writer(path);
    MakeBookIndexText(content, [&writer](QByteArrayView piece) { writer.Append(piece); });
    return writer.Commit(error);
}

bool IndexCanHold(const QByteArray &title)
{
    return title.size() <= IniDocument::MaxValueBytes && !title.contains('\r')
           && !title.contains('\n');
}

} // namespace core
