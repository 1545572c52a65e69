// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Keyring.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLibrary>
#include <QObject>
#include <QTimer>

namespace quilmo {
namespace {

// Passes each keyring request to a function found in a plug-in, which is looked up once and then
// kept for the whole run. The asynchronous calls and the waiting ones both go through startJob, so
// a plug-in that cannot be used is reported through the same callback as a real answer. A failed
// lookup is kept too: later requests get the same reason without another search.
struct Plugin {
    StartKeyringJob start = nullptr;
    QString problem;
};

// Loaded once, with the first question; it stays loaded.
const Plugin &plugin()
{
    static const Plugin loaded = [] {
        Plugin found;
        // This text stands only if no folder has the file; a file that fails to load replaces it
        // below.
        found.problem = QStringLiteral("%1 がありません").arg(QString::fromLatin1(kKeyringLibrary));
        for (const QString &folder : keyringPluginFolders()) {
            const QString path = QDir(folder).filePath(QString::fromLatin1(kKeyringLibrary));
            if (!QFileInfo::exists(path))
                continue;
            // Destroying a QLibrary does not unload the library, so the function pointer outlives
            // this local object.
            QLibrary library(path);
            found.start = reinterpret_cast<StartKeyringJob>(library.resolve(kKeyringJobFunction));
            if (!found.start)
                found.problem = library.errorString();
            // The first file found decides, even when it cannot be used; later folders are not
            // tried.
            break;
        }
        return found;
    }();
    return loaded;
}

void startJob(KeyringJob job, const QString &key, const QByteArray &secret, QObject *context, KeyringDone done)
{
    const Plugin &loaded = plugin();
    if (!loaded.start) {
        KeyringAnswer answer;
        // The status keeps its default, Unavailable.
        answer.why = loaded.problem;
        // Told as the keyring tells, from the event loop.
        QTimer::singleShot(0, context, [done = std::move(done), answer] { done(answer); });
        return;
    }
    loaded.start(job, QString::fromLatin1(kKeyringService), key, secret, context, done);
}

KeyringAnswer waitFor(KeyringJob job, const QString &key, const QByteArray &secret)
{
    QEventLoop loop;
    KeyringAnswer answer;
    // The callback writes to locals by reference, which holds because this function stays in exec
    // until the callback has run. It must come from the event loop: a quit before exec would have
    // no effect, and the wait would not end.
    startJob(job, key, secret, &loop, [&](const KeyringAnswer &given) {
        answer = given;
        loop.quit();
    });
    loop.exec();
    return answer;
}

} // namespace

QStringList keyringPluginFolders()
{
    // Where the package installs it (among the program's libraries), beside
    // the program, and the folder above (the build folder, for the tests).
    const QString programs = QCoreApplication::applicationDirPath();
    return {programs + QStringLiteral("/" QUILMO_PLUGIN_DIR_FROM_PROGRAM), programs, programs + QStringLiteral("/..")};
}

void readKeyringSecret(const QString &key, QObject *context, KeyringDone done)
{
    startJob(KeyringJob::Read, key, {}, context, std::move(done));
}

void storeKeyringSecret(const QString &key, const QByteArray &secret, QObject *context, KeyringDone done)
{
    startJob(KeyringJob::Store, key, secret, context, std::move(done));
}

void removeKeyringSecret(const QString &key, QObject *context, KeyringDone done)
{
    startJob(KeyringJob::Remove, key, {}, context, std::move(done));
}

KeyringAnswer readKeyringSecretNow(const QString &key) { return waitFor(KeyringJob::Read, key, {}); }

KeyringAnswer storeKeyringSecretNow(const QString &key, const QByteArray &secret)
{
    return waitFor(KeyringJob::Store, key, secret);
}

} // namespace quilmo
