/*
 * Builds the Result values for the ways an operation can fail. Each function sets the status and
 * the fields that go with it and leaves the others at their defaults.
 */
#include "store/Result.h"

#include <cstring>

namespace quilmo {

Result systemFailure(const QString &path, int errorNumber)
{
    Result r;
    r.status = Result::Status::SystemError;
    r.path = path;
    r.errorNumber = errorNumber;
    // strerror gives its text in the locale's encoding, hence fromLocal8Bit.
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
    // Here path carries the rejected date key, not a file name.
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
    // The caller's own wording goes where systemFailure puts the system's message; path stays
    // unset.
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

} // namespace quilmo
