// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user file "User.usr": the header line, then seven profile fields, field 6
// spanning every line from the eighth on.
#include "store/diary/DataFolder.h"
#include "store/diary/Result.h"
#include "store/diary/StoredFile.h"

#include <QString>
#include <array>

namespace quilmo {

inline constexpr char kUserFileName[] = "User.usr";
inline constexpr char kUserHeader[] = "Diary UserData For Ver8";
inline constexpr int kUserFields = 7;
using UserProfile = std::array<QString, kUserFields>;

struct UserFileContent {
    enum class Kind {
        NoProfile, // missing, unreadable, empty, or its first line is empty
        Older, // a first line that is not the header: version 6 data
        Current, // the first line is exactly the header
    };
    Kind kind = Kind::NoProfile;
    UserProfile fields; // filled for Current only
};

// Reads the user file of the data folder.
// stored, when given, receives the file as it was read, for writeUserFile.
UserFileContent readUserFile(const DataFolder &folder, StoredFile *stored = nullptr);

// The name on the second line whatever the first line holds; empty text when
// the file cannot be opened or has fewer than two lines.
QString readUserName(const DataFolder &folder);

// Replaces the user file with the header and the seven fields. Characters that
// cannot be written are located by value: value 0 is the header, value i + 1
// is field i. With the file as it was read, unchanged lines keep their bytes
// and a file not read whole is not replaced.
// A failure names the file by its name in the folder.
Result writeUserFile(const UserProfile &fields, const DataFolder &folder, StoredFile *stored = nullptr,
                     bool overwrite = false);

} // namespace quilmo
