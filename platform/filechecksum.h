#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

class QIODevice;

// What tells a file by its bytes rather than by its place: a checksum of all it holds, as lower-case hexadecimal
// text. A file renamed, copied to another disk or written anew with the same bytes has the same checksum; empty
// stands for none known. Pictures and sounds are told by BLAKE2b-256, which is fast enough to ride on every read
// and write of a picture; documents by SHA-256, as the save's record has always told them.
namespace FileChecksum
{
constexpr QCryptographicHash::Algorithm picture = QCryptographicHash::Blake2b_256;
constexpr QCryptographicHash::Algorithm document = QCryptographicHash::Sha256;

QByteArray of(const QByteArray &bytes, QCryptographicHash::Algorithm algorithm = picture);
// All the device gives from where it stands; empty where reading it fails.
QByteArray ofDevice(QIODevice *device, QCryptographicHash::Algorithm algorithm = picture);
// The plain file at path, never what a link leads to, nor a pipe or a device, which are not opened; empty where
// there is no plain file or it cannot be read.
QByteArray ofFile(const QString &path, QCryptographicHash::Algorithm algorithm = picture);
// Whether text is a checksum as these give it.
bool isChecksumText(const QString &text);
}
