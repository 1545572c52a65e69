// SPDX-License-Identifier: GPL-3.0-or-later
// The CP932 decoder never drops a byte silently: every byte ends up in a
// character or in a U+FFFD, and the text between replacement characters
// encodes back to exactly as many bytes as it came from.
#include "store/diary/Cp932.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = quilmo::decodeCp932(bytes);
    FUZZ_CHECK(text.size() <= bytes.size());
    const qsizetype replaced = text.count(QChar(0xFFFD));
    FUZZ_CHECK(size == 0 || !text.isEmpty());
    qsizetype encodedBytes = 0;
    for (const QString &piece : text.split(QChar(0xFFFD))) {
        const quilmo::EncodeResult encoded = quilmo::encodeCp932(piece);
        FUZZ_CHECK(encoded.ok());
        FUZZ_CHECK(quilmo::decodeCp932(encoded.bytes) == piece);
        encodedBytes += encoded.bytes.size();
    }
    // Each replacement stands for one input byte; the rest is accounted for.
    FUZZ_CHECK(encodedBytes + replaced == bytes.size());
    return 0;
}
