// A health record read from any bytes, saved and read again, is the same
// eight fields.
#include "FuzzSupport.h"
#include "Health.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    enterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    writeFile("19986d5.hlt", data, size);
    const quilmo::HealthRecord record = quilmo::healthLoad("1998/6/5");
    for (int i = 0; i < 7; ++i)
        FUZZ_CHECK(!record[i].contains(u'\r'));
    const quilmo::SaveResult saved = quilmo::HSave(record, "1998/6/5");
    if (!saved.ok()) {
        bool replacement = false;
        for (const QString &field : record)
            replacement = replacement || field.contains(QChar(0xFFFD));
        FUZZ_CHECK(replacement);
        return 0;
    }
    FUZZ_CHECK(quilmo::healthLoad("1998/6/5") == record);
    return 0;
}
