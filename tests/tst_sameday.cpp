// SPDX-License-Identifier: GPL-3.0-or-later
// The same day across the years: which years a day is found in over a folder
// of fifty years (leap days, days with only a health record, an unreadable
// file), what a row shows, and the window that follows the selected date and
// opens a day.
#include "PictureSupport.h"
#include "UiSupport.h"
#include "windows/FDocument.h"
#include "windows/FHealth.h"
#include "windows/SameDayWindow.h"

#include "store/pictures/Pictures.h"
#include "store/search/SameDay.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTest>

using namespace quilmo;
using namespace testsupport;

class TestSameDay : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { delete m; }
    void entriesOverFiftyYears();
    void leapDay();
    void windowFollowsAndOpens();
    void yearsShowTheirPictures();
    void farYearsAreNotWalked();

private:
    MainFixture *m = nullptr;
};

void TestSameDay::init()
{
    m = new MainFixture;
    // Fifty years, 1975 to 2024: a journal on 5 June of every year but
    // those divisible by 10, a health record alone in 1980 and 1990, none in
    // 2000 and 2010, and in 2020 a folder where the journal should be.
    for (int year = 1975; year <= 2024; ++year) {
        const QString stem = QStringLiteral("%1%2d%3").arg(year).arg(6).arg(5);
        if (year % 10 != 0)
            writeBytes(stem + ".dia",
                       "Title " + QByteArray::number(year) + "\r\nfirst\r\n\r\nsecond\r\nthird\r\nfourth\r\n");
        else if (year == 1980 || year == 1990)
            writeBytes(stem + ".hlt", "\r\n62.5\r\n\r\n36.4\r\n");
        else if (year == 2020)
            makeFolder(stem + ".dia");
    }
    // 29 February in the leap years of the span, and 28 February in 2023.
    for (int year : {1976, 2000, 2024})
        writeBytes(QStringLiteral("%1%2d%3.dia").arg(year).arg(2).arg(29), "Leap " + QByteArray::number(year) + "\r\n");
    writeBytes("20232d28.dia", "Not leap\r\n");
}

void TestSameDay::entriesOverFiftyYears()
{
    const YearSpan span = yearsWithFiles(quilmo::DataFolder(m->dir.path()));
    QCOMPARE(span.first, 1975);
    QCOMPARE(span.last, 2024);
    const QList<SameDayEntry> entries = sameDayEntries(quilmo::DataFolder(m->dir.path()), 6, 5, span);
    // 45 journals, two health records, the unreadable year 2020.
    QCOMPARE(entries.size(), 48);
    QCOMPARE(entries.first().year, 2024);
    QCOMPARE(entries.last().year, 1975);
    QCOMPARE(entries.first().title, QStringLiteral("Title 2024"));
    QCOMPARE(entries.first().lines, (QStringList{"first", "second", "third"}));
    auto of = [&](int year) {
        for (const SameDayEntry &e : entries)
            if (e.year == year)
                return e;
        return SameDayEntry{};
    };
    QVERIFY(of(2020).unreadable && of(2020).journal);
    QCOMPARE(of(2010).year, 0);
    const SameDayEntry healthOnly = of(1990);
    QVERIFY(!healthOnly.journal && healthOnly.health);
    QCOMPARE(healthOnly.healthSummary, QStringLiteral("体重(kg) 62.5　体温(゜C) 36.4"));
    // What a row shows: date, weekday, era year, title, first lines.
    QCOMPARE(SameDayWindow::rowText(of(1998), 6, 5),
             QStringLiteral("1998年6月5日(金)　平成10年　Title 1998\n　first\n　second\n　third"));
    QCOMPARE(SameDayWindow::rowText(healthOnly, 6, 5),
             QStringLiteral("1990年6月5日(火)　平成2年\n　健康状態: 体重(kg) 62.5　体温(゜C) 36.4"));
    QVERIFY(SameDayWindow::rowText(of(2020), 6, 5).endsWith(QStringLiteral("（この日のファイルを読めませんでした）")));
}

void TestSameDay::leapDay()
{
    const QList<SameDayEntry> entries =
        sameDayEntries(quilmo::DataFolder(m->dir.path()), 2, 29, yearsWithFiles(quilmo::DataFolder(m->dir.path())));
    QList<int> years;
    for (const SameDayEntry &e : entries)
        years << e.year;
    QCOMPARE(years, (QList<int>{2024, 2000, 1976}));
}

