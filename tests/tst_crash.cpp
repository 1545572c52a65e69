// SPDX-License-Identifier: GPL-3.0-or-later
// A save killed at any moment leaves the file whole: a child process saves a
// journal, a health record and the user file in a loop, alternating two
// contents of different sizes, and is killed with SIGKILL at random moments.
// After every kill each file holds exactly one of its two contents.
#include "store/diary/AtomicFile.h"
#include "store/diary/Health.h"
#include "store/diary/Journal.h"
#include "TestSupport.h"
#include "store/diary/TextFile.h"
#include "store/diary/UserFile.h"

#include <QRandomGenerator>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace quilmo;

class TestCrash : public QObject {
    Q_OBJECT
private slots:
    void killedSavesLeaveWholeFiles();
};

namespace {

QString text(int kilobytes, char16_t fill)
{
    QString line = QStringLiteral("日記の本文 ") + QString(40, QChar(fill));
    QString t;
    while (t.size() < kilobytes * 1024)
        t += line + QStringLiteral("\r\n");
    return t;
}

struct Contents {
    QString journal;
    HealthRecord health;
    UserProfile user;
};

Contents contents(int journalKb, int healthKb, int userKb, char16_t fill)
{
    Contents c;
    c.journal = text(journalKb, fill);
    c.health.fill(QStringLiteral("36.5"));
    c.health[7] = text(healthKb, fill);
    c.user.fill(QStringLiteral("name"));
    c.user[6] = text(userKb, fill);
    return c;
}

bool save(const Contents &c)
{
    return DocSave(c.journal, QStringLiteral("title"), testsupport::diary(), Day{1998, 6, 5}).ok()
        && HSave(c.health, testsupport::diary(), Day{1998, 6, 5}).ok()
        && writeUserFile(c.user, testsupport::diary()).ok();
}

const char *kFiles[3] = {"19986d5.dia", "19986d5.hlt", "User.usr"};

} // namespace

void TestCrash::killedSavesLeaveWholeFiles()
{
    testsupport::TestFolder wd;
    // Small journal, large health record and user file in one, the other way
    // round in the other: every file changes size with every save.
    const Contents a = contents(10, 1000, 1000, u'a');
    const Contents b = contents(1000, 10, 10, u'b');
    QByteArray bytesA[3], bytesB[3];
    QVERIFY(save(b));
    for (int i = 0; i < 3; ++i)
        bytesB[i] = testsupport::readBytes(kFiles[i]);
    QVERIFY(save(a));
    for (int i = 0; i < 3; ++i) {
        bytesA[i] = testsupport::readBytes(kFiles[i]);
        QVERIFY(bytesA[i] != bytesB[i]);
        QVERIFY(qMin(bytesA[i].size(), bytesB[i].size()) >= 10 * 1024);
    }

    const int kills = qEnvironmentVariableIntValue("QUILMO_CRASH_KILLS") > 0
        ? qEnvironmentVariableIntValue("QUILMO_CRASH_KILLS")
        : 1000;
    int survived = 0;
    QRandomGenerator random(20261213);
    for (int k = 0; k < kills; ++k) {
        const pid_t child = fork();
        if (child == 0) {
            for (int round = 0;; ++round)
                save(round % 2 ? a : b);
        }
        QVERIFY(child > 0);
        usleep(useconds_t(random.bounded(1000, 30000)));
        ::kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        for (int i = 0; i < 3; ++i) {
            const QByteArray now = testsupport::readBytes(kFiles[i]);
            QVERIFY2(now == bytesA[i] || now == bytesB[i],
                     qPrintable(QStringLiteral("%1 after kill %2: %3 bytes").arg(kFiles[i]).arg(k).arg(now.size())));
        }
        ++survived;
    }
    qInfo("%d kills, every file whole after each", survived);
    // Killed saves may leave hidden temporary files; no listing shows them.
    QCOMPARE(ListDir(wd.path() + "/*.dia"), QStringList{"19986d5.dia"});
    QStringList all = ListDir(wd.path() + "/*");
    all.sort();
    QCOMPARE(all, (QStringList{"19986d5.dia", "19986d5.hlt", "User.usr"}));
    int hidden = 0;
    // Each is named as the start-up sweep recognises its own files.
    for (const QString &name : wd.entries()) {
        if (name.startsWith(QLatin1Char('.'))) {
            ++hidden;
            QVERIFY2(isTemporaryName(QFile::encodeName(name)), qPrintable(name));
        }
    }
    qInfo("%d temporary files left by killed saves", hidden);
}

QTEST_GUILESS_MAIN(TestCrash)
#include "tst_crash.moc"
