// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace quilmo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kRaise[] = "raise\n";
// The owner's answer once it has taken the word.
constexpr char kTaken[] = "ok\n";
// What a later start sends is one short word; a client that sends more
// than this is read no further.
constexpr qsizetype kMostRead = 64;
// A later start sends its word as soon as it is connected; a connection that
// has sent nothing in this time is closed (the start, if it is one, tries again).
constexpr int kClientPatienceMs = 1000;
// How long a later start waits at most for an owner that holds the lock but
// does not answer yet (it has just taken the lock, or is ending), and how
// often it looks again.
constexpr std::chrono::milliseconds kPatience(5000);
constexpr std::chrono::milliseconds kRetryPause(10);

int newSocket(int flags) { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0); }

// The name's address in the abstract namespace: a zero byte, then the name,
// as long as the name and no longer.
struct AbstractAddress {
    sockaddr_un address{};
    socklen_t length = 0;

    explicit AbstractAddress(const QByteArray &name)
    {
        address.sun_family = AF_UNIX;
        const size_t size = std::min(size_t(name.size()), sizeof address.sun_path - 1);
        std::memcpy(address.sun_path + 1, name.constData(), size);
        length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size);
    }
    const sockaddr *raw() const { return reinterpret_cast<const sockaddr *>(&address); }
};

// Whether the process at the other end of a connection runs as this user:
// anyone may connect to or listen on a name in the abstract namespace.
bool peerIsThisUser(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::geteuid();
}

void setTimeout(int fd, int option, Clock::duration wait)
{
    const auto micro = std::max<std::chrono::microseconds::rep>(
        std::chrono::duration_cast<std::chrono::microseconds>(wait).count(), 1000); // zero would be no timeout
    const timeval value{time_t(micro / 1000000), suseconds_t(micro % 1000000)};
    ::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value);
}

