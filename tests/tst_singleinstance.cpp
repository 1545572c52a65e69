// SPDX-License-Identifier: GPL-3.0-or-later
// Who owns a data folder, without a display: the lock decides, the socket
// carries the word. The owner is this process or a later start; later starts
// are processes of their own (this program started with "start", see
// laterStart at the end), as the real program's starts are.
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstddef>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using quilmo::SingleInstance;
using namespace std::chrono_literals;

namespace {

// A diary folder, a runtime folder (mode 0700) and a cache folder not made yet.
struct Folders {
    QTemporaryDir base;
    QString data = base.filePath(QStringLiteral("diary"));
    QString runtime = base.filePath(QStringLiteral("runtime"));
    QString cache = base.filePath(QStringLiteral("cache/quilmo"));

    Folders()
    {
        QDir().mkpath(data);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QStringList lockFolders() const { return {runtime, cache}; }
};

// The folder's hash, as the lock file's name and the socket's name end.
QString keyOf(const SingleInstance &instance) { return QString::fromLatin1(instance.socketName().split('-').last()); }

// A later start: this program with "start", claiming the folder when it reads
// a byte on its standard input (so that several go at the same moment).
std::unique_ptr<QProcess> laterStartProcess(const QString &data, const QStringList &lockFolders,
                                            std::chrono::milliseconds patience)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QCoreApplication::applicationFilePath(),
                   QStringList{QStringLiteral("start"), data, QString::number(patience.count())} + lockFolders);
    if (!process->waitForStarted(10000))
        qFatal("the later start did not start");
    return process;
}

// The next line a process writes, without its line end; empty when none
// comes within ten seconds.
QByteArray nextLine(QProcess &process)
{
    QElapsedTimer waited;
    waited.start();
    while (!process.canReadLine() && waited.elapsed() < 10000)
        process.waitForReadyRead(100);
    return process.readLine().trimmed();
}

void go(QProcess &process)
{
    process.write("g");
    process.waitForBytesWritten(10000);
}

// Whether a process ended within ten seconds (or had ended already).
bool ended(QProcess &process) { return process.state() == QProcess::NotRunning || process.waitForFinished(10000); }

// Ends a later start that owns the folder, by its process (SIGKILL).
void endOwner(QProcess &process)
{
    process.kill();
    process.waitForFinished(10000);
}

// A client of the owner's socket made by hand, non-blocking.
int connectTo(const QByteArray &name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0)
        qFatal("cannot connect to the owner's socket: %s", std::strerror(errno));
    return fd;
}

// What the owner answers a client until it closes the connection; "open"
// when it has not closed it within five seconds. Lets events run meanwhile.
QByteArray answerUntilClosed(int fd)
{
    QByteArray answer;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
        char buffer[64];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            answer.append(buffer, got);
            continue;
        }
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return answer;
        QTest::qWait(10);
    }
    return "open";
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void nameFollowsUserAndFolder();
    void laterStartHandsOver_data();
    void laterStartHandsOver();
    void simultaneousStartsMakeOneOwner();
    void killedOwnerLeavesNothing();
    void endingOwnerIsNotHandedTo_data();
    void endingOwnerIsNotHandedTo();
    void silentOwnerIsNotWaitedForEver();
    void clientsReadNoFurther_data();
    void clientsReadNoFurther();
    void wordOnlyFromThisUser();
};

void TestSingleInstance::nameFollowsUserAndFolder()
{
    Folders folders;
    const QString other = folders.base.filePath(QStringLiteral("other"));
    const QString link = folders.base.filePath(QStringLiteral("link"));
    QVERIFY(QDir().mkpath(other));
    QVERIFY(QFile::link(folders.data, link));
    const SingleInstance instance(folders.data, folders.lockFolders(), 1s);
    QVERIFY(instance.socketName().startsWith("quilmo-" + QByteArray::number(::geteuid()) + '-'));
    QCOMPARE(keyOf(instance).size(), 32);
    // The same folder by another path is the same folder; another is another.
    QCOMPARE(SingleInstance(link, folders.lockFolders(), 1s).socketName(), instance.socketName());
    QCOMPARE(SingleInstance(folders.data + u'/', folders.lockFolders(), 1s).socketName(), instance.socketName());
    QVERIFY(SingleInstance(other, folders.lockFolders(), 1s).socketName() != instance.socketName());
}

