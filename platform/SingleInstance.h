#pragma once
// One program per data folder: a second start in the same folder hands over
// to the program that runs there (which comes to the front) and ends; a
// start in another folder is a program of its own. The programs meet at a
// local socket in the user's runtime folder named after the folder's
// canonical path; a socket that a crashed program left is taken over.
//
// The socket is a plain Unix domain socket watched by a socket notifier, so
// starting the program loads no network library.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <sys/types.h>

namespace quilmo {

class OwnedSocket;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);
    // Stops listening and removes the socket, when it is still the one this
    // program made.
    ~SingleInstance() override;

    // The socket's path for the folder.
    const QString &socketPath() const { return m_path; }

    // True when a program already runs in the folder and was asked to come
    // to the front: this one then ends.
    bool handOverToRunning();
    // Listens for later starts in the folder; false when it cannot (the
    // program then runs all the same).
    bool listen();

signals:
    // A later start in the same folder asked this program to come to the front.
    void activationRequested();

private:
    void acceptWaiting();

    QString m_path;
    OwnedSocket *m_listener = nullptr;
    // The socket file this program made, to remove only that one at the end.
    ino_t m_inode = 0;
};

} // namespace quilmo
