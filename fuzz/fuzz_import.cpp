// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as each import source: the reader never fails to return, every
// entry it gives stands on a valid day, and the plan of it in an empty
// folder names a problem whenever it has no day to import.
#include "FuzzSupport.h"
#include "store/import/Import.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    enterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the reader, the rest is its source.
    const QByteArray input(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    quilmo::ImportSourceData source;
    switch (data[0] % 6) {
    case 0:
        source.format = quilmo::ImportFormat::Json;
        quilmo::readQuilmoJson(input, source);
        break;
    case 1:
        source.format = quilmo::ImportFormat::Jrnl;
        quilmo::readJrnlJson(input, source);
        break;
    case 2:
        source.format = quilmo::ImportFormat::Jrnl;
        quilmo::readJrnlText(input, source);
        break;
    case 3:
        source.format = quilmo::ImportFormat::DayOne;
        quilmo::readDayOneJson(input, {QByteArray("photos/a.jpeg")}, source);
        break;
    case 4:
        source.format = quilmo::ImportFormat::RedNotebook;
        quilmo::readRedNotebookMonth(input, 2024, 2, QStringLiteral("2024-02.txt"), source);
        break;
    default:
        source.format = quilmo::ImportFormat::Folder;
        source.entries << quilmo::ImportEntry{QDate(2024, 2, 5), {}, false, {}, quilmo::decodeDayFile(input), {}};
        break;
    }
    for (const quilmo::ImportEntry &entry : source.entries)
        FUZZ_CHECK(entry.date.isValid());
    const quilmo::ImportPlan plan = quilmo::planImport(here(), source, QStringLiteral("source"), {});
    FUZZ_CHECK(!plan.days.isEmpty() || !plan.problems.isEmpty());
    for (const quilmo::ImportDayPlan &day : plan.days)
        FUZZ_CHECK(!day.title.contains(u'\r') && !day.title.contains(u'\n'));
    FUZZ_CHECK(!quilmo::importReportText(plan, {}, nullptr).isEmpty());
    return 0;
}
