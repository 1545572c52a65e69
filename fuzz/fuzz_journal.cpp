// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a journal file and writing it back loses no line: what TitleLoad
// and DocLoad read, once saved, reads back the same. Saved from the journal
// window's text over the bytes it was read from, an untouched entry keeps
// every byte, and an edited one reads back as edited.
#include "FuzzSupport.h"
#include "store/diary/Journal.h"
#include "store/diary/LineBreaks.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    enterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    writeFile("19986d5.dia", data, size);
    const QString title = quilmo::TitleLoad(here(), {1998, 6, 5}).text;
    const QString text = quilmo::DocLoad(here(), {1998, 6, 5});
    FUZZ_CHECK(!title.contains(u'\r'));

    // The window's path: untouched, the file keeps its bytes.
    quilmo::JournalEntry entry = quilmo::loadJournal(here(), {1998, 6, 5});
    FUZZ_CHECK(entry.title == title && entry.text == text);
    const QString editor = quilmo::crLfToEditor(entry.text);
    FUZZ_CHECK(quilmo::DocSave(quilmo::editorToCrLf(editor), entry.title, here(), {1998, 6, 5}, &entry.stored).ok());
    FUZZ_CHECK(readFile("19986d5.dia") == input);

    // One line edited: it reads back as the window showed it.
    QStringList lines = editor.split(u'\n');
    lines[qsizetype(size % size_t(lines.size()))] = QStringLiteral("edited");
    const QString edited = lines.join(u'\n');
    const quilmo::Result kept =
        quilmo::DocSave(quilmo::editorToCrLf(edited), entry.title, here(), {1998, 6, 5}, &entry.stored);
    if (kept.ok()) {
        const quilmo::JournalEntry again = quilmo::loadJournal(here(), {1998, 6, 5});
        FUZZ_CHECK(again.title == title);
        FUZZ_CHECK(quilmo::crLfToEditor(again.text) == edited);
    } else {
        // Only a changed line can fail, and only for what decoding replaced.
        for (const quilmo::BadCharacter &bad : kept.badCharacters)
            FUZZ_CHECK(bad.character == 0xFFFD);
    }

    // Without the bytes read, a save writes the values anew; they read back.
    writeFile("19986d5.dia", data, size);
    const quilmo::Result saved = quilmo::DocSave(text, title, here(), {1998, 6, 5});
    // Decoding never yields a character that cannot be written back, except
    // the replacement character, which CP932 has no code for.
    FUZZ_CHECK(saved.ok() || (title + text).contains(QChar(0xFFFD)));
    if (saved.ok()) {
        FUZZ_CHECK(quilmo::TitleLoad(here(), {1998, 6, 5}).text == title);
        FUZZ_CHECK(quilmo::DocLoad(here(), {1998, 6, 5}) == text);
    }
    return 0;
}
