// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Members of a zip archive read whole, for the importers of archives (Day
// One's export and its photos).
#include <QByteArray>

#include <optional>
#include <zip.h>

namespace quilmo {

struct ZipClose {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};

// A member of the archive, whole, or nothing when it cannot be read or is
// larger than limit bytes.
std::optional<QByteArray> zipMember(zip_t *archive, zip_uint64_t index, qint64 limit);

} // namespace quilmo
