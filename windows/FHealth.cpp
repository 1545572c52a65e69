// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/FHealth.h"

#include "windows/DraftBar.h"
#include "windows/DraftKeeper.h"
#include "windows/RecordFields.h"
#include "windows/Messages.h"
#include "platform/Twips.h"

#include "store/diary/Health.h"
#include "store/diary/Journal.h"
#include "store/diary/LineBreaks.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

namespace quilmo {
namespace {

const std::array<FieldPlace, kHealthFields> kPlaces = {{
    {kHealthCaptions[0], {60, 120, 705, 180}, {780, 60, 1575, 270}},
    {kHealthCaptions[1], {2460, 120, 660, 180}, {3180, 60, 1575, 270}},
    {kHealthCaptions[2], {0, 480, 930, 180}, {960, 420, 1395, 270}},
    {kHealthCaptions[3], {2460, 480, 690, 180}, {3180, 420, 1575, 270}},
    {kHealthCaptions[4], {60, 840, 660, 180}, {720, 780, 1635, 270}},
    {kHealthCaptions[5], {2460, 840, 660, 180}, {3180, 780, 1575, 270}},
    {kHealthCaptions[6], {60, 1200, 540, 180}, {720, 1140, 1635, 270}},
    {kHealthCaptions[7], {60, 1560, 1545, 180}, {0, 1800, 4815, 1275}},
}};

} // namespace

fHealth::fHealth(const DataFolder &folder, const Day &day, QWidget *parent)
    : RecordWindow(twipsSize(kDesignTwips.width(), kDesignTwips.height()), Frame::FixedMinimizable, parent),
      m_folder(folder), m_day(day)
{
    setObjectName("fHealth");
    setWindowTitle(QStringLiteral("fHealth"));
    Data7 = buildFields(kPlaces, QStringLiteral("保存(&S)"), {3480, 3120, 1335, 375});
    connect(Command1, &QPushButton::clicked, this, &fHealth::save);
    releaseButtonShortcuts();

    fHSave = new QAction(QStringLiteral("健康状態の保存(&S)"), this);
    fHSave->setObjectName("fHSave");
    // Ctrl+S saves as 保存 does, in this window only while it has the focus.
    fHSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    fHSave->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(fHSave);
    connect(fHSave, &QAction::triggered, Command1, &QPushButton::click);

    // Loading comes first, with the day window's caption; then the caption.
    HLoad(day);
    setWindowTitle(QStringLiteral("今日の健康状態-") + dateKey(day.year, day.month, day.day));

    // A record that is only shown is never edited: it has no drafts.
    if (m_readOnly)
        return;
    m_drafts = new DraftKeeper(m_folder, DraftKind::Health, m_day, QString(), this);
    for (QLineEdit *box : Data)
        m_drafts->addPart(box);
    m_drafts->addPart(Data7, m_loadedNotes);
    // In the free space of the strip beside 保存.
    m_draftBar = new DraftBar(m_drafts, this);
    m_draftBar->setObjectName("DraftBar");
    m_draftBar->setGeometry(twipsRect(0, 3120, 3420, 375));
    setTabOrder(Command1, m_draftBar);
    connect(m_draftBar, &DraftBar::restored, this, &fHealth::focusFirstField);
    releaseButtonShortcuts();
    m_drafts->start(m_stored.identity);
}

void fHealth::keepDraftNow()
{
    if (m_drafts)
        m_drafts->keepNow();
}

void fHealth::HLoad(const Day &When)
{
    const HealthRecord record = healthLoad(m_folder, When, &m_stored);
    showValues(QStringList(record.begin(), record.end()));
    m_loadedNotes = crLfToEditor(record[kHealthFields - 1]);
    // A file too large to be a record shows its beginning and is never
    // saved; nor is a link out of the folder, or a name another day owns.
    const Result readOnly = readOnlyReason(m_folder, When, healthFileName(When), m_stored);
    const bool readOnlyShown = !readOnly.ok();
    setValuesReadOnly(readOnlyShown);
    m_readOnly = readOnlyShown;
    Command1->setEnabled(!readOnlyShown);
    fHSave->setEnabled(!readOnlyShown);
    if (readOnlyShown)
        tellNotOpened(QStringLiteral("健康状態"), readOnly);
    // Loaded again: these are the texts as read.
    if (m_drafts)
        m_drafts->start(m_stored.identity);
}

QString fHealth::captionKey() const
{
    const CaptionParts parts = splitCaption(windowTitle());
    return parts.tail.isNull() ? parts.head : parts.tail;
}

HealthRecord fHealth::record() const
{
    const QStringList texts = values();
    HealthRecord fields;
    std::copy_n(texts.cbegin(), kHealthFields, fields.begin());
    return fields;
}

QStringList fHealth::texts() const { return values(); }

void fHealth::save()
{
    // A draft put back rests on the file as its window had read it: another
    // version stands there now, which the save would replace.
    bool overwrite = false;
    if (m_drafts && !(m_drafts->textBase() == m_stored.identity)) {
        if (!askToOverwriteChanged(this, healthFileName(m_day)))
            return;
        overwrite = true;
    }
    Result result = HSave(record(), m_folder, m_day, &m_stored, overwrite);
    if (result.status == Result::Status::ChangedOnDisk) {
        if (!askToOverwriteChanged(this, result.path))
            return;
        result = HSave(record(), m_folder, m_day, &m_stored, true);
    }
    if (result.ok()) {
        if (m_drafts)
            m_drafts->saved(m_stored.identity);
        return;
    }
    SaveSubject subject;
    subject.what = QStringLiteral("健康状態");
    subject.where = [](int value) {
        return QStringLiteral("「%1」の").arg(QString::fromUtf16(kPlaces[qBound(0, value, kHealthFields - 1)].label));
    };
    showSaveFailure(this, result, subject);
}

} // namespace quilmo
