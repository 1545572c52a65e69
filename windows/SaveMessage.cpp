/*
 * Builds the message for a failed save by the status of the result, and shows it in a modal box.
 * Each failure explains its cause and the next step, starting from a shared opening line that
 * names the subject.
 */
#include "windows/SaveMessage.h"

#include <QMessageBox>
#include <QSet>

namespace quilmo {

QString saveFailureText(const SaveResult &result, const SaveSubject &subject)
{
    QString text = QStringLiteral("%1を保存できませんでした。\n\n").arg(subject.what);
    switch (result.status) {
    case SaveResult::Status::Ok:
        // Drops the opening line already built: a success has an empty text.
        return {};
    case SaveResult::Status::Unmappable: {
        text += QStringLiteral("次の文字はこのソフトのファイル（シフトJIS）に書けません。\n");
        // Advice is asked for once per value, however many bad characters it has: two in value 0
        // and one in value 1 list three lines but call advice twice. It is collected apart, to
        // follow the general instructions.
        QSet<int> advisedValues;
        QString advice;
        for (const BadCharacter &bad : result.badCharacters) {
            const QString shown = QString::fromUcs4(&bad.character, 1);
            // The code point is padded to four hex digits: é gives U+00E9, while a longer one such
            // as U+1F600 stays whole. subject.where must be set, as it is called without the test
            // that advice gets.
            text += QStringLiteral("・「%1」(U+%2) %3 %4行目\n")
                        .arg(shown)
                        .arg(QString::number(uint(bad.character), 16).toUpper().rightJustified(4, u'0'))
                        .arg(subject.where(bad.value))
                        .arg(bad.line);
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
    case SaveResult::Status::ReadOnly:
        text += QStringLiteral("ファイル「%1」は読み取り専用です。\n\n"
                               "ファイルは元のまま変更されていません。"
                               "ファイルの書き込みを許可してから、もう一度保存してください。")
                    .arg(result.path);
        return text;
    case SaveResult::Status::NotReadWhole:
        // Path and reason go in with one arg call, so a "%2" inside the path is not taken for a
        // placeholder.
        text += QStringLiteral("ファイル「%1」は、開いたときに最後まで読み込めませんでした（%2）。"
                               "読み込めた部分だけで保存すると残りが失われるため、保存しません。\n\n"
                               "ファイルは元のまま変更されていません。"
                               "このウィンドウを閉じ、ファイルが読めることを確かめてから開き直してください。")
                    .arg(result.path, result.systemText);
        return text;
    case SaveResult::Status::SystemError:
        text += QStringLiteral("ファイル: %1\n理由: %2\n\n"
                               "ファイルは元のまま変更されていません。"
                               "ディスクの空きやフォルダーの書き込み権限を確かめてから、もう一度保存してください。")
                    .arg(result.path, result.systemText);
        return text;
    }
    return text;
}

void showSaveFailure(QWidget *parent, const SaveResult &result, const SaveSubject &subject)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("保存の失敗"),
                    saveFailureText(result, subject), QMessageBox::Ok, parent);
    box.setObjectName("saveFailure");
    box.exec();
}

} // namespace quilmo
