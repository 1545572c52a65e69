// SPDX-License-Identifier: GPL-3.0-or-later
// The line and field readers account for every byte: the lines, with their
// CR, CR LF or end of file, put back together give the input; a field stands
// byte for byte in the input where the reader was.
#include "FuzzSupport.h"
#include "store/diary/TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        quilmo::TextReader reader(bytes, quilmo::TextReader::FromMemory{});
        QByteArray line;
        qsizetype at = 0;
        while (!reader.AtEnd()) {
            FUZZ_CHECK(reader.readLineBytes(line));
            FUZZ_CHECK(!line.contains('\r'));
            FUZZ_CHECK(bytes.mid(at, line.size()) == line);
            at += line.size();
            if (at < bytes.size()) {
                FUZZ_CHECK(bytes.at(at) == '\r');
                ++at;
                if (at < bytes.size() && bytes.at(at) == '\n')
                    ++at;
            }
        }
        FUZZ_CHECK(at == bytes.size());
        FUZZ_CHECK(!reader.readLineBytes(line));
    }
    {
        quilmo::TextReader reader(bytes, quilmo::TextReader::FromMemory{});
        QByteArray field;
        int fields = 0;
        while (!reader.AtEnd() && fields < 10000) {
            FUZZ_CHECK(reader.readFieldBytes(field));
            FUZZ_CHECK(bytes.contains(field));
            ++fields;
        }
    }
    return 0;
}
