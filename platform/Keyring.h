// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's keyring (the Secret Service of GNOME Keyring or KWallet),
// through QtKeychain, for the password of locked backups: a secret kept under
// a key of the caller's (the data folder's), read, stored and removed. A
// secret goes to the keyring or nowhere: never to a file as a fallback.
//
// QtKeychain is loaded with the first question, from the plug-in
// libquilmo_keyring.so built beside the program (installed among its
// libraries), so the program's start neither loads nor waits for it; without
// the plug-in, QtKeychain or a running keyring the answer is Unavailable,
// and says why.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace quilmo {

struct KeyringAnswer {
    enum class Status {
        Done, // stored, removed, or read (secret)
        NotFound, // the keyring has no secret under the key
        Unavailable, // no keyring to be had: none running, none installed, access refused
    };
    Status status = Status::Unavailable;
    QByteArray secret;
    QString why; // for Unavailable: the keyring's words
};
using KeyringDone = std::function<void(const KeyringAnswer &)>;

// Each asks the keyring and calls done on this thread's event loop with its
// answer, unless context is gone by then.
void readKeyringSecret(const QString &key, QObject *context, KeyringDone done);
void storeKeyringSecret(const QString &key, const QByteArray &secret, QObject *context, KeyringDone done);
void removeKeyringSecret(const QString &key, QObject *context, KeyringDone done);
// The same, waiting for the answer (for the command line, which has no
// window); runs a local event loop meanwhile.
KeyringAnswer readKeyringSecretNow(const QString &key);
KeyringAnswer storeKeyringSecretNow(const QString &key, const QByteArray &secret);

// The service the program's secrets stand under in the keyring.
inline constexpr char kKeyringService[] = "Quilmo Ver8";

// The folders the plug-in is looked for in, in turn.
QStringList keyringPluginFolders();

// The plug-in: its file and its one function, which starts a job.
inline constexpr char kKeyringLibrary[] = "libquilmo_keyring.so";
inline constexpr char kKeyringJobFunction[] = "quilmoKeyringJob";
enum class KeyringJob { Read, Store, Remove };
using StartKeyringJob = void (*)(KeyringJob job, const QString &service, const QString &key, const QByteArray &secret,
                                 QObject *context, const KeyringDone &done);

} // namespace quilmo
