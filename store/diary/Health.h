// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The health record of a day: "<stem>.hlt" in the data folder, eight
// text fields, field 7 spanning every line from the eighth on.
#include "store/diary/DataFolder.h"
#include "store/diary/Result.h"
#include "store/diary/StoredFile.h"

#include <QString>
#include <array>

namespace quilmo {

inline constexpr int kHealthFields = 8;
using HealthRecord = std::array<QString, kHealthFields>;

// The captions of the eight fields, field 0 first, as the health window shows them.
inline constexpr const char16_t *kHealthCaptions[kHealthFields] = {
    u"身長(cm)", u"体重(kg)", u"睡眠時間(h)", u"体温(゜C)", u"血圧(上)", u"血圧(下)", u"心拍数", u"今日の体調、その他",
};

QString healthFileName(const QString &stem);

// Reads the record of the day from its file in the folder. A missing or unreadable file
// gives eight empty fields; a file that ends early, empty fields past its end.
// stored, when given, receives the file as it was read, for HSave.
HealthRecord healthLoad(const DataFolder &folder, const Day &day, StoredFile *stored = nullptr);

// Replaces the day's health file with the eight fields, field 0 first, each
// written as one value followed by CR LF. Characters that cannot be written are
// located by field (the value index) and line. With the file as it was read,
// unchanged lines keep their bytes and a file not read whole is not replaced.
// A file that changed on disk since it was read is left (ChangedOnDisk)
// unless overwrite is set.
Result HSave(const HealthRecord &fields, const DataFolder &folder, const Day &day, StoredFile *stored = nullptr,
             bool overwrite = false);

} // namespace quilmo