void TestSingleInstance::laterStartHandsOver_data()
{
    QTest::addColumn<QString>("runtime"); // what stands at the runtime folder
    QTest::addColumn<QString>("cache"); // what stands at the cache folder's parent
    QTest::addColumn<QString>("lockIn"); // where the lock must be: runtime, cache or nowhere
    QTest::newRow("runtime folder") << "folder"
                                    << "missing"
                                    << "runtime";
    QTest::newRow("a folder at the lock file's name") << "lock name taken"
                                                      << "missing"
                                                      << "cache";
    QTest::newRow("runtime folder is a file") << "file"
                                              << "missing"
                                              << "cache";
    QTest::newRow("a link at the lock file's name") << "link"
                                                    << "missing"
                                                    << "cache";
    QTest::newRow("another user's file at the lock file's name") << "foreign"
                                                                 << "missing"
                                                                 << "cache";
    // With no lock file anywhere the socket's name alone decides.
    QTest::newRow("no lock anywhere") << "file"
                                      << "file"
                                      << "nowhere";
}

void TestSingleInstance::laterStartHandsOver()
{
    QFETCH(QString, runtime);
    QFETCH(QString, cache);
    QFETCH(QString, lockIn);
    Folders folders;
    const QString key = keyOf(SingleInstance(folders.data, {}, 1s));
    const QString lockName = QStringLiteral("/quilmo-") + key + QStringLiteral(".lock");
    if (runtime == QLatin1String("file")) {
        QVERIFY(QDir(folders.runtime).removeRecursively());
        QVERIFY(QFile(folders.runtime).open(QIODevice::WriteOnly));
    } else if (runtime == QLatin1String("lock name taken")) {
        QVERIFY(QDir().mkpath(folders.runtime + lockName)); // a folder there binds root too
    } else if (runtime == QLatin1String("link")) {
        QVERIFY(QFile(folders.base.filePath(QStringLiteral("elsewhere"))).open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(folders.base.filePath(QStringLiteral("elsewhere")), folders.runtime + lockName));
    } else if (runtime == QLatin1String("foreign")) {
        if (::geteuid() != 0)
            QSKIP("needs root: the file is given to nobody");
        QVERIFY(QFile(folders.runtime + lockName).open(QIODevice::WriteOnly));
        QCOMPARE(::chown(QFile::encodeName(folders.runtime + lockName).constData(), 65534, 65534), 0);
    }
    if (cache == QLatin1String("file"))
        QVERIFY(QFile(QFileInfo(folders.cache).path()).open(QIODevice::WriteOnly));

    SingleInstance owner(folders.data, folders.lockFolders(), 2s);
    QSignalSpy raised(&owner, &SingleInstance::activationRequested);
    QCOMPARE(owner.claim(), SingleInstance::Claim::Owner);
    QVERIFY(owner.answering());
    const QString expected = lockIn == QLatin1String("runtime") ? folders.runtime + lockName
        : lockIn == QLatin1String("cache")                      ? folders.cache + lockName
                                                                : QString();
    QCOMPARE(owner.lockPath(), expected);
    if (!expected.isEmpty()) {
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(expected).constData(), &info), 0);
        QVERIFY(S_ISREG(info.st_mode));
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
    }

    auto later = laterStartProcess(folders.data, folders.lockFolders(), 5s);
    go(*later);
    // The owner answers while the test waits for the start's line.
    QTRY_COMPARE(raised.count(), 1);
    QCOMPARE(nextLine(*later), QByteArray("handed-over"));
    QVERIFY(ended(*later));
    QCOMPARE(later->exitCode(), 0);
    QCOMPARE(raised.count(), 1);
}

