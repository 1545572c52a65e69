// The converter keeps bytes: the field it extracts stands byte for byte at the
// start of the input (after the opening quote), and the rewritten files hold
// nothing that was not in the input but the header and line ends.
#include "FuzzSupport.h"
#include "convert/Converter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray field = quilmo::firstField(bytes);
    const qsizetype start = bytes.startsWith('"') ? 1 : 0;
    FUZZ_CHECK(bytes.mid(start, field.size()) == field);
    if (start == 1)
        FUZZ_CHECK(!field.contains('"'));
    else
        FUZZ_CHECK(!field.contains(',') && !field.contains('\r'));
    FUZZ_CHECK(quilmo::convertedJournal(bytes) == field + "\r\n");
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
    const QByteArray user = quilmo::convertedUserFile(bytes);
    FUZZ_CHECK(user.startsWith("Diary UserData For Ver8\r\n"));
    const QByteArray name = user.mid(25, user.size() - 27);
    FUZZ_CHECK(field.startsWith(name) && !name.contains('\r'));
    return 0;
}
