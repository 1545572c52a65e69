// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/diary/Result.h"

#include <cstring>

namespace quilmo {

// Builds Result values for steps that failed and words a file size for messages. Each builder
// starts from a default Result, sets its status and fills only the fields that go with it, so the
// others keep their empty or zero defaults. Nothing is kept between calls.
Result systemFailure(const QString &path, int errorNumber)
{
    Result r;
    r.status = Result::Status::SystemError;
    r.path = path;
    r.errorNumber = errorNumber;
    // A later strerror call may reuse the buffer, so the text is converted into a QString of its
    // own here.
    r.systemText = QString::fromLocal8Bit(strerror(errorNumber));
    return r;
}

Result tooLargeFile(const QString &path, qint64 size, qint64 maxBytes)
{
    Result r;
    r.status = Result::Status::TooLarge;
    r.path = path;
    r.size = size;
    r.limit = maxBytes;
    return r;
}

Result invalidDay(const QString &key)
{
    Result r;
    r.status = Result::Status::InvalidDay;
    r.path = key;
    return r;
}

Result outsideLink(const QString &path)
{
    Result r;
    r.status = Result::Status::OutsideLink;
    r.path = path;
    return r;
}

Result otherDaysName(const QString &path, const QString &owner)
{
    Result r;
    r.status = Result::Status::OtherDaysName;
    r.path = path;
    r.owner = owner;
    return r;
}

Result failure(const QString &what)
{
    Result r;
    r.status = Result::Status::Failed;
    r.systemText = what;
    return r;
}

Result diaryFileRefused(const QString &path, Result::DiaryFileKind kind, const QString &reached)
{
    Result r;
    r.status = Result::Status::DiaryFile;
    r.path = path;
    r.diaryFile = kind;
    r.diaryPath = reached;
    return r;
}

QString sizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 バイト").arg(bytes);
    const char *const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes) / 1024.0;
    int unit = 0;
    // TB is the last unit, so larger sizes only get a larger number. 1610612736 bytes pass through
    // 1572864 KB and 1536 MB to 1.5 GB.
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    // One decimal, none when it is zero: "1.5 GB", "128 MB".
    QString number = QString::number(value, 'f', 1);
    if (number.endsWith(QLatin1String(".0")))
        number.chop(2);
    return number + u' ' + QLatin1String(units[unit]);
}

} // namespace quilmo
