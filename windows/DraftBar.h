// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a journal or health window shows of its drafts, in the empty part of
// its button strip: 「下書きを戻す(&R)」 while the day has drafts no open
// window holds (its tooltip and description tell the draft's time and first
// characters; its own drop-down menu holds 「下書きを捨てる(&D)」), and a
// word a screen reader hears while the window has unsaved changes
// (「未保存」), when drafts cannot be kept, and when a draft of the day
// cannot be read.
#include <QWidget>

class QAction;
class QLabel;
class QToolButton;

namespace quilmo {

class DraftKeeper;
struct DraftSummary;

class DraftBar : public QWidget {
    Q_OBJECT
public:
    DraftBar(DraftKeeper *keeper, QWidget *parent);

    // The access key of the restore button (R), for the window to keep free.
    static constexpr char16_t kAccessKey = u'R';

    // Puts a draft back (asking which when the day has several).
    void restore();
    // Removes a draft after a question (asking which when several).
    void discard();

signals:
    // A draft's texts were put into the window's boxes.
    void restored();

private:
    void refresh();
    // The offered draft chosen, or nothing (only one: that one).
    const DraftSummary *choose(const QString &title, const QString &label);
    QString describe(const DraftSummary &draft) const;

    DraftKeeper *m_keeper;
    QToolButton *bDraft;
    QAction *mDiscardDraft;
    QLabel *DraftState;
};

} // namespace quilmo
