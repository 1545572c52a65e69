// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A random user: the real main window, offscreen, on a private diary, driven
// by actions drawn from a seeded generator, with the program's invariants
// checked after every action. The parts: the private world it runs in (its
// folders and environment), the diary it writes there, the ledger of that
// diary's files, the guards (watchdog, crash and message handlers, the
// answerer of modal dialogs) and the table of actions.
#include "UiSupport.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <random>
#include <sys/stat.h>

namespace monkey {

// The folders of one run, all inside one private temporary folder.
struct World {
    QString root; // everything the run may touch lies in here
    QString diary; // the diary the main window shows
    QString away; // where the diary is moved for a while
    QString output; // exports, chart images, file dialogs' answers
    QString backups; // backup destination
    QString convert; // the version 6 sub-folder of the diary
    // Whether path (made absolute against the working directory, which is
    // the private root) lies inside root.
    bool contains(const QString &path) const;
};

// Sets HOME, the XDG folders, TMPDIR, the session bus and the print server
// to places inside base, before the application exists: nothing the run
// does reaches the user's own files, keyring or printer.
void privateEnvironment(const QString &base);

// Writes the ten-year diary and the hostile files into world.diary.
void writeDiary(const World &world);
// The days written (for choosing days to open and change).
struct DiaryDays {
    static constexpr int kFirstYear = 2015;
    static constexpr int kYears = 10;
};

// The recent actions, kept in fixed buffers so that a crash handler can
// write them with write(2).
void logAction(long number, const char *text);
void printRecentActions(int fd);
[[noreturn]] void fail(const QString &what);

// The crash handlers, the Qt message handler and the watchdog.
void installCrashHandlers();
void installMessageHandler();
void startWatchdog(int boundMs);
void armWatchdog(bool armed);
void stopWatchdog();
// The seed and action shown with a failure.
void setCurrent(std::uint64_t seed, long action);

// The events posted during the current action, counted by kind and by the
// class of their receiver (the application counts them as they are posted):
// a stalled GUI thread is most often one walking a flooded queue, and the
// census names what flooded it.
void countPosted(int type, const char *receiverClass);
void clearPostedCensus();
// Fails the run when the action flooded the queue.
void checkPostedCensus();

// Identity of a file as stat gives it.
struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime = {};
    struct timespec ctime = {};
    mode_t mode = 0;
    bool present = false;
    bool operator==(const Identity &o) const;
};
Identity identityOf(const QString &path);

// Every file of the diary (and its version 6 sub-folder), with its identity
// and hash; checked after each action.
class Ledger {
public:
    explicit Ledger(const World &world) : m_world(world) {}
    void takeAll();
    // The file (a full path) was changed by the monkey: its new state is the
    // one expected from now on.
    void rebase(const QString &path);
    // Files whose identity changed: their names, after re-hashing shows a
    // real change of bytes (or of identity, for files too large to hash).
    QStringList changedFiles();
    const QStringList &paths() const { return m_order; }

private:
    struct Entry {
        Identity id;
        QByteArray hash; // empty for files checked by identity only
    };
    Entry entryOf(const QString &path) const;
    const World &m_world;
    QHash<QString, Entry> m_files;
    QStringList m_order;
};

// Names of temporary or half-written files the program makes.
bool isLeftOver(const QString &name);
QStringList leftOvers(const QString &folder);

// Resident memory of the process, in bytes.
qint64 residentBytes();
// The heap the process has allocated and not freed, in bytes: a leak shows
// as its growth, while the resident size also holds what the allocator keeps
// of freed memory (pages of many threads' arenas) and grows without a leak.
qint64 heapInUseBytes();
bool underAddressSanitizer();

} // namespace monkey
