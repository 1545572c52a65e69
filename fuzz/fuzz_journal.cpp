// Reading a journal file and writing it back loses no line: what TitleLoad
// and DocLoad read, once saved, reads back the same.
#include "FuzzSupport.h"
#include "Journal.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    enterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    writeFile("19986d5.dia", data, size);
    const QString title = quilmo::TitleLoad("1998/6/5");
    const QString text = quilmo::DocLoad("1998/6/5");
    FUZZ_CHECK(!title.contains(u'\r'));
    const quilmo::SaveResult saved = quilmo::DocSave(text, title, "1998/6/5");
    // Decoding never yields a character that cannot be written back, except
    // the replacement character, which CP932 has no code for.
    FUZZ_CHECK(saved.ok() || (title + text).contains(QChar(0xFFFD)));
    if (saved.ok()) {
        FUZZ_CHECK(quilmo::TitleLoad("1998/6/5") == title);
        FUZZ_CHECK(quilmo::DocLoad("1998/6/5") == text);
    }
    return 0;
}
