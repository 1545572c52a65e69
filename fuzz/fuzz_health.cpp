// SPDX-License-Identifier: GPL-3.0-or-later
// A health record read from any bytes, saved and read again, is the same
// eight fields.
#include "FuzzSupport.h"
#include "store/diary/Health.h"
#include "store/diary/LineBreaks.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    enterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    writeFile("19986d5.hlt", data, size);
    // The window's path: the notes through the editor, the rest as read; an
    // untouched record keeps every byte.
    {
        quilmo::StoredFile stored;
        quilmo::HealthRecord shown = quilmo::healthLoad(here(), {1998, 6, 5}, &stored);
        shown[7] = quilmo::editorToCrLf(quilmo::crLfToEditor(shown[7]));
        FUZZ_CHECK(quilmo::HSave(shown, here(), {1998, 6, 5}, &stored).ok());
        FUZZ_CHECK(readFile("19986d5.hlt") == input);
    }
    const quilmo::HealthRecord record = quilmo::healthLoad(here(), {1998, 6, 5});
    for (int i = 0; i < 7; ++i)
        FUZZ_CHECK(!record[i].contains(u'\r'));
    const quilmo::Result saved = quilmo::HSave(record, here(), {1998, 6, 5});
    if (!saved.ok()) {
        bool replacement = false;
        for (const QString &field : record)
            replacement = replacement || field.contains(QChar(0xFFFD));
        FUZZ_CHECK(replacement);
        return 0;
    }
    FUZZ_CHECK(quilmo::healthLoad(here(), {1998, 6, 5}) == record);
    return 0;
}
