#pragma once
// The health record of a day: "<stem>.hlt" in the working directory, eight
// text fields, field 7 spanning every line from the eighth on.
#include "SaveResult.h"

#include <QString>
#include <array>

namespace quilmo {

inline constexpr int kHealthFields = 8;
using HealthRecord = std::array<QString, kHealthFields>;

QString healthFileName(const QString &stem);

// Reads the record of the day named by the key. A missing or unreadable file
// gives eight empty fields; a file that ends early, empty fields past its end.
HealthRecord healthLoad(const QString &key);

// Replaces the day's health file with the eight fields, field 0 first, each
// written as one value followed by CR LF. Characters that cannot be written are
// located by field (the value index) and line.
SaveResult HSave(const HealthRecord &fields, const QString &key);

} // namespace quilmo
