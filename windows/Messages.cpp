// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/Messages.h"

#include "store/diary/Health.h"

#include <QDateTime>

#include <QCheckBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>

#include <cerrno>
#include <cstring>

namespace quilmo {

// Puts results, drafts and questions into Japanese words and shows them in message boxes that wait
// for an answer. The wording is made by functions that need no window; the showing and asking
// functions pass it to showBox, or build a box of their own where the buttons need other captions.
// No state is kept between calls, and every box shows plain text and carries an object name. A
// save failure is worded by its status, and borrows the paragraphs for too large, moved, unopened
// and refused files from the functions that word those cases elsewhere.
QString saveFailureText(const Result &result, const SaveSubject &subject)
{
    QString text = QStringLiteral("%1を保存できませんでした。\n\n").arg(subject.what);
    switch (result.status) {
    case Result::Status::Ok:
        // Nothing failed, so the opening sentence built above is dropped and the caller gets an
        // empty text.
        return {};
    case Result::Status::Unmappable: {
        text += QStringLiteral("次の文字はこのソフトのファイル（シフトJIS）に書けません。\n");
        // One value can hold several bad characters, but its advice is wanted once. Two bad
        // characters in value 0 and one in value 2 give three lines in the list and two calls of
        // subject.advice. The advice is gathered apart so that it follows the whole list instead
        // of breaking it up.
        QSet<int> advisedValues;
        QString advice;
        for (const BadCharacter &bad : result.badCharacters) {
            // The character is one whole code point; beyond U+FFFF it becomes a surrogate pair in
            // the QString, which a cast to QChar would lose.
            const QString shown = QString::fromUcs4(&bad.character, 1);
            // The code is upper-case hexadecimal padded to at least four digits: 0xE9 is shown as
            // U+00E9, while 0x1F600 keeps its five digits as U+1F600.
            text += QStringLiteral("・「%1」(U+%2) %3 %4行目\n")
                        .arg(shown)
                        .arg(QString::number(uint(bad.character), 16).toUpper().rightJustified(4, u'0'))
                        .arg(subject.where(bad.value))
                        .arg(bad.line);
            // subject.advice may be left unset, but subject.where is called above without a test,
            // so a caller whose save can meet unmappable characters must supply it.
            if (subject.advice && !advisedValues.contains(bad.value)) {
                advisedValues.insert(bad.value);
                const QString extra = subject.advice(bad.value);
                if (!extra.isEmpty())
                    advice += u'\n' + extra;
            }
        }
        text += QStringLiteral("\nファイルは元のまま変更されていません。"
                               "これらの文字を消すか別の文字に置き換えてから、もう一度保存してください。");
        text += advice;
        return text;
    }
    case Result::Status::ReadOnly:
        text += QStringLiteral("ファイル「%1」は読み取り専用です。\n\n"
                               "ファイルは元のまま変更されていません。"
                               "ファイルの書き込みを許可してから、もう一度保存してください。")
                    .arg(result.path);
        return text;
    case Result::Status::NotReadWhole:
        text += QStringLiteral("ファイル「%1」は、開いたときに最後まで読み込めませんでした（%2）。"
                               "読み込めた部分だけで保存すると残りが失われるため、保存しません。\n\n"
                               "ファイルは元のまま変更されていません。"
                               "このウィンドウを閉じ、ファイルが読めることを確かめてから開き直してください。")
                    .arg(result.path, result.systemText);
        return text;
    case Result::Status::TooLarge:
        text += tooLargeText(result, subject.what);
        return text;
    case Result::Status::ChangedOnDisk:
        text += QStringLiteral("ファイル「%1」は、このウィンドウで開いた後に変更されています。\n\n"
                               "ファイルは元のまま変更されていません。")
                    .arg(result.path);
        return text;
    case Result::Status::InvalidDay:
        // For this status result.path is quoted as the date that was refused, not as the name of a
        // file.
        text += QStringLiteral("「%1」は日付として正しくありません。\n\n"
                               "ファイルは作られず、何も変更されていません。")
                    .arg(result.path);
        return text;
    case Result::Status::FolderMoved:
        text += folderMovedText(result);
        return text;
    case Result::Status::OutsideLink:
    case Result::Status::OtherDaysName:
        // notOpenedText switches on the status again. A status added to this pair of cases needs a
        // case there too, or the message ends after its opening sentence.
        text += notOpenedText(result, subject.what);
        return text;
    case Result::Status::Failed:
        // Here the reason in systemText stands alone; SystemError below names the file as well and
        // adds what to check.
        text += QStringLiteral("理由: %1\n\nファイルは元のまま変更されていません。").arg(result.systemText);
        return text;
    case Result::Status::DiaryFile:
        text += diaryFileRefusalText(result);
        return text;
    case Result::Status::SystemError:
        text += QStringLiteral("ファイル: %1\n理由: %2\n\n"
                               "ファイルは元のまま変更されていません。"
                               "ディスクの空きやフォルダーの書き込み権限を確かめてから、もう一度保存してください。")
                    .arg(result.path, result.systemText);
        return text;
    }
    // The switch has no default, so a compiler that checks enum switches can point out a new
    // status without a case. A value that reaches this line gets the opening sentence only.
    return text;
}

namespace {

// A message box whose text is shown as it is: a file name or a title with
// markup in it is never rendered.
int showBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
            QMessageBox::StandardButtons buttons, const char *name,
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(QLatin1String(name));
    // NoButton leaves the choice of the default button to Qt, which is enough for the boxes that
    // have only OK.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // Japanese captions with access keys for the questions' buttons.
    if (QAbstractButton *yes = box.button(QMessageBox::Yes))
        yes->setText(QStringLiteral("はい(&Y)"));
    // button() returns null for a button the box was not given, so a box with only OK passes both
    // tests untouched.
    if (QAbstractButton *no = box.button(QMessageBox::No))
        no->setText(QStringLiteral("いいえ(&N)"));
    // exec() runs its own event loop until the box is closed. With standard buttons it returns the
    // StandardButton value, which askToStartConversion compares with Yes.
    return box.exec();
}

} // namespace

