// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/import/ImportPictures.h"

#include "store/exchange/Export.h"

namespace quilmo {

QList<ImportProblem> importPicturesOfTheDay(const DataFolder &folder, const QString &archivePath,
                                            const QList<ImportPicture> &pictures, bool write)
{
    Q_UNUSED(folder);
    Q_UNUSED(archivePath);
    Q_UNUSED(write);
    QList<ImportProblem> left;
    for (const ImportPicture &picture : pictures) {
        const QString where =
            exportDateText(picture.date) + u' ' + (picture.member.isEmpty() ? picture.reference : picture.member);
        left << ImportProblem{where,
                              picture.member.isEmpty()
                                  ? QStringLiteral("写真のファイルがアーカイブにありません")
                                  : QStringLiteral("日の写真はまだ取り込めません（アーカイブに残っています）")};
    }
    return left;
}

} // namespace quilmo
