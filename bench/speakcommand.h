#pragma once

#include <QString>

// Speaks page k of the book (0: the front matter) from the byte offset of its cache file on,
// sentence by sentence, through the speech program (its command line; empty: Qt's voice), and
// prints each sentence as it starts: start<TAB>end<TAB>text, offsets in the page's cache file.
// It reads on across chapter ends and stops after the given number of sentences (0: the book's
// end).
int SpeakCommand(const QString &book, int k, qsizetype from, int sentences, const QString &engine,
                 const QString &reflow);
