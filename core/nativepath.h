#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Paths as the file system holds them are bytes; the program passes them as QString. Bytes
// that form valid UTF-8 convert as usual. A byte that is no part of valid UTF-8 (a name
// written in GBK on Windows, say) is carried as the lone surrogate U+DC00 + byte, so every
// name found on disk converts to a QString and back unchanged.
namespace core {

// The bytes of the path on disk; every escaped byte becomes itself again.
QByteArray NativePath(QStringView path);

// The path as the program passes it; NativePath gives the same bytes back.
QString PathFromNative(QByteArrayView bytes);

// True when the path holds bytes that are not UTF-8.
bool HoldsRawBytes(QStringView path);

// A file name as GBK text for showing and for the reading record: a name that holds bytes
// that are not UTF-8 is taken to be GBK as it stands, any other name is converted.
QByteArray NameAsGbk(QStringView name);

} // namespace core