void TestSingleInstance::simultaneousStartsMakeOneOwner()
{
    Folders folders;
    for (int round = 0; round < 10; ++round) {
        std::vector<std::unique_ptr<QProcess>> starts;
        for (int i = 0; i < 4; ++i)
            starts.push_back(laterStartProcess(folders.data, folders.lockFolders(), 5s));
        QThread::msleep(100); // each is waiting for its byte by now
        for (const auto &start : starts)
            go(*start);
        QProcess *owner = nullptr;
        int handedOver = 0;
        for (const auto &start : starts) {
            const QByteArray line = nextLine(*start);
            if (line == "owner answering") {
                QVERIFY2(!owner, qPrintable(QStringLiteral("round %1: two owners").arg(round)));
                owner = start.get();
            } else {
                QCOMPARE(line, QByteArray("handed-over"));
                QVERIFY(ended(*start));
                ++handedOver;
            }
        }
        QVERIFY2(owner, qPrintable(QStringLiteral("round %1: no owner").arg(round)));
        QCOMPARE(handedOver, 3);
        for (int i = 0; i < handedOver; ++i)
            QCOMPARE(nextLine(*owner), QByteArray("raised"));
        endOwner(*owner);
    }
}

void TestSingleInstance::killedOwnerLeavesNothing()
{
    Folders folders;
    auto killed = laterStartProcess(folders.data, folders.lockFolders(), 2s);
    go(*killed);
    QCOMPARE(nextLine(*killed), QByteArray("owner answering"));
    endOwner(*killed);
    // Neither its lock nor its socket is in the way: the next start owns the
    // folder and answers, at once.
    SingleInstance next(folders.data, folders.lockFolders(), 2s);
    QCOMPARE(next.claim(), SingleInstance::Claim::Owner);
    QVERIFY(next.answering());
    QCOMPARE(next.lockPath(), folders.runtime + QStringLiteral("/quilmo-") + keyOf(next) + QStringLiteral(".lock"));
}

void TestSingleInstance::endingOwnerIsNotHandedTo_data()
{
    QTest::addColumn<bool>("stopsFirst");
    // An owner that is ending stops answering (the application is about to
    // quit), then lets the lock go a little later.
    QTest::newRow("the start comes after it stopped answering") << true;
    // The start's word waits unread when the owner ends: the connection closes
    // without an answer.
    QTest::newRow("the start's word is left unread") << false;
}

void TestSingleInstance::endingOwnerIsNotHandedTo()
{
    QFETCH(bool, stopsFirst);
    Folders folders;
    auto ending = std::make_unique<SingleInstance>(folders.data, folders.lockFolders(), 2s);
    QCOMPARE(ending->claim(), SingleInstance::Claim::Owner);
    if (stopsFirst)
        ending->stopAnswering();
    auto later = laterStartProcess(folders.data, folders.lockFolders(), 5s);
    go(*later);
    // No events run here: the owner reads nothing.
    QThread::msleep(300);
    ending.reset();
    // The start does not end as though it had handed over: it owns the folder.
    QCOMPARE(nextLine(*later), QByteArray("owner answering"));
    endOwner(*later);
}

void TestSingleInstance::silentOwnerIsNotWaitedForEver()
{
    Folders folders;
    // An owner that holds the lock but does not answer: it could not listen,
    // or it runs in another network namespace.
    SingleInstance silent(folders.data, folders.lockFolders(), 2s);
    QCOMPARE(silent.claim(), SingleInstance::Claim::Owner);
    silent.stopAnswering();
    auto later = laterStartProcess(folders.data, folders.lockFolders(), 300ms);
    go(*later);
    QCOMPARE(nextLine(*later), QByteArray("owner-silent"));
    QVERIFY(ended(*later));
}

void TestSingleInstance::clientsReadNoFurther_data()
{
    QTest::addColumn<QByteArrayList>("pieces"); // sent with a pause between them
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("the word") << QByteArrayList{"raise\n"} << QByteArray("ok\n");
    QTest::newRow("the word in two pieces") << QByteArrayList{"rai", "se\n"} << QByteArray("ok\n");
    QTest::newRow("garbage") << QByteArrayList{QByteArray(100, 'x')} << QByteArray();
    QTest::newRow("the word after too much") << QByteArrayList{QByteArray(64, 'x'), "raise\n"} << QByteArray();
    // A connection that sends nothing is closed after a moment.
    QTest::newRow("nothing") << QByteArrayList{} << QByteArray();
}

