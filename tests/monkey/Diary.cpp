// SPDX-License-Identifier: GPL-3.0-or-later
// The private world of a run: its environment, the ten-year diary written as
// CP932 bytes by hand, the hostile files, and the ledger of every file's
// identity and bytes.
#include "Monkey.h"

#include "store/diary/AtomicFile.h"
#include "store/diary/StoredFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace monkey {

bool World::contains(const QString &path) const
{
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    return absolute == root || absolute.startsWith(root + u'/');
}

void privateEnvironment(const QString &base)
{
    const auto set = [&base](const char *name, const char *sub) {
        const QByteArray path = QFile::encodeName(QDir(base).filePath(QLatin1String(sub)));
        QDir().mkpath(QFile::decodeName(path));
        setenv(name, path.constData(), 1);
    };
    set("HOME", "home");
    set("XDG_CONFIG_HOME", "config");
    set("XDG_CACHE_HOME", "cache");
    set("XDG_DATA_HOME", "data");
    set("XDG_RUNTIME_DIR", "runtime");
    set("TMPDIR", "tmp");
    chmod(QFile::encodeName(QDir(base).filePath(QStringLiteral("runtime"))).constData(), 0700);
    // A session bus and a print server that are not there: no keyring and
    // no printer is ever reached.
    const QByteArray bus = "unix:path=" + QFile::encodeName(QDir(base).filePath(QStringLiteral("no-session-bus")));
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.constData(), 1);
    setenv("CUPS_SERVER", QFile::encodeName(QDir(base).filePath(QStringLiteral("no-cups-socket"))).constData(), 1);
    unsetenv("PRINTER");
    unsetenv("LPDEST");
    if (chdir(QFile::encodeName(base).constData()) != 0)
        std::abort();
}

namespace {

void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write %1").arg(path));
}

// Hand-written CP932: 日記 (0x93FA 0x8B4C), 晴れ (0x90B0 0x82EA), 雨 (0x894A),
// 今日は (0x8DA1 0x93FA 0x82CD), 表 and ソ (second bytes 0x5C), half-width
// ｱｲ (0xB1 0xB2), ① (NEC 0x8740), ⅰ (IBM 0xFA40).
const QByteArray kDiaryWord("\x93\xFA\x8B\x4C");
const QByteArray kFine("\x90\xB0\x82\xEA");
const QByteArray kRain("\x89\x4A");
const QByteArray kToday("\x8D\xA1\x93\xFA\x82\xCD");
const QByteArray kFiveC("\x95\x5C\x83\x5C");
const QByteArray kHalfWidth("\xB1\xB2");
const QByteArray kSpecial("\x87\x40\xFA\x40");

QByteArray journalBytes(int year, int month, int day)
{
    const QByteArray date = QByteArray::number(year) + '/' + QByteArray::number(month) + '/' + QByteArray::number(day);
    QByteArray bytes = kDiaryWord + ' ' + date + "\r\n";
    bytes += kToday + ((day % 3) ? kFine : kRain) + ' ' + QByteArray::number(day * 7 % 31) + "\r\n";
    if (day % 5 == 0)
        bytes += kFiveC + kHalfWidth + kSpecial + "\r\n";
    if (day % 7 == 0)
        bytes += "\r\n" + QByteArray("walked ") + QByteArray::number(day * 300) + " m\r\n";
    return bytes;
}

QByteArray healthBytes(int month, int day)
{
    QByteArray bytes = "170\r\n" + QByteArray::number(60 + day % 5) + '.' + QByteArray::number(month % 10) + "\r\n";
    bytes += QByteArray::number(5 + day % 4) + "\r\n36." + QByteArray::number(day % 10) + "\r\n";
    bytes += QByteArray::number(110 + day) + "\r\n" + QByteArray::number(70 + month) + "\r\n";
    bytes += QByteArray::number(60 + day) + "\r\n" + kFine + "\r\n";
    return bytes;
}

void writeHostile(const World &world)
{
    const QDir d(world.diary);
    put(d.filePath(QStringLiteral("20193d3.dia")), QByteArray()); // an empty day
    put(d.filePath(QStringLiteral("20193d4.dia")), QByteArray("\x81\x20\xFF\x85\x40\r\n\xA0\xFD\xFE\r\n", 11));
    put(d.filePath(QStringLiteral("20193d5.dia")), QByteArray("Lone\r\nfirst\nsecond\r\n"));
    put(d.filePath(QStringLiteral("20193d6.hlt")), QByteArray("\n"));
    // A journal of 40 GB, sparse.
    const QByteArray large = QFile::encodeName(d.filePath(QStringLiteral("20193d9.dia")));
    const int fd = ::open(large.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, off_t(40) << 30) != 0 || ::close(fd) != 0)
        fail(QStringLiteral("cannot make the sparse journal"));
    const QByteArray fifo = QFile::encodeName(d.filePath(QStringLiteral("20193d7.dia")));
    ::unlink(fifo.constData()); // the journal the loop wrote for the day
    if (mkfifo(fifo.constData(), 0644) != 0)
        fail(QStringLiteral("cannot make the FIFO"));
    put(d.filePath(QStringLiteral("20193d8.sync-conflict-20240605-101010-ABCDEFG.dia")),
        kDiaryWord + "\r\n" + kRain + " the other computer\r\n");
    // A version 6 folder: quoted values, to convert.
    QDir().mkpath(world.convert);
    put(QDir(world.convert).filePath(QStringLiteral("User.usr")), QByteArray("\"Taro\"\r\n\"1970/1/1\"\r\n"));
    put(QDir(world.convert).filePath(QStringLiteral("19986d7.dia")), "\"" + kFine + "\"\r\n");
}

} // namespace

