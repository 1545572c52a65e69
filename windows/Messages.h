// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every message box of the program is built here: failures the user can act
// on (what failed, why, that the file is untouched, what to do next) and the
// few questions and notices of the windows. Texts from files and users are
// shown as plain text, never as markup.
#include "store/exchange/Export.h"
#include "store/diary/DraftFile.h"
#include "store/diary/Result.h"

#include <QString>
#include <functional>

class QWidget;

namespace quilmo {

struct SaveSubject {
    QString what; // "日記", "健康状態", "ユーザー情報"
    std::function<QString(int value)> where; // names the value a character stands in
    std::function<QString(int value)> advice; // extra advice for characters in a value, or empty
};

QString saveFailureText(const Result &result, const SaveSubject &subject);
// Shows the text in a warning box with one OK button.
void showSaveFailure(QWidget *parent, const Result &result, const SaveSubject &subject);

// A file too large to hold: which file, its size, the largest the program
// holds, that it stays as it is and what the user can do. what names the
// kind of file ("日記", "健康状態", "ユーザー情報").
QString tooLargeText(const Result &result, const QString &what);
void showFileTooLarge(QWidget *parent, const Result &result, const QString &what);

// A file a window shows read-only, or not at all, when it opens: too large
// to hold, a link out of the data folder, or a file name that belongs to
// another day. What happened, that the file stays as it is, and what to do.
QString notOpenedText(const Result &result, const QString &what);
void showNotOpened(QWidget *parent, const Result &result, const QString &what);

// The data folder was moved or replaced since the program opened it: nothing
// was written.
QString folderMovedText(const Result &result);

// The file changed on disk since the window opened it: asks whether to
// overwrite that change; true for 上書き. キャンセル is the default.
bool askToOverwriteChanged(QWidget *parent, const QString &path);

// "印刷に失敗しました。"
void showPrintFailure(QWidget *parent);

// The user file is of the older format: "まず最初に日記データの変換をしてください。"
void showConvertFirst(QWidget *parent);

// Another program holds the data folder and took no word from this start:
// that it opens in that program only, and what the user can do.
void showFolderHeldElsewhere(QWidget *parent);

// The chart image could not be written: which file and why.
void showImageSaveFailure(QWidget *parent, const Result &result);

// Asks before a conversion run; true when the user answers Yes.
bool askToStartConversion(QWidget *parent);

// An export or a backup that failed: what failed, why, that no half file was
// left and what the user can do. what names the work ("書き出し", "バックアップ").
// An output refused as one of the diary's own files (DiaryFile) says which
// file it is, that nothing was written, and what to name instead.
QString writeOutFailureText(const Result &result, const QString &what);
void showWriteOutFailure(QWidget *parent, const Result &result, const QString &what);

// Why an output that is one of the diary's own files (DiaryFile) is not
// written, and what to do instead.
QString diaryFileRefusalText(const Result &result);

// An export written, but not whole: a file left out (unreadable) or cut (too
// large). Says so before the summary, the file written, and what to do.
QString exportIncompleteText(const ExportSummary &summary);
void showExportIncomplete(QWidget *parent, const ExportSummary &summary);
// An import that left something out: its report (in the window) names it.
void showImportIncomplete(QWidget *parent);

// The question of a restore for a file that differs from the archive's
// version: which file, both versions' sizes, and the three answers with keys
// of their own, 「バックアップの版で置き換える(&R)」, 「今の版を残す(&K)」 (the
// default) and 「両方残す(&B)」, and 「残りのファイルにも同じようにする(&A)」
// when more follow. Nothing: the restore is stopped (Esc, キャンセル).
struct RestoreQuestion {
    QString name; // the file's name
    QString day; // the day it is of, as a caption; empty for none
    qint64 nowSize = 0;
    qint64 archiveSize = 0;
    int more = 0; // how many more files differ after this one
    bool mayKeepBoth = true;
};
enum class RestoreReply { Replace, Keep, KeepBoth, Stop };
struct RestoreAnswerGiven {
    RestoreReply reply = RestoreReply::Stop;
    bool forAll = false;
};
RestoreAnswerGiven askRestoreAnswer(QWidget *parent, const RestoreQuestion &question);

// A stored text as a table's cell, a list's row or a tip shows it: its first
// characters, and "…" when it is longer. A field of 100,000 characters is not
// laid out whole at each paint and each measure of its column.
inline constexpr qsizetype kShownCellChars = 200;
QString cellText(const QString &text, qsizetype shown = kShownCellChars);

// A draft as the offers and the list of drafts name it: when it was written
// ("2024年6月5日 10:15") and its first line.
QString draftTime(const QDateTime &written);
QString draftFirstLine(const DraftSummary &draft);
// Its first characters, lines joined by "／" ("公園まで歩いた。／夕方から雨…").
QString draftBeginning(const DraftSummary &draft);

// Why drafts of the window cannot be kept (the drafts folder unwritable,
// full, or a file): what failed, that the text is in the window only until
// it is saved, and what to do.
QString draftsNotKeptText(const Result &result);

// A draft file that cannot be read: which file, why, and that it is left as
// it is (it is UTF-8 text, which any editor opens).
QString damagedDraftText(const DraftSummary &draft);

// A draft that could not be put back: why, and that it is left as it is.
void showDraftNotRestored(QWidget *parent, const DraftSummary &draft);

// Asks before a draft is removed; true for 捨てる. キャンセル is the default.
bool askToDiscardDraft(QWidget *parent, const DraftSummary &draft);

// Pictures not added to a day: one line for each, its name and why (not a
// picture of a supported format, with the formats; too large; the system's
// words), and that the originals are as they were.
QString pictureNotAddedLine(const Result &result);
void showPicturesNotAdded(QWidget *parent, const QStringList &lines);
// Asks before a picture goes to the trash; true for ごみ箱へ移す. キャンセル is
// the default.
bool askToRemovePicture(QWidget *parent, const QString &name);
// A picture that could not be moved to the trash: which and why; it stays.
void showPictureNotRemoved(QWidget *parent, const Result &result);

} // namespace quilmo
