#pragma once
// Turns a failed save into a message the user can act on: what failed, why,
// that the old file is untouched, and what to do next.
#include "store/SaveResult.h"

#include <QString>
#include <functional>

class QWidget;

namespace quilmo {

struct SaveSubject {
    QString what;                             // "日記", "健康状態", "ユーザー情報"
    std::function<QString(int value)> where;  // names the value a character stands in
    std::function<QString(int value)> advice; // extra advice for characters in a value, or empty
};

QString saveFailureText(const SaveResult &result, const SaveSubject &subject);

// Shows the text in a warning box with one OK button.
void showSaveFailure(QWidget *parent, const SaveResult &result, const SaveSubject &subject);

} // namespace quilmo
