#pragma once

#include <QString>

// Splits the book into a fresh folder under dataRoot, timed as `split` times it, then creates
// the same files (the same names, in the same order, of the same sizes: every chapter, the
// front matter, the index and the sizes' record) in an empty folder with open() and write()
// alone, once from one thread and once from two (every other file, as the split hands them
// out), and prints the three times and the split's time over each floor. Every run starts
// after a sync() (not timed), and every folder it made is removed at the end (not timed
// either; the system then passes over the removed files' places for half a minute, so runs
// one after another should wait that long). Non-zero when the book could not be split or a
// file made.
int FloorCommand(const QString &book, const QString &dataRoot);
