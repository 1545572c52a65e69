#pragma once
// One program per data folder: a second start in the same folder hands over
// to the program that runs there (which comes to the front) and ends; a
// start in another folder is a program of its own. The programs meet at a
// local socket in the user's runtime folder named after the folder's
// canonical path; a socket that a crashed program left is taken over.
#include <QObject>
#include <QString>

class QLocalServer;

namespace quilmo {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);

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
    QString m_path;
    QLocalServer *m_server = nullptr;
};

} // namespace quilmo
