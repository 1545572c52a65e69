// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The draft of one journal or health window: while the window's texts differ
// from what it loaded or last saved, they are kept as a draft (store/diary/
// Drafts.h) at most kDraftDelay after a change, and when the window closes or
// the program ends. The texts are followed as they change (TextMirror, and a
// line box's text, which is shared, not copied), so that taking them for the
// writer never waits on their size. The keeper also finds the day's drafts
// that no open window holds, puts one back into the boxes, and discards one.
//
// The draft's file name carries the window's own owner: a window's saves and
// drafts touch only its own draft. A draft put back is taken over: the
// window keeps it under its own name from then on, and the one put back is
// removed once that is written.
#include "store/diary/DataFolder.h"
#include "store/diary/Drafts.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QTimer;

namespace quilmo {

class TextMirror;

// The longest a change waits before it is in a draft.
inline constexpr int kDraftDelay = 2000;

class DraftKeeper : public QObject {
    Q_OBJECT
public:
    DraftKeeper(const DataFolder &folder, DraftKind kind, const Day &day, const QString &title,
                QObject *parent = nullptr);
    // Keeps what has not been kept yet, and lets go of the window's drafts.
    ~DraftKeeper() override;
    DraftKeeper(const DraftKeeper &) = delete;
    DraftKeeper &operator=(const DraftKeeper &) = delete;

    // The boxes whose texts the draft holds, in the order of its parts; the
    // box holds the text loaded into it (loaded, for a text box).
    void addPart(QPlainTextEdit *box, const QString &loaded);
    void addPart(QLineEdit *box);
    // The texts as they stand are the day's file as read (base): a draft
    // equal to them is none. Offers are looked for from now on.
    void start(const FileIdentity &base);
    // The texts as they stand were saved into the file now base: the
    // window's draft is removed.
    void saved(const FileIdentity &base);
    // Keeps the texts now when they changed since they were last kept.
    void keepNow();

    // Whether the texts differ from those loaded or last saved.
    bool unsaved() const { return m_unsaved; }
    // Why the last draft could not be kept; Ok while drafts are kept.
    const Result &notKept() const { return m_notKept; }
    // The day's file the texts rest on: as read when the window opened, or
    // as read by the window whose draft was put back.
    const FileIdentity &textBase() const { return m_textBase; }
    const QString &owner() const { return m_own.owner; }
    // Whether this window holds the draft (its own, or one it put back).
    bool holds(const QString &owner) const;

    // The day's drafts of this kind that no open window holds, newest first;
    // damaged ones too. Drafts whose texts are those of the day's file as
    // loaded are removed and not offered.
    const QList<DraftSummary> &offers() const { return m_offers; }
    // Whether the day's file is another than the one the draft rests on.
    bool fileChangedSince(const DraftSummary &draft) const;
    // Puts the draft's texts into the boxes, each change one undo away, and
    // takes the draft over. False (with damage) when it cannot be read.
    bool restore(const DraftSummary &draft, DraftDamage *damage = nullptr);
    // Removes a draft that is offered.
    void discard(const DraftSummary &draft);

signals:
    void unsavedChanged(bool unsaved);
    // Drafts began or ceased to be kept (notKept()).
    void keptChanged();
    void offersChanged();

private:
    void changed();
    void submit();
    void takeOutcome(const DraftName &name, quint64 generation, const DraftOutcome &outcome);
    void findOffers();
    std::vector<SharedLines> texts() const;
    void setUnsaved(bool unsaved);

    DataFolder m_folder;
    std::shared_ptr<DraftStore> m_store;
    DraftName m_own;
    QString m_title;
    QString m_fileName; // the day's file
    struct Part {
        QPointer<QPlainTextEdit> text;
        TextMirror *mirror = nullptr;
        QPointer<QLineEdit> line;
        QString lineText; // a line box's text as it changed last
    };
    std::vector<Part> m_parts;
    std::vector<SharedLines> m_base; // the texts as loaded or last saved
    FileIdentity m_textBase;
    QList<DraftName> m_taken; // drafts put back, removed once the window's own is written
    quint64 m_takenAt = 0; // the generation of the last draft put back
    QTimer *m_timer;
    quint64 m_generation = 0; // one more at every change
    quint64 m_kept = 0; // the generation last given to the store
    bool m_started = false;
    bool m_unsaved = false;
    Result m_notKept;
    QList<DraftSummary> m_offers;
};

} // namespace quilmo