void showSaveFailure(QWidget *parent, const Result &result, const SaveSubject &subject)
{
    showBox(parent, QMessageBox::Warning, QStringLiteral("保存の失敗"), saveFailureText(result, subject),
            QMessageBox::Ok, "saveFailure");
}

QString tooLargeText(const Result &result, const QString &what)
{
    // All four values go into one arg() call, which fills the places in a single pass. With
    // chained calls, a path that contains "%3" would have the size written into it. The status
    // must come with result.size and result.limit filled, since both are quoted.
    return QStringLiteral("%1のファイル「%2」は %3 あり、このソフトで扱える大きさ（%4 まで）を超えています。"
                          "始めの部分だけを読み取り専用で表示し、保存はしません。\n\n"
                          "ファイルは元のまま変更されていません。"
                          "ほかのプログラムで内容を分けて小さくするか、ファイルを別のフォルダーへ移してください。")
        .arg(what, result.path, sizeText(result.size), sizeText(result.limit));
}

void showFileTooLarge(QWidget *parent, const Result &result, const QString &what)
{
    showBox(parent, QMessageBox::Warning, QStringLiteral("大きすぎるファイル"), tooLargeText(result, what),
            QMessageBox::Ok, "fileTooLarge");
}

QString notOpenedText(const Result &result, const QString &what)
{
    // Only the three statuses that keep a file from being opened normally have words here. The
    // others give an empty text, so showNotOpened should be called with one of these three.
    switch (result.status) {
    case Result::Status::TooLarge:
        return tooLargeText(result, what);
    case Result::Status::OutsideLink:
        return QStringLiteral("%1のファイル「%2」は、日記のフォルダーの外にあるファイルを指すリンクです。"
                              "フォルダーの外のファイルは読むことも書くこともしないため、開いていません。\n\n"
                              "リンクもその先のファイルも元のままです。そのファイルを日記として使うには、"
                              "リンクの代わりにファイルそのものを日記のフォルダーに置いてください。")
            .arg(what, result.path);
    case Result::Status::OtherDaysName:
        // result.owner is the date the file really belongs to. It fills every %2, so the reader is
        // told both whose file this is and which date to open instead.
        return QStringLiteral("この日のファイル名「%1」は、%2 のファイルと同じ名前です。"
                              "年が4桁でない日付では、別の日付とファイル名が重なることがあり、"
                              "このファイルは %2 のものです。この日には表示せず、保存もしません。\n\n"
                              "ファイルは元のまま変更されていません。%2 の%3は、その日付で開いてください。")
            .arg(result.path, result.owner, what);
    default:
        return {};
    }
}

