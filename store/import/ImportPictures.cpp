// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/import/ImportPictures.h"

#include "store/exchange/Export.h"
#include "store/import/ImportZip.h"
#include "store/libraries/LibraryOnUse.h"
#include "store/pictures/Pictures.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

namespace quilmo {

namespace {

// Whether the day holds this picture already: a file of the same name and bytes.
bool alreadyThere(const DataFolder &folder, const Day &day, const QString &name, const QByteArray &bytes)
{
    for (const Picture &picture : listPictures(folder, day)) {
        // Name and listed size are compared first, so a file is opened only when both already
        // match. The first such file decides the answer.
        if (picture.name != name || picture.size != bytes.size())
            continue;
        QFile file(picture.path);
        // Asking for one byte more than expected makes a file that grew since it was listed
        // compare unequal, where its first bytes alone could match. A file that can't be opened
        // counts as not there.
        return file.open(QIODevice::ReadOnly) && file.read(bytes.size() + 1) == bytes;
    }
    return false;
}

// Why one picture is not brought in, or nothing when it is (or would be).
QString bringIn(const DataFolder &folder, zip_t *archive, const ImportPicture &picture, bool write)
{
    if (picture.member.isEmpty())
        return QStringLiteral("写真のファイルがアーカイブにありません");
    const zip_int64_t index = zip_name_locate(archive, picture.member.toUtf8().constData(), 0);
    if (index < 0)
        return QStringLiteral("写真のファイルがアーカイブにありません");
    const std::optional<QByteArray> bytes = zipMember(archive, zip_uint64_t(index), kMaxPictureBytes);
    if (!bytes)
        return QStringLiteral("読めないか、写真の大きさの上限（256 MB）を超えています");
    // The format is judged from the first 64 bytes, not from the suffix of the name.
    if (pictureFormatOf(bytes->left(64)).isEmpty())
        return QStringLiteral("写真として扱える形式ではありません（%1）").arg(pictureFormatsText());
    const Day day{picture.date.year(), picture.date.month(), picture.date.day()};
    const QString name = QFileInfo(picture.member).fileName();
    // A preview ends here, after the checks on the member, its size and its format, so it gives
    // the same reasons as the import except for a failed write.
    if (!write || alreadyThere(folder, day, name, *bytes))
        return QString();
    const Result added = addPictureData(folder, day, name, *bytes);
    return added.ok() ? QString() : added.systemText.isEmpty() ? QStringLiteral("書けませんでした") : added.systemText;
}

} // namespace

QList<ImportProblem> importPicturesOfTheDay(const DataFolder &folder, const QString &archivePath,
                                            const QList<ImportPicture> &pictures, bool write)
{
    QList<ImportProblem> left;
    if (pictures.isEmpty())
        return left;
    const auto where = [](const ImportPicture &picture) {
        return exportDateText(picture.date) + u' ' + (picture.member.isEmpty() ? picture.reference : picture.member);
    };
    int error = 0;
    const QString problem = zipLibraryProblem();
    // Opened once for the whole list and closed by ZipClose on return. When the library has a
    // problem zip_open isn't called, the pointer stays null, and each picture is reported below
    // with that problem as its reason.
    const std::unique_ptr<zip_t, ZipClose> archive(
        problem.isEmpty() ? zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &error) : nullptr);
    for (const ImportPicture &picture : pictures) {
        const QString why = !archive ? (problem.isEmpty() ? QStringLiteral("アーカイブを開けません") : problem)
                                     : bringIn(folder, archive.get(), picture, write);
        if (!why.isEmpty())
            left << ImportProblem{where(picture), why};
    }
    return left;
}

} // namespace quilmo
