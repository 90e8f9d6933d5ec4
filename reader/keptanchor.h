#pragma once

#include "core/textanchor.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace reader {

// The reading place last kept, held also by the text that stands there, so that it is found
// again after the book was edited, read in another encoding or split by another rule: a
// chapter number and a byte offset alone land elsewhere once anything before them changed.
// Kept in the book's cache folder, in a file of its own (older copies of the program do not
// know it and leave it alone).
struct KeptAnchor
{
    struct Place
    {
        int chapter = 0;
        qint64 line = 0;
        bool operator==(const Place &) const = default;
    };

    Place place;            // the kept place it belongs to, as the settings file holds it
    QByteArray splitPrint;  // the split the place is a place in (the index's fingerprint)
    core::TextAnchor anchor;  // offset: in the text of the split's pages, front matter first
    // Where the reader was put instead when the text was not found after a change, as the
    // settings file holds it from then on; the anchor stays until the reader moves.
    std::optional<Place> standIn;

    // Whether the settings file's place is this one's, or its stand-in.
    bool Holds(const Place &kept) const { return kept == place || (standIn && kept == *standIn); }
};

// Which place an anchor holds: the kept place, or the reading record's (the place saved on
// leaving the book), which stays where it was while the kept place moves on.
enum class AnchoredPlace { Kept, Record };

// The file's name in the book's cache folder.
QString KeptAnchorFile(const QString &bookDir, AnchoredPlace which = AnchoredPlace::Kept);
// Nothing when there is none or it cannot be read as one.
std::optional<KeptAnchor> ReadKeptAnchor(const QString &bookDir, AnchoredPlace which = AnchoredPlace::Kept);
bool WriteKeptAnchor(const QString &bookDir, const KeptAnchor &kept, AnchoredPlace which = AnchoredPlace::Kept);

} // namespace reader
