// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/counts/DiaryCounts.h"

#include "store/diary/Cp932.h"
#include "store/diary/DayFiles.h"
#include "store/diary/FolderFile.h"
#include "store/diary/Journal.h"
#include "store/health/HealthSeries.h"
#include "store/search/InPieces.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace quilmo {

namespace {

// A journal is read this much at a time.
constexpr qsizetype kPiece = qsizetype(4) * 1024 * 1024;

bool isLeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

// Where a piece of CP932 bytes may be cut so that no character is split: after
// its last byte below 0x40, which is never the second byte of a pair and so
// always a character of its own. A piece without one (4 MB without a line
// end) is walked from its start, a lead byte and the next taken as a pair,
// and cut before a lead byte left alone at its end.
qsizetype cutAfterWholeCharacter(const char *data, qsizetype size)
{
    for (qsizetype i = size; i > 0; --i) {
        if (static_cast<unsigned char>(data[i - 1]) < 0x40)
            return i;
    }
    qsizetype i = 0;
    while (i < size) {
        if (!isLeadByte(static_cast<unsigned char>(data[i])))
            ++i;
        else if (i + 1 < size)
            i += 2;
        else
            return i;
    }
    return size;
}

// The first line of the decoded text, its beginning.
void takeTitle(QStringView decoded, QString &title)
{
    qsizetype end = 0;
    while (end < decoded.size() && end < kShownTitleChars && decoded[end] != u'\r' && decoded[end] != u'\n')
        ++end;
    title = decoded.left(end).toString();
}

JournalCount countOpenJournal(int fd, qint64 limit, QByteArray &buffer, QString &decoded)
{
    JournalCount count;
    qint64 total = 0;
    if (buffer.isEmpty())
        buffer.resize(kPiece);
    qsizetype held = 0; // bytes carried over from the piece before
    bool first = true;
    for (;;) {
        const long n =
            readSome(fd, buffer.data() + held, size_t(std::min<qint64>(buffer.size() - held, limit - total)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            count.unreadable = true;
            return count;
        }
        held += n;
        total += n;
        // Past the bound the rest is not read: the beginning is what is counted.
        const bool end = n == 0 || held < buffer.size() || total >= limit;
        const qsizetype cut = end ? held : cutAfterWholeCharacter(buffer.constData(), held);
        decodeCp932Into(buffer.constData(), cut, decoded);
        count.characters += shownCharacters(decoded);
        if (first)
            takeTitle(decoded, count.title);
        first = false;
        held -= cut;
        if (held > 0)
            std::memmove(buffer.data(), buffer.constData() + cut, size_t(held));
        if (end && held == 0)
            return count;
    }
}

} // namespace

qint64 shownCharacters(QStringView decoded)
{
    qint64 lineEnds = 0;
    for (const QChar c : decoded)
        lineEnds += (c == u'\r' || c == u'\n') ? 1 : 0;
    return decoded.size() - lineEnds;
}

int shadeStep(qint64 characters)
{
    if (characters <= 0)
        return 0;
    if (characters < 100)
        return 1;
    if (characters < 400)
        return 2;
    return characters < 1000 ? 3 : 4;
}

JournalCount countJournalAt(int dirFd, const QByteArray &name, QByteArray &buffer, QString &decoded)
{
    const int fd = openInFolder(dirFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return JournalCount{0, {}, true};
    const FdCloser closer(fd);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return JournalCount{0, {}, true};
    // A journal over the bound is counted as what the program shows of it,
    // its beginning; one growing while it is read is read up to the bound.
    const bool tooLarge = st.st_size > kJournalBound.maxBytes;
    JournalCount count =
        countOpenJournal(fd, tooLarge ? kJournalBound.previewBytes : kJournalBound.maxBytes, buffer, decoded);
    count.beginningOnly = tooLarge;
    return count;
}

bool DiaryCounts::update(const DataFolder &folder, const std::atomic<bool> &stop,
                         const std::function<void(qint64, qint64)> &progress)
{
    bool listed = false;
    const QList<DayFile> files = listDayFiles(folder, DayFileKinds{}, &listed);
    if (!listed)
        return false;
    QHash<QByteArray, Journal> journals;
    journals.reserve(files.size());
    QList<QDate> healthDays;
    std::vector<std::pair<QByteArray, qint64>> toRead; // name and size
    for (const DayFile &file : files) {
        if (file.otherVersion)
            continue;
        const QDate date(file.year, file.month, file.day);
        if (file.kind == DayFileKind::Health) {
            healthDays << date;
            continue;
        }
        // The identity tells whether the file is the one counted before; only
        // another one is read. (The listing left out links out of the folder.)
        Journal journal{{}, date, JournalCount{0, {}, true}};
        struct stat st {};
        if (::fstatat(folder.fd(), file.encodedName.constData(), &st, 0) == 0 && S_ISREG(st.st_mode)) {
            journal.identity = identityFrom(st);
            const auto before = m_journals.constFind(file.encodedName);
            if (before != m_journals.cend() && before->identity == journal.identity && before->date == date)
                journal.count = before->count;
            else
                toRead.emplace_back(file.encodedName, qint64(st.st_size));
        }
        journals.emplace(file.encodedName, std::move(journal));
    }
    if (!readJournals(folder, toRead, journals, stop, progress))
        return false;
    m_journals = std::move(journals);
    m_lastRead = qsizetype(toRead.size());
    rebuildDays(healthDays);
    return true;
}

bool DiaryCounts::readJournals(const DataFolder &folder, const std::vector<std::pair<QByteArray, qint64>> &toRead,
                               QHash<QByteArray, Journal> &journals, const std::atomic<bool> &stop,
                               const std::function<void(qint64, qint64)> &progress)
{
    // A few threads read pieces of a hundred files each, the reading waiting
    // on the system more than on a processor; each count goes into its own
    // place, made before, so the threads share nothing else.
    constexpr qsizetype kFilesPerPiece = 100;
    std::vector<JournalCount> counts(toRead.size());
    const qsizetype pieces = (qsizetype(toRead.size()) + kFilesPerPiece - 1) / kFilesPerPiece;
    std::atomic<qsizetype> done{0};
    inPieces(
        pieces, threadsForPieces(pieces),
        [&](qsizetype piece) {
            QByteArray buffer;
            QString decoded;
            const qsizetype last = qMin<qsizetype>(qsizetype(toRead.size()), (piece + 1) * kFilesPerPiece);
            for (qsizetype i = piece * kFilesPerPiece; i < last && !stop.load(std::memory_order_relaxed); ++i) {
                // Room for the whole of a small file and one byte more, which
                // tells its end in one read.
                const qsizetype room = qsizetype(qBound<qint64>(4096, toRead[size_t(i)].second + 1, kPiece));
                if (buffer.size() < room)
                    buffer.resize(room);
                counts[size_t(i)] = countJournalAt(folder.fd(), toRead[size_t(i)].first, buffer, decoded);
                done.fetch_add(1, std::memory_order_relaxed);
            }
        },
        [&] {
            if (progress)
                progress(done.load(std::memory_order_relaxed), qint64(toRead.size()));
        });
    if (stop.load(std::memory_order_relaxed))
        return false;
    for (size_t i = 0; i < toRead.size(); ++i)
        journals[toRead[i].first].count = std::move(counts[i]);
    return true;
}

void DiaryCounts::rebuildDays(const QList<QDate> &healthDays)
{
    m_days.clear();
    for (const Journal &journal : std::as_const(m_journals)) {
        CountedDay &day = m_days[journal.date.toJulianDay()];
        day.date = journal.date;
        day.journal = true;
        day.characters = journal.count.characters;
        day.title = journal.count.title;
        day.unreadable = journal.count.unreadable;
    }
    for (const QDate &date : healthDays) {
        CountedDay &day = m_days[date.toJulianDay()];
        day.date = date;
        day.health = true;
    }
}

CountedDay DiaryCounts::day(const QDate &date) const
{
    const auto found = m_days.find(date.toJulianDay());
    if (found != m_days.end())
        return found->second;
    CountedDay none;
    none.date = date;
    return none;
}

QList<CountedDay> DiaryCounts::year(int year) const
{
    QList<CountedDay> days;
    const QDate first(year, 1, 1);
    const QDate last(year, 12, 31);
    days.reserve(first.daysTo(last) + 1);
    auto at = m_days.lower_bound(first.toJulianDay());
    for (QDate date = first; date <= last; date = date.addDays(1)) {
        if (at != m_days.end() && at->first == date.toJulianDay()) {
            days << at->second;
            ++at;
        } else {
            CountedDay none;
            none.date = date;
            days << none;
        }
    }
    return days;
}

DayRun DiaryCounts::runThrough(qint64 julianDay) const
{
    const auto writtenOn = [this](qint64 jd) {
        const auto found = m_days.find(jd);
        return found != m_days.end() && found->second.written();
    };
    if (!writtenOn(julianDay))
        return {};
    qint64 first = julianDay;
    qint64 last = julianDay;
    while (writtenOn(first - 1))
        --first;
    while (writtenOn(last + 1))
        ++last;
    return {QDate::fromJulianDay(first), QDate::fromJulianDay(last)};
}

YearNumbers DiaryCounts::numbers(int year, const QDate &today) const
{
    YearNumbers numbers;
    numbers.year = year;
    std::array<int, 13> monthDays{};
    const qint64 yearFirst = QDate(year, 1, 1).toJulianDay();
    const qint64 yearLast = QDate(year, 12, 31).toJulianDay();
    const qint64 todayJd = today.toJulianDay();
    std::optional<qint64> lastWritten; // on or before today
    std::optional<qint64> anyLastWritten;
    std::optional<qint64> runStart; // of the run being walked
    qint64 previous = 0;
    const auto endRun = [&](qint64 last) {
        // A run is the year's when it has a day in it.
        if (runStart && *runStart <= yearLast && last >= yearFirst && last - *runStart + 1 > numbers.longest.days())
            numbers.longest = {QDate::fromJulianDay(*runStart), QDate::fromJulianDay(last)};
    };
    for (const auto &[jd, day] : m_days) {
        const bool inYear = jd >= yearFirst && jd <= yearLast;
        if (inYear && day.health)
            ++numbers.healthDays;
        if (!day.written())
            continue;
        ++numbers.daysWrittenAll;
        numbers.charactersAll += day.characters;
        if (inYear) {
            ++numbers.daysWritten;
            numbers.characters += day.characters;
            ++monthDays[size_t(day.date.month())];
        }
        if (!runStart || jd != previous + 1) {
            if (runStart)
                endRun(previous);
            runStart = jd;
        }
        previous = jd;
        if (jd <= todayJd)
            lastWritten = jd;
        anyLastWritten = jd;
    }
    if (runStart)
        endRun(previous);
    for (int month = 1; month <= 12; ++month) {
        if (monthDays[size_t(month)] > numbers.bestMonthDays) {
            numbers.bestMonth = month;
            numbers.bestMonthDays = monthDays[size_t(month)];
        }
    }
    if (const std::optional<qint64> end = lastWritten ? lastWritten : anyLastWritten) {
        numbers.current = runThrough(*end);
        // A run that goes on past the day it is looked at from ends there.
        if (lastWritten && numbers.current.last > today)
            numbers.current.last = today;
        numbers.currentEndsToday = lastWritten && *lastWritten == todayJd;
    }
    return numbers;
}

YearWeights yearWeights(const DataFolder &folder, int year)
{
    YearWeights weights;
    for (const DayNumbers &day : loadPeriod(folder, year, 0)) {
        if (const std::optional<double> weight = valuesOf(day, Measure::Weight).first) {
            if (!weights.first)
                weights.first = DatedValue{day.date, *weight};
            weights.last = DatedValue{day.date, *weight};
        }
    }
    return weights;
}

} // namespace quilmo
