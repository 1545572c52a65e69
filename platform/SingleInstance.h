// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One program per data folder: a later start in the same folder hands over
// to the program that runs there (which comes to the front) and ends; a
// start in another folder is a program of its own.
//
// A lock decides who owns a folder. The first start takes an exclusive lock
// on quilmo-<hash>.lock in the user's runtime folder (in the cache folder when
// the runtime folder is unusable: read-only, not the user's) and holds it
// until it ends, so the kernel, not the timing of the starts, picks the one
// owner, and a program that crashed leaves nothing in the way: the lock goes
// with it. The owner then listens on a Unix socket in the abstract namespace,
// named after the user and the folder (no file, so no path length limit and
// nothing to remove); a later start that finds the lock held sends its word
// there and waits for the owner's answer.
//
// The socket is a plain Unix domain socket watched by a socket notifier, so
// starting the program loads no network library.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>

namespace quilmo {

class OwnedSocket;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // How a start in a folder came out.
    enum class Claim {
        // This program owns the folder and runs.
        Owner,
        // The folder's owner took the word to come to the front: this start ends.
        HandedOver,
        // Another program holds the folder's lock but took no word in the
        // whole wait (it does not listen, or is ending): this start ends.
        OwnerSilent,
    };

    // For the folder's canonical path, the lock in the runtime folder or the
    // cache folder, a few seconds of patience with an owner that does not
    // answer yet.
    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);
    // The same for the folder's path as the system has it (not always UTF-8).
    explicit SingleInstance(const QByteArray &nativeFolder, QObject *parent = nullptr);
    // The lock in the first of lockFolders where it can be opened; patience is
    // the longest claim() waits for an owner.
    SingleInstance(const QString &folder, const QStringList &lockFolders, std::chrono::milliseconds patience,
                   QObject *parent = nullptr);
    SingleInstance(const QByteArray &nativeFolder, const QStringList &lockFolders, std::chrono::milliseconds patience,
                   QObject *parent = nullptr);
    // Stops answering, then lets the lock go: a start waiting for it takes it.
    ~SingleInstance() override;
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // Decides whether this start owns the folder, handing over to the owner
    // when it does not. An owner answers later starts from then on.
    Claim claim();
    // Stops answering later starts, which then wait for the lock; done when
    // the application is about to quit, so that no start hands over to a
    // program that is ending.
    void stopAnswering();

    // The lock file held or waited for; empty when none could be opened.
    const QString &lockPath() const { return m_lockPath; }
    // The socket's name in the abstract namespace (after its leading zero byte).
    const QByteArray &socketName() const { return m_name; }
    // Whether later starts are answered.
    bool answering() const { return m_listener != nullptr; }

    // Where the lock goes: the user's runtime folder, then the program's
    // folder in the cache folder.
    static QStringList defaultLockFolders();

signals:
    // A later start in the same folder asked this program to come to the front.
    void activationRequested();

private:
    enum class Hold { Mine, Theirs, None };
    enum class Bind { Listening, NameTaken, Failed };

    // Tries to take the lock, opening its file in the first folder where it
    // can be the first time; None when no folder has one.
    Hold openLock();
    Bind listenForLaterStarts();
    void acceptWaiting();

    // The hash of the folder's canonical path, in the lock file's name and the socket's.
    QString m_key;
    QByteArray m_name;
    QStringList m_lockFolders;
    std::chrono::milliseconds m_patience;
    QString m_lockPath;
    int m_lock = -1;
    OwnedSocket *m_listener = nullptr;
};

} // namespace quilmo
