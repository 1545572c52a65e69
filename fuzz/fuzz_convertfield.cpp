// SPDX-License-Identifier: GPL-3.0-or-later
// The converter keeps bytes: the field its scanner finds, fed in pieces as a
// run streams a file, is the field the program's reader reads, and stands
// byte for byte at the start of the input (after the opening quote).
#include "FuzzSupport.h"
#include "convert/engine/Converter.h"
#include "store/diary/TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    quilmo::TextReader reader(bytes, quilmo::TextReader::FromMemory{});
    QByteArray field;
    reader.readFieldBytes(field);
    const qsizetype start = bytes.startsWith('"') ? 1 : 0;
    FUZZ_CHECK(bytes.mid(start, field.size()) == field);
    if (start == 1)
        FUZZ_CHECK(!field.contains('"'));
    else
        FUZZ_CHECK(!field.contains(',') && !field.contains('\r'));
    // Fed in pieces, as a run streams a file, the scanner finds the same field.
    quilmo::FirstFieldScanner scanner;
    QByteArray pieces;
    const qsizetype step = size ? qsizetype(data[0] % 7 + 1) : 1;
    for (qsizetype at = 0; at < bytes.size() && !scanner.done(); at += step) {
        const qsizetype length = qMin(step, bytes.size() - at);
        const auto [offset, taken] = scanner.feed(bytes.constData() + at, length);
        pieces += bytes.mid(at + offset, taken);
    }
    FUZZ_CHECK(pieces == field);
    // Up to its first CR, as a user file's name is taken.
    quilmo::FirstFieldScanner nameScanner(true);
    const auto [offset, length] = nameScanner.feed(bytes.constData(), bytes.size());
    const QByteArray name = bytes.mid(offset, length);
    FUZZ_CHECK(field.startsWith(name) && !name.contains('\r'));
    return 0;
}
