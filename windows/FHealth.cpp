#include "windows/FHealth.h"

#include "windows/RecordFields.h"
#include "windows/Messages.h"
#include "platform/Twips.h"

#include "store/Health.h"
#include "store/LineBreaks.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace quilmo {
namespace {

const FieldPlace kPlaces[8] = {
    {u"身長(cm)", {60, 120, 705, 180}, {780, 60, 1575, 270}},
    {u"体重(kg)", {2460, 120, 660, 180}, {3180, 60, 1575, 270}},
    {u"睡眠時間(h)", {0, 480, 930, 180}, {960, 420, 1395, 270}},
    {u"体温(゜C)", {2460, 480, 690, 180}, {3180, 420, 1575, 270}},
    {u"血圧(上)", {60, 840, 660, 180}, {720, 780, 1635, 270}},
    {u"血圧(下)", {2460, 840, 660, 180}, {3180, 780, 1575, 270}},
    {u"心拍数", {60, 1200, 540, 180}, {720, 1140, 1635, 270}},
    {u"今日の体調、その他", {60, 1560, 1545, 180}, {0, 1800, 4815, 1275}},
};

} // namespace

fHealth::fHealth(const QString &dayKey, QWidget *parent)
    : ChildWindow(twipsSize(4830, 3510), Frame::FixedMinimizable, parent)
{
    setObjectName("fHealth");
    setWindowTitle(QStringLiteral("fHealth"));
    const RecordFields fields = buildRecordFields(this, kPlaces, 8);
    for (int i = 0; i < 8; ++i)
        Labels[i] = fields.labels[i];
    for (int i = 0; i < 7; ++i)
        Data[i] = fields.lines[i];
    Data7 = fields.notes;
    Command1 = new QPushButton(QStringLiteral("保存(&S)"), this);
    Command1->setObjectName("Command1");
    Command1->setGeometry(twipsRect(3480, 3120, 1335, 375));
    Command1->setAutoDefault(false);
    setTabOrder(Data7, Command1);
    connect(Command1, &QPushButton::clicked, this, &fHealth::save);
    releaseButtonShortcuts();

    fHSave = new QAction(QStringLiteral("健康状態の保存(&S)"), this);
    fHSave->setObjectName("fHSave");
    connect(fHSave, &QAction::triggered, Command1, &QPushButton::click);

    // Loading comes first, with the day window's caption; then the caption.
    HLoad(dayKey);
    setWindowTitle(QStringLiteral("今日の健康状態-") + dayKey);
    setFocusProxy(Data[0]);
}

void fHealth::HLoad(const QString &When)
{
    const HealthRecord record = healthLoad(When, &m_stored);
    for (int i = 0; i < 7; ++i) {
        Data[i]->setText(record[i]);
        Data[i]->setCursorPosition(0);
    }
    Data7->setPlainText(crLfToEditor(record[7]));
}

QString fHealth::captionKey() const
{
    const QString caption = windowTitle();
    return caption.mid(caption.indexOf(u'-') + 1);
}

HealthRecord fHealth::record() const
{
    HealthRecord fields;
    for (int i = 0; i < 7; ++i)
        fields[i] = Data[i]->text();
    fields[7] = editorToCrLf(Data7->toPlainText());
    return fields;
}

QStringList fHealth::texts() const
{
    const HealthRecord fields = record();
    return QStringList(fields.begin(), fields.end());
}

void fHealth::save()
{
    const Result result = HSave(record(), captionKey(), &m_stored);
    if (result.ok())
        return;
    SaveSubject subject;
    subject.what = QStringLiteral("健康状態");
    subject.where = [](int value) {
        return QStringLiteral("「%1」の").arg(QString::fromUtf16(kPlaces[qBound(0, value, 7)].label));
    };
    showSaveFailure(this, result, subject);
}

} // namespace quilmo
