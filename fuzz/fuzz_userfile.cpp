// SPDX-License-Identifier: GPL-3.0-or-later
// The user file: its kind follows the first line alone; a current profile,
// saved and read again, is the same seven fields; the name read by the About
// window is the second line whatever the kind.
#include "FuzzSupport.h"
#include "store/diary/TextFile.h"
#include "store/diary/UserFile.h"
#include "store/diary/LineBreaks.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    enterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using Kind = quilmo::UserFileContent::Kind;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    writeFile("User.usr", data, size);
    // The window's path for a current profile: untouched, every byte kept.
    {
        quilmo::StoredFile stored;
        quilmo::UserFileContent shown = quilmo::readUserFile(here(), &stored);
        if (shown.kind == Kind::Current) {
            shown.fields[6] = quilmo::editorToCrLf(quilmo::crLfToEditor(shown.fields[6]));
            FUZZ_CHECK(quilmo::writeUserFile(shown.fields, here(), &stored).ok());
            FUZZ_CHECK(readFile("User.usr") == input);
        }
    }
    const quilmo::UserFileContent content = quilmo::readUserFile(here());
    QString first, second;
    {
        quilmo::TextReader reader(here(), QStringLiteral("User.usr"));
        reader.ReadLine(first);
        reader.ReadLine(second);
    }
    const Kind expected = first.isEmpty()             ? Kind::NoProfile
        : first == QLatin1String(quilmo::kUserHeader) ? Kind::Current
                                                      : Kind::Older;
    FUZZ_CHECK(content.kind == expected);
    FUZZ_CHECK(quilmo::readUserName(here()) == second);
    if (content.kind != Kind::Current)
        return 0;
    FUZZ_CHECK(content.fields[0] == second);
    if (quilmo::writeUserFile(content.fields, here()).ok()) {
        const quilmo::UserFileContent again = quilmo::readUserFile(here());
        FUZZ_CHECK(again.kind == Kind::Current);
        FUZZ_CHECK(again.fields == content.fields);
    }
    return 0;
}
