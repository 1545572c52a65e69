// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/UserInfo.h"

#include "windows/RecordFields.h"
#include "windows/Messages.h"
#include "platform/Twips.h"

#include "store/diary/UserFile.h"

#include <QPushButton>

namespace quilmo {
namespace {

// Row order matters: UserDatSave copies the texts into the profile by position, and its failure
// message takes the label from the same index. The last box ends at 2040 + 1275 = 3315 twips, just
// above the button at 3360.
const std::array<FieldPlace, kUserFields> kPlaces = {{
    {u"名前", {60, 60, 360, 180}, {1200, 0, 4755, 270}},
    {u"住所", {60, 360, 360, 180}, {1200, 300, 4755, 270}},
    {u"電話番号", {60, 660, 720, 180}, {1200, 600, 4755, 270}},
    {u"FAX", {120, 960, 330, 180}, {1200, 900, 4755, 270}},
    {u"ホームページ", {60, 1260, 1035, 180}, {1200, 1200, 4755, 270}},
    {u"E-Mail", {120, 1560, 510, 180}, {1200, 1500, 4755, 270}},
    {u"その他", {0, 1860, 525, 180}, {0, 2040, 5955, 1275}},
}};

} // namespace

UserInfo::UserInfo(const DataFolder &folder, QWidget *parent)
    : RecordWindow(twipsSize(kDesignTwips.width(), kDesignTwips.height()), Frame::NoControls, parent), m_folder(folder)
{
    setObjectName("UserInfo");
    setWindowTitle(QStringLiteral("ユーザー情報"));
    Data6 = buildFields(kPlaces, QStringLiteral("閉じる(&C)"), {4680, 3360, 1275, 315});
    connect(Command1, &QPushButton::clicked, this, &UserInfo::saveAndClose);
    setEscapeButton(Command1);
    releaseButtonShortcuts();
}

bool UserInfo::UserDatLoad(QWidget *messageParent)
{
    const UserFileContent content = readUserFile(m_folder, &m_stored);
    // A file too large to be a profile shows its beginning and is never
    // saved; a link out of the folder is not read at all.
    const Result readOnly = m_folder.named(notSavable(m_stored));
    setValuesReadOnly(!readOnly.ok());
    if (!readOnly.ok())
        tellNotOpened(QStringLiteral("ユーザー情報"), readOnly);
    switch (content.kind) {
    case UserFileContent::Kind::NoProfile:
        return true;
    case UserFileContent::Kind::Older: {
        showConvertFirst(messageParent);
        emit converterRequested();
        return false;
    }
    case UserFileContent::Kind::Current:
        showValues(QStringList(content.fields.begin(), content.fields.end()));
        return true;
    }
    return true;
}

bool UserInfo::UserDatSave()
{
    const QStringList texts = values();
    UserProfile profile;
    std::copy_n(texts.cbegin(), kUserFields, profile.begin());
    Result result = writeUserFile(profile, m_folder, &m_stored);
    if (result.status == Result::Status::ChangedOnDisk) {
        if (!askToOverwriteChanged(this, result.path))
            return false; // the window stays open with its texts
        result = writeUserFile(profile, m_folder, &m_stored, true);
    }
    if (result.ok())
        return true;
    SaveSubject subject;
    subject.what = QStringLiteral("ユーザー情報");
    subject.where = [](int value) {
        return QStringLiteral("「%1」の").arg(QString::fromUtf16(kPlaces[qBound(1, value, kUserFields) - 1].label));
    };
    showSaveFailure(this, result, subject);
    return false;
}

void UserInfo::saveAndClose()
{
    // A file shown read-only (too large, a link out of the folder): nothing to save.
    if (notSavable(m_stored).ok() && !UserDatSave())
        return; // the window stays open with its texts
    m_closing = true;
    closeFrame();
}

} // namespace quilmo
