#pragma once

#include <QString>

// The marks of a book without the window: `mark` adds one, `notes` lists them or writes them
// as Markdown. Both split the book into DATAROOT first (as opening it would) and use the marks
// database there. Paths are given as the reader takes them.
int MarkCommand(const QString &book, const QString &dataRoot, int chapter, qint64 offset, qint64 length,
                const QString &note, const QString &kind);
int NotesCommand(const QString &book, const QString &dataRoot, bool markdown);
// Adds marks until the book has count, then times opening them over the same split and finding
// them again by their text.
int MarksLoadCommand(const QString &book, const QString &dataRoot, int count);