// The lock file in a folder, opened, when it is the user's own regular file
// of mode 0600 or can be made one; -1 otherwise. A missing folder is made
// (mode 0700), as the cache folder may be.
int openLockFile(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return -1;
    const QByteArray directory = QFile::encodeName(folder);
    if (::mkdir(directory.constData(), 0700) != 0 && errno == ENOENT && QDir().mkpath(QFileInfo(folder).absolutePath()))
        ::mkdir(directory.constData(), 0700);
    const QByteArray path = QFile::encodeName(folder + u'/' + name);
    // Non-blocking, so that a FIFO standing at the name cannot stop the start.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
        || ((info.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

enum class LockTry { Taken, Held, Failed };

LockTry tryLock(int fd)
{
    int result = 0;
    while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result == 0)
        return LockTry::Taken;
    return errno == EWOULDBLOCK ? LockTry::Held : LockTry::Failed;
}

// Waits, until the deadline, for the owner's answer on a connection that has
// sent the word. True when the owner took it: it answered, or the connection
// stayed open all the while (an owner that is busy reads the word when it is
// free). False when the connection closed without an answer: the owner is
// ending, or it closed a connection it did not trust.
bool wordTaken(int fd, Clock::time_point deadline)
{
    QByteArray answer;
    const auto wanted = qsizetype(sizeof kTaken - 1);
    for (;;) {
        const Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return true;
        setTimeout(fd, SO_RCVTIMEO, left);
        char buffer[16];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            answer.append(buffer, got);
            if (answer.size() >= wanted)
                return answer.startsWith(kTaken);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// Sends the word to the program of this user that listens under the name.
// True when it was taken; false when nobody of this user listens or the
// listener went away without taking it.
bool sendWord(const AbstractAddress &address, Clock::time_point deadline)
{
    const int fd = newSocket(0);
    if (fd < 0)
        return false;
    // A listener whose queue is full makes the connection wait: not past the deadline.
    setTimeout(fd, SO_SNDTIMEO, deadline - Clock::now());
    const auto size = ssize_t(sizeof kRaise - 1);
    const bool taken = ::connect(fd, address.raw(), address.length) == 0 && peerIsThisUser(fd)
        && ::send(fd, kRaise, size_t(size), MSG_NOSIGNAL) == size && wordTaken(fd, deadline);
    ::close(fd);
    return taken;
}

} // namespace

// A socket watched for reading, closed when the watch goes.
class OwnedSocket : public QSocketNotifier {
public:
    OwnedSocket(int fd, QObject *parent) : QSocketNotifier(fd, QSocketNotifier::Read, parent) {}
    ~OwnedSocket() override { ::close(int(socket())); }
    OwnedSocket(const OwnedSocket &) = delete;
    OwnedSocket &operator=(const OwnedSocket &) = delete;
};

namespace {

// A later start's connection and what it sent so far.
class Client : public OwnedSocket {
public:
    using OwnedSocket::OwnedSocket;

    enum class Read { More, Raise, Nothing };
    // Reads what has come; More while the client may still send the word.
    Read read()
    {
        char buffer[kMostRead];
        ssize_t got = 0;
        while (m_received.size() < kMostRead && (got = ::recv(int(socket()), buffer, sizeof buffer, 0)) > 0)
            m_received.append(buffer, got);
        if (m_received.contains("raise"))
            return Read::Raise;
        const bool open = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
        return open && m_received.size() < kMostRead ? Read::More : Read::Nothing;
    }
    // Tells the start that its word was taken: it ends.
    void answer() { ::send(int(socket()), kTaken, sizeof kTaken - 1, MSG_NOSIGNAL | MSG_DONTWAIT); }

private:
    QByteArray m_received;
};

} // namespace

SingleInstance::SingleInstance(const QString &folder, QObject *parent)
    : SingleInstance(QFile::encodeName(folder), defaultLockFolders(), kPatience, parent)
{}

SingleInstance::SingleInstance(const QByteArray &nativeFolder, QObject *parent)
    : SingleInstance(nativeFolder, defaultLockFolders(), kPatience, parent)
{}

SingleInstance::SingleInstance(const QString &folder, const QStringList &lockFolders,
                               std::chrono::milliseconds patience, QObject *parent)
    : SingleInstance(QFile::encodeName(folder), lockFolders, patience, parent)
{}

SingleInstance::SingleInstance(const QByteArray &nativeFolder, const QStringList &lockFolders,
                               std::chrono::milliseconds patience, QObject *parent)
    : QObject(parent), m_lockFolders(lockFolders), m_patience(patience)
{
    // The folder's canonical path by its bytes, which need not be UTF-8: two
    // folders whose names differ only in such bytes are two folders.
    QByteArray canonical = nativeFolder;
    if (char *resolved = ::realpath(nativeFolder.constData(), nullptr)) {
        canonical = resolved;
        ::free(resolved); // NOLINT(cppcoreguidelines-no-malloc): realpath's own allocation
    }
    m_key = QString::fromLatin1(QCryptographicHash::hash(canonical, QCryptographicHash::Sha256).toHex().left(32));
    // With the user id, so that two users' programs never meet under one name.
    m_name = "quilmo-" + QByteArray::number(::geteuid()) + '-' + m_key.toLatin1();
}

SingleInstance::~SingleInstance()
{
    stopAnswering();
    // Closing the file lets the lock go. The file stays: removing it would
    // let a start lock the old file while another makes a new one.
    if (m_lock >= 0)
        ::close(m_lock);
}

QStringList SingleInstance::defaultLockFolders()
{
    QStringList folders;
    // The user's runtime folder as Qt finds it: $XDG_RUNTIME_DIR when it is
    // the user's own of mode 0700, else one Qt makes under the temporary folder.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        folders << runtime;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty())
        folders << cache + QStringLiteral("/quilmo");
    return folders;
}

SingleInstance::Hold SingleInstance::openLock()
{
    if (m_lock >= 0)
        return tryLock(m_lock) == LockTry::Taken ? Hold::Mine : Hold::Theirs;
    const QString name = QStringLiteral("quilmo-") + m_key + QStringLiteral(".lock");
    for (const QString &folder : std::as_const(m_lockFolders)) {
        const int fd = openLockFile(folder, name);
        if (fd < 0)
            continue;
        const LockTry lock = tryLock(fd);
        if (lock == LockTry::Failed) { // a file system without locks
            ::close(fd);
            continue;
        }
        m_lock = fd;
        m_lockPath = folder + u'/' + name;
        return lock == LockTry::Taken ? Hold::Mine : Hold::Theirs;
    }
    return Hold::None;
}

SingleInstance::Claim SingleInstance::claim()
{
    if (m_listener)
        return Claim::Owner;
    const Clock::time_point deadline = Clock::now() + m_patience;
    const AbstractAddress address(m_name);
    // With no lock file anywhere (both folders unusable) the socket's name
    // alone decides, as it did before there was a lock: whoever binds it owns
    // the folder; a program that cannot make a socket at all runs on its own.
    Hold hold = openLock();
    for (;;) {
        // The owner binds the name right after it takes the lock. The name is
        // taken all the same when another program of the user's owns the
        // folder under another lock (another runtime folder), or for a moment
        // after an owner that was killed let its lock go.
        if (hold != Hold::Theirs && listenForLaterStarts() != Bind::NameTaken)
            return Claim::Owner;
        if (sendWord(address, deadline))
            return Claim::HandedOver;
        // Nobody took the word: the owner has only just taken the lock, is
        // ending, or another user's program squats on the name. Look again.
        if (Clock::now() >= deadline)
            return hold == Hold::Theirs ? Claim::OwnerSilent : Claim::Owner;
        std::this_thread::sleep_for(kRetryPause);
        if (m_lock >= 0)
            hold = openLock();
    }
}

SingleInstance::Bind SingleInstance::listenForLaterStarts()
{
    const int fd = newSocket(SOCK_NONBLOCK);
    if (fd < 0)
        return Bind::Failed;
    const AbstractAddress address(m_name);
    if (::bind(fd, address.raw(), address.length) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        const bool taken = errno == EADDRINUSE;
        ::close(fd);
        return taken ? Bind::NameTaken : Bind::Failed;
    }
    m_listener = new OwnedSocket(fd, this);
    connect(m_listener, &QSocketNotifier::activated, this, &SingleInstance::acceptWaiting);
    if (const QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &SingleInstance::stopAnswering);
    return Bind::Listening;
}

void SingleInstance::stopAnswering()
{
    // Closing the listener frees the name and resets the connections not yet
    // accepted; the accepted ones are shut down here (they may be inside their
    // own signal, so they go later). A start waiting on any of them sees it
    // close without an answer and waits for the lock.
    delete m_listener;
    m_listener = nullptr;
    for (QSocketNotifier *client : findChildren<QSocketNotifier *>(Qt::FindDirectChildrenOnly)) {
        client->setEnabled(false);
        ::shutdown(int(client->socket()), SHUT_RDWR);
        client->deleteLater();
    }
}

void SingleInstance::acceptWaiting()
{
    for (;;) {
        const int fd = ::accept4(int(m_listener->socket()), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return; // none waiting (EAGAIN), or one that went away before it was taken
        if (!peerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        // What the client sends may come after the connection: read as it comes.
        auto *client = new Client(fd, this);
        QTimer::singleShot(kClientPatienceMs, client, &QObject::deleteLater);
        connect(client, &QSocketNotifier::activated, this, [this, client] {
            const Client::Read read = client->read();
            if (read == Client::Read::More)
                return;
            client->setEnabled(false);
            client->deleteLater();
            if (read == Client::Read::Raise) {
                client->answer();
                emit activationRequested();
            }
        });
    }
}

} // namespace quilmo
