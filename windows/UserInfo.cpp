#include "windows/UserInfo.h"

#include "windows/RecordFields.h"
#include "windows/Messages.h"
#include "platform/Twips.h"

#include "store/LineBreaks.h"
#include "store/UserFile.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace quilmo {
namespace {

const FieldPlace kPlaces[7] = {
    {u"名前", {60, 60, 360, 180}, {1200, 0, 4755, 270}},
    {u"住所", {60, 360, 360, 180}, {1200, 300, 4755, 270}},
    {u"電話番号", {60, 660, 720, 180}, {1200, 600, 4755, 270}},
    {u"FAX", {120, 960, 330, 180}, {1200, 900, 4755, 270}},
    {u"ホームページ", {60, 1260, 1035, 180}, {1200, 1200, 4755, 270}},
    {u"E-Mail", {120, 1560, 510, 180}, {1200, 1500, 4755, 270}},
    {u"その他", {0, 1860, 525, 180}, {0, 2040, 5955, 1275}},
};

} // namespace

UserInfo::UserInfo(QWidget *parent) : ChildWindow(twipsSize(5955, 3690), Frame::NoControls, parent)
{
    setObjectName("UserInfo");
    setWindowTitle(QStringLiteral("ユーザー情報"));
    const RecordFields fields = buildRecordFields(this, kPlaces, 7);
    for (int i = 0; i < 7; ++i)
        Labels[i] = fields.labels[i];
    for (int i = 0; i < 6; ++i)
        Data[i] = fields.lines[i];
    Data6 = fields.notes;
    Command1 = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    Command1->setObjectName("Command1");
    Command1->setGeometry(twipsRect(4680, 3360, 1275, 315));
    Command1->setAutoDefault(false);
    setTabOrder(Data6, Command1);
    connect(Command1, &QPushButton::clicked, this, &UserInfo::saveAndClose);
    setEscapeButton(Command1);
    releaseButtonShortcuts();
    setFocusProxy(Data[0]);
}

bool UserInfo::UserDatLoad(QWidget *messageParent)
{
    const UserFileContent content = readUserFile(QString::fromLatin1(kUserFileName), &m_stored);
    switch (content.kind) {
    case UserFileContent::Kind::NoProfile:
        return true;
    case UserFileContent::Kind::Older: {
        showConvertFirst(messageParent);
        emit converterRequested();
        return false;
    }
    case UserFileContent::Kind::Current:
        for (int i = 0; i < 6; ++i) {
            Data[i]->setText(content.fields[i]);
            Data[i]->setCursorPosition(0);
        }
        Data6->setPlainText(crLfToEditor(content.fields[6]));
        return true;
    }
    return true;
}

bool UserInfo::UserDatSave()
{
    UserProfile profile;
    for (int i = 0; i < 6; ++i)
        profile[i] = Data[i]->text();
    profile[6] = editorToCrLf(Data6->toPlainText());
    const Result result = writeUserFile(profile, QString::fromLatin1(kUserFileName), &m_stored);
    if (result.ok())
        return true;
    SaveSubject subject;
    subject.what = QStringLiteral("ユーザー情報");
    subject.where = [](int value) {
        return QStringLiteral("「%1」の").arg(QString::fromUtf16(kPlaces[qBound(1, value, 7) - 1].label));
    };
    showSaveFailure(this, result, subject);
    return false;
}

void UserInfo::saveAndClose()
{
    if (!UserDatSave())
        return; // the window stays open with its texts
    m_closing = true;
    if (parentWidget())
        parentWidget()->close(); // the frame, which deletes this window with it
    else
        close();
}

} // namespace quilmo