void TestSingleInstance::clientsReadNoFurther()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(QByteArray, answer);
    Folders folders;
    SingleInstance owner(folders.data, folders.lockFolders(), 2s);
    QSignalSpy raised(&owner, &SingleInstance::activationRequested);
    QCOMPARE(owner.claim(), SingleInstance::Claim::Owner);
    const int fd = connectTo(owner.socketName());
    for (const QByteArray &piece : std::as_const(pieces)) {
        ::send(fd, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL);
        QTest::qWait(50);
    }
    QCOMPARE(answerUntilClosed(fd), answer);
    ::close(fd);
    QCOMPARE(raised.count(), answer.isEmpty() ? 0 : 1);
    // The owner still answers the next start.
    const int next = connectTo(owner.socketName());
    ::send(next, "raise\n", 6, MSG_NOSIGNAL);
    QCOMPARE(answerUntilClosed(next), QByteArray("ok\n"));
    ::close(next);
}

void TestSingleInstance::wordOnlyFromThisUser()
{
    if (::geteuid() != 0)
        QSKIP("needs root: the other user's client runs as nobody");
    Folders folders;
    SingleInstance owner(folders.data, folders.lockFolders(), 2s);
    QSignalSpy raised(&owner, &SingleInstance::activationRequested);
    QCOMPARE(owner.claim(), SingleInstance::Claim::Owner);
    const QByteArray name = owner.socketName();
    // Anyone can connect to a name in the abstract namespace: another user's
    // word is not taken. The child tells through a pipe: 'c' when the
    // connection was closed with no answer, 'a' when it was answered, 't' when
    // it stayed open, 'x' when it could not send. (Qt reaps children itself:
    // the pipe, not waitpid.)
    int told[2];
    QCOMPARE(::pipe2(told, O_CLOEXEC | O_NONBLOCK), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        char outcome = 'x';
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
        const timeval wait{5, 0};
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        char buffer[8];
        if (::setgid(65534) == 0 && ::setuid(65534) == 0 && fd >= 0
            && ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) == 0
            && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0
            && ::send(fd, "raise\n", 6, MSG_NOSIGNAL) == 6) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            outcome = got > 0 ? 'a' : got == 0 || errno == ECONNRESET ? 'c' : 't';
        }
        ::_exit(::write(told[1], &outcome, 1) == 1 ? 0 : 1);
    }
    ::close(told[1]);
    QVERIFY(child > 0);
    char outcome = 0;
    QTRY_VERIFY_WITH_TIMEOUT(outcome || ::read(told[0], &outcome, 1) == 1, 10000);
    ::close(told[0]);
    QCOMPARE(outcome, 'c');
    QCOMPARE(raised.count(), 0);
}

namespace {

// tst_singleinstance start FOLDER PATIENCE_MS LOCK_FOLDER...: a later start.
// Waits for a byte on standard input, claims the folder and writes how it came
// out; an owner then writes "raised" for each later start's word until it is
// ended.
int laterStart(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 4)
        return 2;
    QStringList lockFolders;
    for (int i = 4; i < argc; ++i)
        lockFolders << QFile::decodeName(argv[i]);
    SingleInstance instance(QFile::decodeName(argv[2]), lockFolders, std::chrono::milliseconds(std::atoi(argv[3])));
    char go = 0;
    if (::read(STDIN_FILENO, &go, 1) != 1)
        return 2;
    switch (instance.claim()) {
    case SingleInstance::Claim::Owner:
        std::printf("owner %s\n", instance.answering() ? "answering" : "alone");
        break;
    case SingleInstance::Claim::HandedOver:
        std::printf("handed-over\n");
        return 0;
    case SingleInstance::Claim::OwnerSilent:
        std::printf("owner-silent\n");
        return 0;
    }
    std::fflush(stdout);
    QObject::connect(&instance, &SingleInstance::activationRequested, [] {
        std::printf("raised\n");
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "start") == 0)
        return laterStart(argc, argv);
    QCoreApplication application(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
