#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quilmo {
namespace {

constexpr char kRaise[] = "raise\n";
// What a later start sends is one short word; a client that sends more
// than this is read no further.
constexpr qsizetype kMostRead = 64;

// The socket address of a path; none when the path does not fit in one.
std::optional<sockaddr_un> addressOf(const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (bytes.isEmpty() || size_t(bytes.size()) >= sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    return address;
}

int newSocket(int flags) { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0); }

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

private:
    QByteArray m_received;
};

} // namespace

SingleInstance::SingleInstance(const QString &folder, QObject *parent) : QObject(parent)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QByteArray key =
        QCryptographicHash::hash((canonical.isEmpty() ? folder : canonical).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    // The user's runtime folder (mode 0700); Qt makes one under /tmp when the
    // session has none.
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    m_path = runtime + QStringLiteral("/quilmo-") + QString::fromLatin1(key);
}

SingleInstance::~SingleInstance()
{
    if (!m_listener)
        return;
    delete m_listener;
    // Another start may have taken the name over since (after this program
    // stopped answering); its socket stays.
    struct stat info {};
    const QByteArray path = QFile::encodeName(m_path);
    if (::lstat(path.constData(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_ino == m_inode)
        ::unlink(path.constData());
}

bool SingleInstance::handOverToRunning()
{
    const std::optional<sockaddr_un> address = addressOf(m_path);
    if (!address)
        return false;
    const int fd = newSocket(0);
    if (fd < 0)
        return false;
    // A program that listens but does not read within a second is not waited for.
    const timeval wait{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    bool handedOver = false;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&*address), sizeof *address) == 0) {
        // Nobody listens when the connection is refused or the file is
        // missing: no program, or a socket a crash left.
        handedOver = ::send(fd, kRaise, sizeof kRaise - 1, MSG_NOSIGNAL) == ssize_t(sizeof kRaise - 1);
    }
    ::close(fd);
    return handedOver;
}

bool SingleInstance::listen()
{
    const std::optional<sockaddr_un> address = addressOf(m_path);
    if (!address || m_listener)
        return m_listener != nullptr;
    const int fd = newSocket(SOCK_NONBLOCK);
    if (fd < 0)
        return false;
    const auto *raw = reinterpret_cast<const sockaddr *>(&*address);
    if (::bind(fd, raw, sizeof *address) != 0) {
        // A socket file that nobody answers on: left by a program that
        // crashed. handOverToRunning found no listener, so it is taken over;
        // anything else under that name is left alone.
        struct stat info {};
        if (errno != EADDRINUSE || ::lstat(address->sun_path, &info) != 0 || !S_ISSOCK(info.st_mode)
            || ::unlink(address->sun_path) != 0 || ::bind(fd, raw, sizeof *address) != 0) {
            ::close(fd);
            return false;
        }
    }
    // The runtime folder is the user's alone already; the socket is too.
    struct stat info {};
    if (::chmod(address->sun_path, S_IRUSR | S_IWUSR) != 0 || ::lstat(address->sun_path, &info) != 0
        || ::listen(fd, 8) != 0) {
        ::unlink(address->sun_path);
        ::close(fd);
        return false;
    }
    m_listener = new OwnedSocket(fd, this);
    m_inode = info.st_ino;
    connect(m_listener, &QSocketNotifier::activated, this, &SingleInstance::acceptWaiting);
    return true;
}

void SingleInstance::acceptWaiting()
{
    for (;;) {
        const int fd = ::accept4(int(m_listener->socket()), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return; // none waiting (EAGAIN), or one that went away before it was taken
        // What the client sends may come after the connection: read as it comes.
        auto *client = new Client(fd, this);
        connect(client, &QSocketNotifier::activated, this, [this, client] {
            switch (client->read()) {
            case Client::Read::More:
                return;
            case Client::Read::Raise:
                emit activationRequested();
                break;
            case Client::Read::Nothing:
                break;
            }
            client->setEnabled(false);
            client->deleteLater();
        });
    }
}

} // namespace quilmo
