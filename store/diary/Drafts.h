// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drafts of a data folder: what its journal and health windows hold and
// have not saved, kept so that closing a window, ending the program, a crash
// or a power cut loses nothing typed, while the diary's files change only when
// the user saves. They live beside the program, never in the diary folder:
//
//     $XDG_DATA_HOME/quilmo/drafts/<the data folder's key>/   (~/.local/share by default)
//
// The folders the store makes are made 0700 and only when missing (a folder
// that is there already is never changed), every draft 0600: drafts hold
// diary text. Nothing that reads the diary (export, backup, search, the
// index) reads them.
//
// Drafts are written on the store's own thread, so that typing never waits
// for one; each by an atomic replace with fsync (a temporary file in the
// drafts folder, flushed, renamed over the old draft, the folder flushed), so
// that a power cut leaves the old draft or the new one. While a draft is
// being written, only the newest text given since for the same draft waits:
// a large text is written no more often than it takes to write it.
#include "store/diary/DataFolder.h"
#include "store/diary/DraftFile.h"
#include "store/diary/Result.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace quilmo {

// The folder of the data folder's drafts (empty when the system names no
// place for a user's data).
QString draftsFolderOf(const DataFolder &folder);

// What became of a draft given to the store.
struct DraftOutcome {
    enum class Kind {
        Written, // the draft is on disk
        Removed, // the draft was removed (discarded, saved, or its text equals its base)
        Failed, // it could not be written or removed: result says why
    };
    Kind kind = Kind::Written;
    bool asSaved = false; // Removed because its text equals the text as saved
    Result result;
};

class DraftStore : public QObject {
    Q_OBJECT
public:
    // The store of the data folder's drafts: one for every window of the
    // folder in this program, kept while any of them holds it.
    static std::shared_ptr<DraftStore> of(const DataFolder &folder);
    // A store of the drafts of the folder keyed folderKey in the folder at path.
    DraftStore(const QString &path, const QString &folderKey);
    // Writes what waits, then ends its thread.
    ~DraftStore() override;
    DraftStore(const DraftStore &) = delete;
    DraftStore &operator=(const DraftStore &) = delete;

    const QString &path() const { return m_path; }
    const QString &folderKey() const { return m_key; }
    // The path of a draft's file.
    QString pathOf(const DraftName &name) const;

    // Writes the draft (stamped with this folder's key and the time now), in
    // place of the one of the same name; when its parts equal base (the text
    // as loaded or last saved), removes it instead. Then removes the drafts
    // of replaces (a window that took over another draft). generation is
    // handed back with the outcome.
    void keep(Draft draft, std::vector<SharedLines> base, quint64 generation, QList<DraftName> replaces = {});
    // Removes the draft (its window saved, or the user discarded it).
    void discard(const DraftName &name, quint64 generation = 0);
    // Waits until everything given so far is done.
    void waitUntilDone();

    // Every draft of this data folder, newest first, damaged ones too (a
    // damaged draft is named by its file; its day and kind come from its
    // name). Drafts of other data folders are never listed.
    QList<DraftSummary> list() const;
    // Those of one day and kind.
    QList<DraftSummary> listDay(DraftKind kind, const Day &day) const;
    // The names of the drafts there, without reading them (for marks).
    QList<DraftName> names() const;
    // The whole draft; nothing when it is damaged or gone (damage says why).
    std::optional<Draft> read(const DraftName &name, DraftDamage *damage = nullptr, int *errorNumber = nullptr) const;

    // Which drafts belong to windows open in this program: those are never
    // offered to another window.
    void claim(const QString &owner);
    void release(const QString &owner);
    bool isClaimed(const QString &owner) const;

signals:
    // A draft given to keep or discard was done (on the store's thread).
    void done(const DraftName &name, quint64 generation, const DraftOutcome &outcome);
    // A draft of the folder was made or removed (on the store's thread).
    void changed();

private:
    struct Job {
        bool remove = false;
        Draft draft;
        std::vector<SharedLines> base;
        QList<DraftName> replaces;
        quint64 generation = 0;
    };
    void submit(const QString &fileName, Job job);
    void run();
    DraftOutcome perform(Job &job);
    DraftOutcome removeDraft(const DraftName &name, bool asSaved);
    // Writes the draft whole under its name in the folder open at folder: 0
    // or an errno.
    int writeWhole(int folder, const Draft &draft);
    // The drafts folder, made when missing; -1 with errno.
    int openFolder(bool make) const;
    // The drafts whose file names wanted accepts (every draft without it);
    // the others are not opened.
    QList<DraftSummary> listWhere(const std::function<bool(const DraftName &)> &wanted) const;
    void sweepHalves(int folderFd);

    QString m_path;
    QString m_key;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::map<QString, Job> m_pending; // by file name: only the newest of each waits
    std::deque<QString> m_order; // the file names in the order they were given
    bool m_busy = false;
    bool m_stopping = false;
    bool m_swept = false;
    QSet<QString> m_claimed;
    std::thread m_thread;
};

} // namespace quilmo

Q_DECLARE_METATYPE(quilmo::DraftName)
Q_DECLARE_METATYPE(quilmo::DraftOutcome)
