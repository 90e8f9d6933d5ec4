#pragma once

#include <QList>
#include <QStringView>

namespace core {

// One sentence of a text: [start, end) in UTF-16 code units, without the blanks around it.
struct SentenceSpan
{
    qsizetype start = 0;
    qsizetype end = 0;
    friend bool operator==(const SentenceSpan &, const SentenceSpan &) = default;
};

// The sentences of a text, in order, as a voice reads them one at a time.
// A sentence ends at 。！？!? ； (and ;), at a run of … (……), at a Latin full stop that is
// followed by a blank or the end (not the point of a number, "3.14"), and at a line end. The
// closing quotes and brackets right after its end (”’」』）)】》") and further end marks
// ("？！", "。”") stay with it. A sentence longer than maxLength is cut after its last comma
// (，、,：:) within maxLength, else at maxLength. Blank stretches are no sentences.
QList<SentenceSpan> SplitSentences(QStringView text, qsizetype maxLength = 120);

} // namespace core
