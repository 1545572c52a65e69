// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/DraftKeeper.h"

#include "windows/TextMirror.h"

#include "store/diary/Health.h"
#include "store/diary/Journal.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>

namespace quilmo {
namespace {

// Drafts up to this size are read whole when a window opens, to tell
// whether they hold just the day's file as it is; larger ones are offered.
constexpr qint64 kComparedDraftBytes = qint64(1024) * 1024;

} // namespace

DraftKeeper::DraftKeeper(const DataFolder &folder, DraftKind kind, const Day &day, const QString &title,
                         QObject *parent)
    : QObject(parent), m_folder(folder), m_store(DraftStore::of(folder)), m_own{kind, day, newDraftOwner()},
      m_title(title), m_fileName(kind == DraftKind::Journal ? journalFileName(day) : healthFileName(day)),
      m_timer(new QTimer(this))
{
    m_store->claim(m_own.owner);
    m_timer->setSingleShot(true);
    m_timer->setInterval(kDraftDelay);
    connect(m_timer, &QTimer::timeout, this, &DraftKeeper::submit);
    // Told on the store's thread, heard here in turn.
    connect(m_store.get(), &DraftStore::done, this, &DraftKeeper::takeOutcome, Qt::QueuedConnection);
    connect(m_store.get(), &DraftStore::changed, this, &DraftKeeper::findOffers, Qt::QueuedConnection);
}

DraftKeeper::~DraftKeeper()
{
    keepNow();
    m_store->release(m_own.owner);
    for (const DraftName &taken : std::as_const(m_taken))
        m_store->release(taken.owner);
}

void DraftKeeper::addPart(QPlainTextEdit *box, const QString &loaded)
{
    Part part;
    part.text = box;
    part.mirror = new TextMirror(box, loaded, this);
    connect(part.mirror, &TextMirror::changed, this, &DraftKeeper::changed);
    m_parts.push_back(part);
}

void DraftKeeper::addPart(QLineEdit *box)
{
    Part part;
    part.line = box;
    part.lineText = box->text();
    const size_t index = m_parts.size();
    connect(box, &QLineEdit::textChanged, this, [this, index](const QString &text) {
        m_parts[index].lineText = text;
        changed();
    });
    m_parts.push_back(part);
}

std::vector<SharedLines> DraftKeeper::texts() const
{
    std::vector<SharedLines> texts;
    texts.reserve(m_parts.size());
    for (const Part &part : m_parts)
        texts.push_back(part.mirror ? part.mirror->lines() : SharedLines(part.lineText));
    return texts;
}

void DraftKeeper::start(const FileIdentity &base)
{
    m_timer->stop();
    m_base = texts();
    m_textBase = base;
    m_kept = m_generation;
    m_started = true;
    setUnsaved(false);
    findOffers();
}

void DraftKeeper::changed()
{
    if (!m_started)
        return;
    ++m_generation;
    setUnsaved(true);
    // Not restarted by later changes: every change is in a draft within the delay.
    if (!m_timer->isActive())
        m_timer->start();
}

void DraftKeeper::setUnsaved(bool unsaved)
{
    if (m_unsaved == unsaved)
        return;
    m_unsaved = unsaved;
    emit unsavedChanged(unsaved);
}

void DraftKeeper::submit()
{
    if (!m_started || m_kept == m_generation)
        return;
    Draft draft;
    draft.name = m_own;
    draft.title = m_title;
    draft.base = m_textBase;
    draft.parts = texts();
    m_store->keep(std::move(draft), m_base, m_generation, m_taken);
    m_kept = m_generation;
}

void DraftKeeper::keepNow()
{
    m_timer->stop();
    submit();
}

void DraftKeeper::saved(const FileIdentity &base)
{
    m_timer->stop();
    m_base = texts();
    m_textBase = base;
    m_kept = m_generation;
    // The window's draft, and the drafts it put back, are in the file now.
    m_store->discard(m_own, m_generation);
    for (const DraftName &taken : std::as_const(m_taken))
        m_store->discard(taken);
    m_taken.clear();
    setUnsaved(false);
}

void DraftKeeper::takeOutcome(const DraftName &name, quint64 generation, const DraftOutcome &outcome)
{
    if (!(name == m_own))
        return;
    switch (outcome.kind) {
    case DraftOutcome::Kind::Failed:
        if (m_notKept.ok()) {
            m_notKept = outcome.result;
            emit keptChanged();
        }
        return;
    case DraftOutcome::Kind::Written:
        // Those put back before this was given are removed with it.
        if (generation >= m_takenAt)
            m_taken.clear();
        break;
    case DraftOutcome::Kind::Removed:
        // The texts are those loaded or saved, unless changed since.
        if (outcome.asSaved && generation == m_generation)
            setUnsaved(false);
        break;
    }
    if (!m_notKept.ok()) {
        m_notKept = Result();
        emit keptChanged();
    }
}

bool DraftKeeper::holds(const QString &owner) const
{
    if (owner == m_own.owner)
        return true;
    return std::any_of(m_taken.cbegin(), m_taken.cend(), [&owner](const DraftName &n) { return n.owner == owner; });
}

void DraftKeeper::findOffers()
{
    if (!m_started)
        return;
    QList<DraftSummary> offers;
    for (const DraftSummary &draft : m_store->listDay(m_own.kind, m_own.day)) {
        if (m_store->isClaimed(draft.name.owner))
            continue;
        // A draft of just the day's file as this window read it is no text
        // of anybody's: a save that ended the program before its draft went.
        if (!draft.damaged() && draft.size <= kComparedDraftBytes
            && draft.beginnings.size() == qsizetype(m_base.size())) {
            bool alike = true;
            for (size_t i = 0; i < m_base.size() && alike; ++i)
                alike = draft.beginnings[qsizetype(i)] == m_base[i].beginning(kPreviewChars);
            if (alike) {
                const std::optional<Draft> whole = m_store->read(draft.name);
                if (whole && whole->parts.size() == m_base.size()
                    && std::equal(whole->parts.cbegin(), whole->parts.cend(), m_base.cbegin())) {
                    m_store->discard(draft.name);
                    continue;
                }
            }
        }
        offers << draft;
    }
    const auto same = [](const QList<DraftSummary> &a, const QList<DraftSummary> &b) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a[i].fileName != b[i].fileName || a[i].written != b[i].written || a[i].damage != b[i].damage)
                return false;
        }
        return true;
    };
    if (same(offers, m_offers))
        return;
    m_offers = offers;
    emit offersChanged();
}

