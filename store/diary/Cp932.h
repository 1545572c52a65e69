// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Conversion between text and Windows code page 932 bytes, through glibc iconv.
#include <QByteArray>
#include <QList>
#include <QString>

namespace quilmo {

// A character that code page 932 cannot hold, found while encoding.
struct Unmappable {
    char32_t character = 0;
    qsizetype offset = 0; // position of the character in the encoded text (UTF-16 units)
};

struct EncodeResult {
    QByteArray bytes; // complete only when unmappable is empty
    QList<Unmappable> unmappable; // every character that could not be written
    bool ok() const { return unmappable.isEmpty(); }
};

// Decodes CP932 bytes. A byte that does not start a valid character (a lone lead
// byte, an invalid pair, an unassigned single byte) becomes U+FFFD and decoding
// goes on with the next byte, so no read is ever cut short.
QString decodeCp932(const char *data, qsizetype size);
inline QString decodeCp932(const QByteArray &bytes) { return decodeCp932(bytes.constData(), bytes.size()); }
// The same into out, whose room is used again: for reading many files in a row.
void decodeCp932Into(const char *data, qsizetype size, QString &out);

// Encodes text as CP932. Nothing is substituted: every character that CP932
// cannot represent is reported with its position and left out of bytes.
EncodeResult encodeCp932(const QString &text);

} // namespace quilmo