void TestSameDay::windowFollowsAndOpens()
{
    m->openDay("1998", 6, 5);
    QVERIFY(control<QMenu>(&m->window, "mFile")->actions().contains(control<QAction>(&m->window, "mSameDay")));
    QCOMPARE(control<QAction>(&m->window, "mSameDay")->text(), QStringLiteral("同じ日の日記(&O)"));
    control<QAction>(&m->window, "mSameDay")->trigger();
    SameDayWindow *w = m->window.sameDayWindow();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("同じ日の日記"));
    auto *list = w->findChild<QListWidget *>("Entries");
    auto *heading = w->findChild<QLabel *>("Label1");
    QCOMPARE(heading->text(), QStringLiteral("6月5日の日記(&L)"));
    QCOMPARE(heading->buddy(), list);
    QCOMPARE(list->count(), 48);
    QCOMPARE(w->findChild<QLabel *>("Summary")->text(), QStringLiteral("48年分"));

    // Moving the selected date moves the window.
    control<quilmo::DayListWidget>(m->panel(), "DayList")->setCurrentRow(6);
    QCOMPARE(heading->text(), QStringLiteral("6月6日の日記(&L)"));
    QCOMPARE(list->count(), 0);
    QCOMPARE(w->findChild<QLabel *>("Summary")->text(), QStringLiteral("この日の日記はまだありません"));
    control<quilmo::DayListWidget>(m->panel(), "DayList")->setCurrentRow(5);
    QCOMPARE(list->count(), 48);

    // Enter on a row opens that day's journal, as a search result does.
    list->setCurrentRow(1); // 2023
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(m->panel()->yearCaption(), QStringLiteral("2023"));
    QCOMPARE(m->panel()->dayIndex(), 5);
    QVERIFY(!m->children<fDocument>().isEmpty());
    QCOMPARE(m->children<fDocument>().last()->caption(), QStringLiteral("2023/6/5-Title 2023"));
    // A health record alone opens the health window.
    const int before = int(m->children<fHealth>().size());
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->text().startsWith(QStringLiteral("1990年"))) {
            list->setCurrentRow(row);
            QTest::keyClick(list, Qt::Key_Return);
        }
    }
    QCOMPARE(m->children<fHealth>().size(), before + 1);
    // Opening it again brings the one window to the front.
    control<QAction>(&m->window, "mSameDay")->trigger();
    QCOMPARE(m->children<SameDayWindow>().size(), 1);
}

// A year whose day has pictures shows their thumbnails in its row and says
// how many; the others show none.
void TestSameDay::yearsShowTheirPictures()
{
    for (const char *name : {"a.png", "b.png"})
        QVERIFY(addPictureData(diary(), {2023, 6, 5}, QLatin1String(name), encoded(quarters(), "png")).ok());
    QVERIFY(addPictureData(diary(), {1999, 6, 5}, "c.png", encoded(quarters(), "png")).ok());
    // A day's picture that cannot be shown is counted, not drawn.
    QVERIFY(addPictureData(diary(), {1998, 6, 5}, "bad.png", pngBomb()).ok());
    m->openDay("1998", 6, 5);
    m->window.showSameDay();
    SameDayWindow *w = m->window.sameDayWindow();
    QTRY_VERIFY(w->thumbnailsDone());
    auto *list = w->findChild<QListWidget *>("Entries");
    QMap<int, QString> told;
    QList<int> drawn;
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem *item = list->item(row);
        const int year = item->text().left(4).toInt();
        if (!item->data(Qt::AccessibleDescriptionRole).toString().isEmpty())
            told.insert(year, item->data(Qt::AccessibleDescriptionRole).toString());
        if (!item->icon().isNull())
            drawn << year;
    }
    QCOMPARE(told, (QMap<int, QString>{{1998, u"写真 1枚"_qs}, {1999, u"写真 1枚"_qs}, {2023, u"写真 2枚"_qs}}));
    QCOMPARE(drawn, (QList<int>{2023, 1999}));
}

// The calendar goes from year 1 to 9999: the window then looks in the years
// that have files and in those the user went to, not in every year between
// (ten thousand years of look-ups at each move of the selected date froze
// the calendar). A day written in a year it went to is found.
void TestSameDay::farYearsAreNotWalked()
{
    m->openDay("1998", 6, 5);
    control<QAction>(&m->window, "mSameDay")->trigger();
    SameDayWindow *w = m->window.sameDayWindow();
    auto *list = w->findChild<QListWidget *>("Entries");
    m->openDay("9999", 6, 5);
    m->openDay("1", 6, 5);
    writeBytes("99996d5.dia", "Far\r\n");
    writeBytes("30006d5.dia", "Between\r\n"); // a year the window neither listed nor went to
    m->openDay("1998", 6, 6);
    m->openDay("1998", 6, 5);
    QCOMPARE(list->count(), 49);
    QVERIFY(list->item(0)->text().startsWith(QStringLiteral("9999年6月5日")));
    QVERIFY(list->item(0)->text().contains(QStringLiteral("Far")));
    for (int row = 0; row < list->count(); ++row)
        QVERIFY2(!list->item(row)->text().startsWith(QStringLiteral("3000年")), qPrintable(list->item(row)->text()));
    // The entries of given years are those of the span of the same years.
    const QList<int> years{1975, 1990, 1998, 2020, 9999};
    QCOMPARE(sameDayEntries(quilmo::DataFolder(m->dir.path()), 6, 5, years).size(), 5);
    QCOMPARE(sameDayEntries(quilmo::DataFolder(m->dir.path()), 6, 5, years).first().year, 9999);
}

QTEST_MAIN(TestSameDay)
#include "tst_sameday.moc"