void writeDiary(const World &world)
{
    QDir().mkpath(world.diary);
    const QDir d(world.diary);
    for (int year = DiaryDays::kFirstYear; year < DiaryDays::kFirstYear + DiaryDays::kYears; ++year)
        for (int month = 1; month <= 12; ++month)
            for (int day = 1; day <= quilmo::daysInMonth(year, month); ++day) {
                if ((year * 31 + month * 7 + day) % 3 == 0)
                    continue; // a day without a journal
                const QString stem = quilmo::fileStem(year, month, day);
                put(d.filePath(stem + QStringLiteral(".dia")), journalBytes(year, month, day));
                if (day % 4 == 0)
                    put(d.filePath(stem + QStringLiteral(".hlt")), healthBytes(month, day));
            }
    put(d.filePath(QStringLiteral("User.usr")),
        "Diary UserData For Ver8\r\n" + kDiaryWord + " Taro\r\n1970/1/1\r\n\r\n\r\n\r\n\r\n\r\n");
    writeHostile(world);
}

bool Identity::operator==(const Identity &o) const
{
    return present == o.present && dev == o.dev && ino == o.ino && size == o.size && mode == o.mode
        && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec
        && ctime.tv_nsec == o.ctime.tv_nsec;
}

Identity identityOf(const QString &path)
{
    struct stat st {};
    Identity id;
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return id;
    id = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, st.st_mode, true};
    return id;
}

Ledger::Entry Ledger::entryOf(const QString &path) const
{
    Entry e{identityOf(path), {}};
    // Files over the journal bound, and anything not a regular file (a
    // FIFO would block a read), are checked by identity alone.
    if (!e.id.present || !S_ISREG(e.id.mode) || e.id.size > quilmo::kJournalBound.maxBytes)
        return e;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return e;
    QFile f;
    if (f.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle))
        e.hash = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    else
        ::close(fd);
    return e;
}

void Ledger::takeAll()
{
    m_files.clear();
    m_order.clear();
    for (const QString &folder : {m_world.diary, m_world.convert})
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name)) {
            const QString path = QDir(folder).filePath(name);
            m_files.insert(path, entryOf(path));
            m_order << path;
        }
}

void Ledger::rebase(const QString &path)
{
    if (!m_files.contains(path))
        m_order << path;
    m_files.insert(path, entryOf(path));
}

QStringList Ledger::changedFiles()
{
    QStringList changed;
    for (const QString &path : std::as_const(m_order)) {
        Entry &known = m_files[path];
        const Identity now = identityOf(path);
        if (now == known.id)
            continue;
        const Entry fresh = entryOf(path);
        const bool hashed = !known.hash.isEmpty() || !fresh.hash.isEmpty();
        const bool sameBytes = hashed ? fresh.hash == known.hash : false;
        // Only the bytes count for a file that can be hashed: a save of the
        // same text may replace the file with one of the same bytes.
        if (!(sameBytes && fresh.id.present == known.id.present && S_ISREG(fresh.id.mode) == S_ISREG(known.id.mode)))
            changed << path;
        else
            known = fresh;
    }
    return changed;
}

bool isLeftOver(const QString &name)
{
    const QByteArray bytes = QFile::encodeName(name);
    return quilmo::isTemporaryName(bytes) || name.startsWith(QLatin1String(".quilmo-"))
        || (name.startsWith(u'.') && name.endsWith(QLatin1String(".part")))
        || name.startsWith(QLatin1String(".monkey-"));
}

QStringList leftOvers(const QString &folder)
{
    QStringList found;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : entries) {
        if (isLeftOver(info.fileName()))
            found << info.filePath();
        if (info.isDir() && !info.isSymLink())
            found << leftOvers(info.filePath());
    }
    return found;
}

qint64 residentBytes()
{
    malloc_trim(0); // what the allocator keeps but no longer uses is not held

    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

qint64 heapInUseBytes()
{
    // Every arena's chunks in use and the blocks mapped on their own: what
    // the program holds, whatever the allocator keeps besides.
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

bool underAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

} // namespace monkey
