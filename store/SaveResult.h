#pragma once
// The outcome of writing one data file. Storage never shows anything to the
// user; the window that asked for the save turns a failure into a message.
#include <QList>
#include <QString>

namespace quilmo {

// A character that cannot be written, located by the value it stands in (the
// index of the WriteLine call that wrote it, from 0) and the line of that value.
struct BadCharacter {
    char32_t character = 0;
    int value = 0;
    int line = 1;
};

struct SaveResult {
    enum class Status {
        Ok,
        Unmappable,  // the text holds characters CP932 cannot represent; nothing written
        ReadOnly,    // the existing file has no write permission bit; left as it is
        SystemError, // the system refused a step; systemText tells why
        NotReadWhole, // the file could not be read to its end when it was opened; left as it is
    };
    Status status = Status::Ok;
    QString path;          // the file the save was meant to replace
    int errorNumber = 0;   // errno, for SystemError and NotReadWhole
    QString systemText;    // the system's text for errorNumber
    QList<BadCharacter> badCharacters;

    bool ok() const { return status == Status::Ok; }
};

} // namespace quilmo