void showNotOpened(QWidget *parent, const Result &result, const QString &what)
{
    // A file that is too large gets its own title and object name, though its wording would be the
    // same through notOpenedText.
    if (result.status == Result::Status::TooLarge) {
        showFileTooLarge(parent, result, what);
        return;
    }
    showBox(parent, QMessageBox::Warning, QStringLiteral("開けないファイル"), notOpenedText(result, what),
            QMessageBox::Ok, "fileNotOpened");
}

QString folderMovedText(const Result &result)
{
    // The path is that of the diary folder. The advice is to copy the window's contents first,
    // because restarting the program closes the window that holds them.
    return QStringLiteral("日記のフォルダー「%1」は、このプログラムが開いた後に移動したか、"
                          "別のフォルダーに置き換えられました。\n\n"
                          "どのファイルにも書き込んでいません。このウィンドウの内容をコピーしておき、"
                          "日記のフォルダーでプログラムを起動し直してから、もう一度保存してください。")
        .arg(result.path);
}

bool askToOverwriteChanged(QWidget *parent, const QString &path)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("上書きの確認"),
                    QStringLiteral("ファイル「%1」は、このウィンドウで開いた後に変更されています。"
                                   "上書きすると、その変更は失われます。上書きしますか？")
                        .arg(path),
                    QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    box.setObjectName("overwriteChanged");
    // This button has a caption of its own and no StandardButton value, so the answer is read from
    // clickedButton() below and not from what exec() returns.
    QPushButton *overwrite = box.addButton(QStringLiteral("上書き(&O)"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    cancel->setText(QStringLiteral("キャンセル"));
    // Enter and Esc both lead to cancelling, so the changes made on disk are lost only when the
    // overwrite button is chosen on purpose.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == overwrite;
}

void showPrintFailure(QWidget *parent)
{
    showBox(parent, QMessageBox::Warning, QStringLiteral("失敗"), QStringLiteral("印刷に失敗しました。"),
            QMessageBox::Ok, "printFailure");
}

void showConvertFirst(QWidget *parent)
{
    showBox(parent, QMessageBox::Warning, QStringLiteral("データ変換"),
            QStringLiteral("まず最初に日記データの変換をしてください。"), QMessageBox::Ok, "convertFirst");
}

void showFolderHeldElsewhere(QWidget *parent)
{
    showBox(parent, QMessageBox::Warning, QStringLiteral("Quilmo Ver8"),
            QStringLiteral("このフォルダーの日記は、先に起動した別の Quilmo Ver8 が開いていますが、"
                           "そのプログラムから応答がありません。\n\n"
                           "二つのプログラムが同じ日記を書き換えないよう、ここでは開きません。"
                           "先に起動したプログラムを使うか、それを終了してから、もう一度起動してください。"),
            QMessageBox::Ok, "folderHeldElsewhere");
}

void showImageSaveFailure(QWidget *parent, const Result &result)
{
    showBox(parent, QMessageBox::Warning, QStringLiteral("保存の失敗"),
            QStringLiteral("画像を保存できませんでした。\n\nファイル: %1\n理由: %2\n\n"
                           "保存する場所と名前を確かめてから、もう一度保存してください。")
                .arg(result.path, result.systemText),
            QMessageBox::Ok, "imageSaveFailure");
}

bool askToStartConversion(QWidget *parent)
{
    const QString question =
        QStringLiteral("これは、「Quilmo Ver6」以降で作成された日記データをこのソフト用に変換するものです。\r\n"
                       "誤った使い方をすると、日記データの消失に繋がります。変換を\r\n"
                       "行う前に、一応バックアップをとってから変換を行って下さい。.."
                       "文章内にダブルクォーテーションを使用している場合、文章は正常に変換されません\r\n"
                       "変換を開始してよろしいですか？");
    // はい is the default here. Esc counts as いいえ, the one button with the No role, so closing the
    // box does not start the conversion.
    return showBox(parent, QMessageBox::Information, QStringLiteral("変換の前に"), question,
                   QMessageBox::Yes | QMessageBox::No, "confirmConversion", QMessageBox::Yes)
        == QMessageBox::Yes;
}

QString diaryFileRefusalText(const Result &result)
{
    using Kind = Result::DiaryFileKind;
    // Each kind becomes a noun phrase that fits into the sentence built below. None has no phrase
    // of its own and falls through to the general one after the switch.
    const auto kindText = [](Kind kind) {
        switch (kind) {
        case Kind::Folder:
            return QStringLiteral("日記のフォルダーそのもの");
        case Kind::Journal:
            return QStringLiteral("日記のファイル");
        case Kind::Health:
            return QStringLiteral("健康状態のファイル");
        case Kind::UserFile:
            return QStringLiteral("ユーザー情報のファイル");
        case Kind::ConflictCopy:
            return QStringLiteral("同期ソフトが残した日記の別の版（競合コピー）");
        case Kind::BackupArchive:
            return QStringLiteral("日記のバックアップ");
        case Kind::HalfWritten:
            return QStringLiteral("日記を保存中か書き出し中のファイル");
        case Kind::None:
            break;
        }
        return QStringLiteral("日記のファイル");
    };
    // Named as given, and where its links lead when that is elsewhere.
    QString text = result.diaryPath.isEmpty() || result.diaryPath == result.path
        ? QStringLiteral("書き出し先「%1」は%2です。").arg(result.path, kindText(result.diaryFile))
        : QStringLiteral("書き出し先「%1」がつながる「%2」は%3です。")
              .arg(result.path, result.diaryPath, kindText(result.diaryFile));
    // A folder is not replaced by an export, so the warning about losing the diary would be wrong
    // for it. The reader is asked for a file name instead, in a new paragraph.
    if (result.diaryFile == Kind::Folder)
        return text
            + QStringLiteral(
                   "\n\n何も書き出していません。"
                   "フォルダーではなく、書き出すファイルの名前（たとえば「日記-2024.pdf」）を指定してください。");
    // This continues the paragraph begun in text, so the consequence directly follows the sentence
    // that says what the target is.
    return text
        + QStringLiteral("書き出すとそのファイルが置き換わり、日記が失われます。\n\n"
                         "何も書き出していません。日記のファイルは元のままです。"
                         "日記のファイルの名前ではない別の名前（たとえば「日記-2024.pdf」）を付けて、"
                         "もう一度書き出してください。");
}

QString exportIncompleteText(const ExportSummary &summary)
{
    QString text = QStringLiteral("書き出しましたが、日記の一部が欠けています。\n\n") + exportSummaryText(summary)
        + QStringLiteral("\nファイル: ") + summary.output;
    // The two lists are tested separately because their remedies differ: an unreadable file may be
    // read on another try, but one that is too large has to be split first. When both lists hold
    // files, both paragraphs appear, in this order.
    if (!summary.unreadableFiles.isEmpty())
        text += QStringLiteral("\n\n読めなかったファイルは、読めることを確かめてから、もう一度書き出してください。");
    if (!summary.tooLargeFiles.isEmpty())
        text += QStringLiteral("\n\n大きすぎるファイルは、このソフトでは始めの部分しか扱えません。"
                               "ほかのプログラムで内容を分けて小さくしてください。");
    return text;
}

void showExportIncomplete(QWidget *parent, const ExportSummary &summary)
{
    showBox(parent, QMessageBox::Warning, QStringLiteral("書き出しの注意"), exportIncompleteText(summary),
            QMessageBox::Ok, "exportIncomplete");
}

void showImportIncomplete(QWidget *parent)
{
    // The text is fixed and gives no details; it sends the reader to the report in the import
    // window, so that report has to be filled by the time this box is shown.
    showBox(parent, QMessageBox::Warning, QStringLiteral("取り込みの注意"),
            QStringLiteral("取り込まずに残したものがあります。日記のある日を上書きしたものはありません。\n\n"
                           "何を残したかは、取り込みのウィンドウの報告にすべて書いてあります。"),
            QMessageBox::Ok, "importIncomplete");
}

QString writeOutFailureText(const Result &result, const QString &what)
{
    QString text = QStringLiteral("%1ができませんでした。\n\n").arg(what);
    // The refusal already says that nothing was written and what to do next, so it returns before
    // the closing sentence about half-written files.
    if (result.status == Result::Status::DiaryFile)
        return text + diaryFileRefusalText(result);
    if (result.status == Result::Status::SystemError) {
        text += QStringLiteral("ファイル: %1\n理由: %2\n\n").arg(result.path, result.systemText);
        // errorNumber holds an errno value. Those with the same remedy share a case: no room or no
        // quota left, no permission or a read-only file system, and a folder that is missing or is
        // not a folder.
        switch (result.errorNumber) {
        case ENOSPC:
        case EDQUOT:
            text += QStringLiteral("ディスクの空きが足りません。空きを作るか、別の場所を選んでください。");
            break;
        case EACCES:
        case EPERM:
        case EROFS:
            text += QStringLiteral("この場所には書き込めません。書き込める別のフォルダーを選んでください。");
            break;
        case ENOENT:
        case ENOTDIR:
            text += QStringLiteral("フォルダーが見つかりません。フォルダーがあることを確かめてください。");
            break;
        default:
            text += QStringLiteral("ディスクやフォルダーの状態を確かめてから、もう一度試してください。");
        }
    } else {
        // Other statuses are told by systemText alone, without a path or advice suited to an error
        // number.
        text += QStringLiteral("理由: %1\n\nもう一度試してください。").arg(result.systemText);
    }
    // Nothing here checks this promise. Whoever returns the result must already have removed the
    // partial file and left the earlier one alone.
    text += QStringLiteral("\n途中まで書いたファイルは残していません。前からあったファイルは元のままです。");
    return text;
}

void showWriteOutFailure(QWidget *parent, const Result &result, const QString &what)
{
    showBox(parent, QMessageBox::Warning, QStringLiteral("%1の失敗").arg(what), writeOutFailureText(result, what),
            QMessageBox::Ok, "writeOutFailure");
}

RestoreAnswerGiven askRestoreAnswer(QWidget *parent, const RestoreQuestion &question)
{
    // The day is optional: with an empty day the brackets disappear as well, and the name is
    // followed directly by the rest of the sentence. The name may hold percent signs, as all the
    // values are put in by one arg() call.
    QString text =
        QStringLiteral("「%1」%2は、日記のフォルダーにある今の版とバックアップの版で中身が違います。\n\n"
                       "今の版: %3\nバックアップの版: %4\n\nどちらを残しますか？")
            .arg(question.name, question.day.isEmpty() ? QString() : QStringLiteral("（%1）").arg(question.day),
                 sizeText(question.nowSize), sizeText(question.archiveSize));
    if (!question.mayKeepBoth)
        text += QStringLiteral("\n（このファイルは日記や健康状態のファイルではないため、両方は残せません）");
    QMessageBox box(QMessageBox::Question, QStringLiteral("バックアップから戻す"), text, QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    box.setObjectName("restoreQuestion");
    QPushButton *replace = box.addButton(QStringLiteral("バックアップの版で置き換える(&R)"), QMessageBox::AcceptRole);
    replace->setObjectName("Replace");
    QPushButton *keep = box.addButton(QStringLiteral("今の版を残す(&K)"), QMessageBox::RejectRole);
    keep->setObjectName("Keep");
    QPushButton *both = box.addButton(QStringLiteral("両方残す(&B)"), QMessageBox::AcceptRole);
    both->setObjectName("KeepBoth");
    // The third button stays visible but disabled when both versions cannot be kept, and the line
    // added to the text above says why.
    both->setEnabled(question.mayKeepBoth);
    if (QAbstractButton *cancel = box.button(QMessageBox::Cancel)) {
        cancel->setText(QStringLiteral("戻すのをやめる"));
        cancel->setObjectName("StopRestore");
    }
    // Enter keeps the present version, which changes nothing in the folder, while Esc stops the
    // restore instead of answering for this one file.
    box.setDefaultButton(keep);
    box.setEscapeButton(box.button(QMessageBox::Cancel));
    // The box offers to repeat the answer only when more files are waiting. For the last one there
    // is no check box, so checkBox() is null below and forAll is false.
    if (question.more > 0) {
        auto *all = new QCheckBox(QStringLiteral("残りの %1 個のファイルにも同じようにする(&A)").arg(question.more));
        all->setObjectName("ForAll");
        box.setCheckBox(all);
    }
    box.exec();
    RestoreAnswerGiven given;
    given.forAll = box.checkBox() && box.checkBox()->isChecked();
    // Cancel matches none of the three buttons, so reply then keeps the value that
    // RestoreAnswerGiven starts with. That starting value has to mean stopping. forAll is set from
    // the check box whatever button was clicked.
    if (box.clickedButton() == replace)
        given.reply = RestoreReply::Replace;
    else if (box.clickedButton() == keep)
        given.reply = RestoreReply::Keep;
    else if (box.clickedButton() == both)
        given.reply = RestoreReply::KeepBoth;
    return given;
}

QString draftTime(const QDateTime &written)
{
    // The time is converted before its date is taken, since the day itself may change: 20:00 UTC
    // on 4 March is 05:00 on 5 March in Japan. Month and day are not padded, but the hour and
    // minute are, giving 2024年3月5日 05:00.
    const QDateTime local = written.toLocalTime();
    return QStringLiteral("%1年%2月%3日 %4")
        .arg(local.date().year())
        .arg(local.date().month())
        .arg(local.date().day())
        .arg(local.time().toString(QStringLiteral("HH:mm")));
}

namespace {

// What a draft holds, as one text: a journal's text, or a health record's
// filled fields by their captions.
QString draftText(const DraftSummary &draft)
{
    QString text;
    if (draft.name.kind == DraftKind::Journal) {
        // value(0) gives an empty string when the draft has no beginnings, where indexing would go
        // out of range.
        text = draft.beginnings.value(0);
    } else {
        // The fields that hold something, by their captions.
        QStringList filled;
        // The index ties a field to its caption, so empty fields are skipped without shifting the
        // rest. Both limits are needed: a draft may hold fewer beginnings than there are captions,
        // and any beyond kHealthFields would have no caption.
        for (int i = 0; i < draft.beginnings.size() && i < kHealthFields; ++i) {
            if (!draft.beginnings[i].trimmed().isEmpty())
                filled << QString::fromUtf16(kHealthCaptions[i]) + u' ' + draft.beginnings[i];
        }
        text = filled.join(QStringLiteral("　"));
    }
    return text;
}

QString shortened(const QString &text, qsizetype shown)
{
    // Trimming comes before measuring, so blanks at the ends do not use up the room, and a text of
    // blanks alone is called empty instead of being shown as a blank entry.
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("（空の本文）") : cellText(trimmed, shown);
}

} // namespace

QString draftFirstLine(const DraftSummary &draft)
{
    // A damaged draft is answered before its contents are touched, as they cannot be relied on.
    // damagedDraftText gives the reason.
    if (draft.damaged())
        return QStringLiteral("（読めない下書き）");
    // This is strictly the first line. A journal that begins with an empty line is shown as having
    // no text even if more follows; draftBeginning skips such lines.
    return shortened(draftText(draft).section(u'\n', 0, 0), 40);
}

QString cellText(const QString &text, qsizetype shown)
{
    // Lengths are counted in UTF-16 units, and the ellipsis comes on top of them: with shown at
    // 40, a text of 41 units becomes 40 units and "…". When unit 40 is the first half of a pair,
    // only 39 are kept. A text longer than shown needs shown to be at least 1, because the unit
    // before the cut is looked at.
    if (text.size() <= shown)
        return text;
    // Not between the two halves of a surrogate pair.
    const qsizetype cut = text.at(shown - 1).isHighSurrogate() ? shown - 1 : shown;
    return text.left(cut) + u'…';
}

QString draftBeginning(const DraftSummary &draft)
{
    if (draft.damaged())
        return QStringLiteral("（読めない下書き）");
    QStringList lines = draftText(draft).split(u'\n');
    for (QString &line : lines)
        line = line.trimmed();
    // The lines are trimmed first, so that lines holding only blanks are removed here too. "朝", a
    // line of spaces and " 散歩" come out as 朝／散歩.
    lines.removeAll(QString());
    return shortened(lines.join(QStringLiteral("／")), 80);
}

QString draftsNotKeptText(const Result &result)
{
    // The wording keeps two things apart: drafts cannot be written, but ordinary saving still
    // works. The path and the reason both concern the place for drafts.
    return QStringLiteral("下書きを残せません。保存するまで、入力した文章はこのウィンドウの中にだけあります。\n"
                          "場所: %1\n理由: %2\n"
                          "フォルダーの書き込み権限とディスクの空きを確かめてください。保存はいつもどおりできます。")
        .arg(result.path, result.systemText);
}

QString damagedDraftText(const DraftSummary &draft)
{
    QString why;
    switch (draft.damage) {
    case DraftDamage::None:
        // An undamaged draft gives an empty text, so showDraftNotRestored is meant for damaged
        // drafts only.
        return {};
    case DraftDamage::Unreadable:
        // strerror gives bytes in the encoding of the locale, hence fromLocal8Bit. errorNumber is
        // used for this kind of damage alone.
        why = QStringLiteral("読み込めません（%1）").arg(QString::fromLocal8Bit(strerror(draft.errorNumber)));
        break;
    case DraftDamage::NotADraft:
        why = QStringLiteral("下書きの形をしていません");
        break;
    case DraftDamage::NewerVersion:
        why = QStringLiteral("新しい版のプログラムが書いた下書きです");
        break;
    case DraftDamage::BadFrame:
    case DraftDamage::OtherName:
        // A broken frame and a name that does not match are told alike, because the reader can do
        // the same about both: open the file as text.
        why = QStringLiteral("下書きの見出しが壊れています");
        break;
    case DraftDamage::Cut:
        why = QStringLiteral("途中で切れているか、後ろに余分なものがあります");
        break;
    case DraftDamage::NotUtf8:
        why = QStringLiteral("文章が UTF-8 ではありません");
        break;
    case DraftDamage::TooLarge:
        why = QStringLiteral("大きすぎて読み込めません（%1）").arg(sizeText(draft.size));
        break;
    }
    return QStringLiteral("読めない下書き「%1」があります（%2）。ファイルはそのままにしてあります。"
                          "テキストエディターで開けば、中の文章を読めることがあります。")
        .arg(draft.path, why);
}

void showDraftNotRestored(QWidget *parent, const DraftSummary &draft)
{
    showBox(parent, QMessageBox::Warning, QStringLiteral("下書きを戻せません"), damagedDraftText(draft),
            QMessageBox::Ok, "draftNotRestored");
}

bool askToDiscardDraft(QWidget *parent, const DraftSummary &draft)
{
    // The question names the draft by its time and first line, so that one of several drafts can
    // be recognised. For a damaged draft the first line is a fixed phrase, and the time is still
    // shown.
    QMessageBox box(QMessageBox::Question, QStringLiteral("下書きを捨てる"),
                    QStringLiteral("%1 の下書き「%2」を捨てますか？\n\n捨てた下書きは元に戻せません。")
                        .arg(draftTime(draft.written), draftFirstLine(draft)),
                    QMessageBox::Yes | QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    box.setObjectName("discardDraft");
    box.button(QMessageBox::Yes)->setText(QStringLiteral("捨てる(&D)"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("キャンセル"));
    // Discarding cannot be undone, so Enter and Esc both cancel, and only a deliberate choice of
    // the other button returns true.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Yes;
}

QString pictureNotAddedLine(const Result &result)
{
    // The folder is left out to keep each line short, as showPicturesNotAdded may list many
    // pictures in one box.
    const QString name = QFileInfo(result.path).fileName();
    switch (result.status) {
    case Result::Status::TooLarge:
        return QStringLiteral("%1: 大きすぎます（%2。写真は %3 まで）")
            .arg(name, sizeText(result.size), sizeText(result.limit));
    case Result::Status::Failed:
        // Here systemText is the whole line. The name is not put in front as in the other cases,
        // so the text has to say by itself which picture it means.
        return result.systemText;
    default:
        return QStringLiteral("%1: コピーできませんでした（%2）").arg(name, result.systemText);
    }
}

void showPicturesNotAdded(QWidget *parent, const QStringList &lines)
{
    // One box tells of all the refused pictures, one to a line, so that adding many at once does
    // not bring up a box for each. The lines are those made by pictureNotAddedLine.
    QMessageBox box(
        QMessageBox::Warning, QStringLiteral("写真"),
        QStringLiteral("次の写真は加えませんでした。元のファイルはそのままです。\n\n%1").arg(lines.join(u'\n')),
        QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setObjectName("picturesNotAdded");
    box.exec();
}

bool askToRemovePicture(QWidget *parent, const QString &name)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("写真を削除"),
                    QStringLiteral("写真「%1」をごみ箱へ移しますか？\n\nごみ箱から元に戻せます。").arg(name),
                    QMessageBox::Yes | QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    box.setObjectName("removePicture");
    box.button(QMessageBox::Yes)->setText(QStringLiteral("ごみ箱へ移す(&D)"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("キャンセル"));
    // The picture can be brought back from the trash, yet Enter and Esc still cancel, as they do
    // for discarding a draft.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Yes;
}

void showPictureNotRemoved(QWidget *parent, const Result &result)
{
    // systemText follows as a paragraph of its own, and the name is shown without its folder, as
    // in the question that came before.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("写真を削除"),
                    QStringLiteral("写真「%1」をごみ箱へ移せませんでした。写真はそのままです。\n\n%2")
                        .arg(QFileInfo(result.path).fileName(), result.systemText),
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setObjectName("pictureNotRemoved");
    box.exec();
}

} // namespace quilmo
