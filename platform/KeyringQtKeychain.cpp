// SPDX-License-Identifier: GPL-3.0-or-later
// The keyring plug-in: QtKeychain's jobs behind the one function the program
// loads (platform/Keyring.h). Only the program's header crosses.
#include "platform/Keyring.h"

#include <QPointer>

#include <qt6keychain/keychain.h>

namespace {

// Turns one request into one QtKeychain job and its outcome into the program's own answer type.
// The job is fully set up and connected before it starts, and the answer is copied out while the
// finished job still exists.
quilmo::KeyringAnswer answerOf(const QKeychain::Job &job)
{
    quilmo::KeyringAnswer answer;
    switch (job.error()) {
    case QKeychain::NoError:
        answer.status = quilmo::KeyringAnswer::Status::Done;
        // Only a read job carries a secret back; after a store or a removal the field stays empty.
        if (const auto *read = qobject_cast<const QKeychain::ReadPasswordJob *>(&job))
            answer.secret = read->binaryData();
        break;
    case QKeychain::EntryNotFound:
        answer.status = quilmo::KeyringAnswer::Status::NotFound;
        break;
    // Refused access and every other error end here, told apart only by the text.
    default:
        answer.status = quilmo::KeyringAnswer::Status::Unavailable;
        answer.why = job.errorString();
        break;
    }
    return answer;
}

} // namespace

// C linkage keeps the exported name plain, so the program can find it by kKeyringJobFunction. The
// parameters must match StartKeyringJob, since the cast on the loading side checks nothing.
extern "C" Q_DECL_EXPORT void quilmoKeyringJob(quilmo::KeyringJob kind, const QString &service, const QString &key,
                                               const QByteArray &secret, QObject *context,
                                               const quilmo::KeyringDone &done)
{
    QKeychain::Job *job = nullptr;
    switch (kind) {
    case quilmo::KeyringJob::Read:
        job = new QKeychain::ReadPasswordJob(service);
        break;
    case quilmo::KeyringJob::Store: {
        auto *store = new QKeychain::WritePasswordJob(service);
        store->setBinaryData(secret);
        job = store;
        break;
    }
    case quilmo::KeyringJob::Remove:
        job = new QKeychain::DeletePasswordJob(service);
        break;
    }
    // Never a file in place of the keyring.
    job->setInsecureFallback(false);
    // The job deletes itself once finished, so nothing here keeps or frees it.
    job->setAutoDelete(true);
    job->setKey(key);
    // The callback is captured by value because the reference may be gone when the job ends. With
    // context as receiver, its destruction drops the connection and done is not called.
    QObject::connect(job, &QKeychain::Job::finished, context,
                     [done](QKeychain::Job *finished) { done(answerOf(*finished)); });
    job->start();
}