bool DraftKeeper::fileChangedSince(const DraftSummary &draft) const
{
    return !(identityOf(m_folder, m_fileName) == draft.base);
}

bool DraftKeeper::restore(const DraftSummary &draft, DraftDamage *damage)
{
    const std::optional<Draft> whole = m_store->read(draft.name, damage);
    if (!whole)
        return false;
    m_store->claim(draft.name.owner);
    m_taken << draft.name;
    m_takenAt = m_generation + 1;
    for (size_t i = 0; i < m_parts.size() && i < whole->parts.size(); ++i) {
        const Part &part = m_parts[i];
        const SharedLines &text = whole->parts[i];
        if (part.mirror && part.text && !(part.mirror->lines() == text)) {
            // One step of the box's undo: Ctrl+Z gives back the text before.
            QTextCursor cursor(part.text->document());
            cursor.beginEditBlock();
            cursor.select(QTextCursor::Document);
            cursor.insertText(text.text());
            cursor.endEditBlock();
            part.text->setTextCursor(cursor);
        } else if (part.line && part.lineText != text.text()) {
            part.line->selectAll();
            part.line->insert(text.text());
        }
    }
    // The texts rest on the file the draft's window had read.
    m_textBase = whole->base;
    ++m_generation; // kept under the window's own name at once, also when nothing changed
    keepNow();
    m_offers.removeIf([&draft](const DraftSummary &offer) { return offer.fileName == draft.fileName; });
    emit offersChanged();
    return true;
}

void DraftKeeper::discard(const DraftSummary &draft)
{
    m_store->discard(draft.name);
    m_offers.removeIf([&draft](const DraftSummary &offer) { return offer.fileName == draft.fileName; });
    emit offersChanged();
}

} // namespace quilmo
