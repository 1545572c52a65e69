// SPDX-License-Identifier: GPL-3.0-or-later
// The template of a new day: its fields filled in on a holiday, an ordinary
// day and across an era's change; the journal window starting with it only
// for a day without a journal, as no change and without a draft; the
// template window keeping it in the settings.
#include "DraftSupport.h"
#include "UiSupport.h"
#include "windows/DraftKeeper.h"
#include "windows/FDocument.h"
#include "windows/TemplateWindow.h"

#include "store/diary/DayTemplate.h"
#include "store/diary/UserSettings.h"

#include <QLabel>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

using namespace quilmo;
using namespace testsupport;

class TestDayTemplate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() { setDayTemplate(QString()); }
    void fields_data();
    void fields();
    void newDayStartsWithTheTemplate_data();
    void newDayStartsWithTheTemplate();
    void editedTemplateIsAChange();
    void windowKeepsTheTemplate();
};

void TestDayTemplate::initTestCase()
{
    static QTemporaryDir config;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
}

void TestDayTemplate::fields_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("filled");
    QTest::newRow("an ordinary day") << 2024 << 6 << 5 << QStringLiteral("2024年6月5日|水|令和6年|");
    QTest::newRow("a holiday") << 2024 << 5 << 3 << QStringLiteral("2024年5月3日|金|令和6年|憲法記念日");
    QTest::newRow("the last day of an era") << 1989 << 1 << 7 << QStringLiteral("1989年1月7日|土|昭和64年|");
    QTest::newRow("the first day of the next") << 1989 << 1 << 8 << QStringLiteral("1989年1月8日|日|平成元年|");
    QTest::newRow("before the eras are counted") << 1850 << 3 << 1 << QStringLiteral("1850年3月1日|金||");
}

void TestDayTemplate::fields()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QTEST(fillDayTemplate(QStringLiteral("{日付}|{曜日}|{和暦}|{祝日}"), {year, month, day}), "filled");
    // Other braces stay as written, and a filled value is not read again.
    QCOMPARE(fillDayTemplate(QStringLiteral("{天気} {{日付}} {日付"), {2024, 6, 5}),
             QStringLiteral("{天気} {2024年6月5日} {日付"));
}

void TestDayTemplate::newDayStartsWithTheTemplate_data()
{
    QTest::addColumn<QByteArray>("journal"); // the day's file, or nothing
    QTest::addColumn<QString>("shown");
    QTest::newRow("a holiday without a journal")
        << QByteArray() << QStringLiteral("2024年5月3日(金) 憲法記念日\n天気:\n");
    QTest::newRow("a day with a journal: its own text") << QByteArray("Rain\r\nwet day\r\n") << "wet day";
    QTest::newRow("a day with an empty journal: empty") << QByteArray("Rain\r\n") << "";
}

void TestDayTemplate::newDayStartsWithTheTemplate()
{
    QFETCH(QByteArray, journal);
    MainFixture m;
    QVERIFY(setDayTemplate(QStringLiteral("{日付}({曜日}) {祝日}\n天気:\n")));
    if (!journal.isEmpty())
        writeBytes("20245d3.dia", journal);
    const QMap<QString, QByteArray> before = folderBytes(m.dir.path());
    m.openDay("2024", 5, 3);
    m.window.openJournal({2024, 5, 3}, QStringLiteral("Rain"));
    fDocument *document = m.children<fDocument>().first();
    QTEST(control<QPlainTextEdit>(document, "Document")->toPlainText(), "shown");
    // The template is where the window starts: no change, no draft, no file.
    QVERIFY(!document->drafts()->unsaved());
    document->keepDraftNow();
    DraftStore::of(diary())->waitUntilDone();
    QVERIFY(draftFiles().isEmpty());
    closeByFrame(document);
    QCOMPARE(folderBytes(m.dir.path()), before);
}

void TestDayTemplate::editedTemplateIsAChange()
{
    MainFixture m;
    QVERIFY(setDayTemplate(QStringLiteral("天気:")));
    m.openDay("2024", 6, 5);
    m.window.openJournal({2024, 6, 5}, QStringLiteral("Sun"));
    fDocument *document = m.children<fDocument>().first();
    auto *text = control<QPlainTextEdit>(document, "Document");
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, QStringLiteral(" sunny"));
    QVERIFY(document->drafts()->unsaved());
    document->save();
    // 天気: sunny, as CP932 with CR LF.
    QCOMPARE(readBytes("20246d5.dia"), QByteArray("Sun\r\n\x93\x56\x8B\x43: sunny\r\n"));
}

void TestDayTemplate::windowKeepsTheTemplate()
{
    MainFixture m;
    m.window.showTemplate();
    TemplateWindow *window = m.window.templateWindow();
    auto *box = control<QPlainTextEdit>(window, "Template");
    QCOMPARE(box->toPlainText(), QString());
    box->setPlainText(QStringLiteral("{日付}\n"));
    control<QPushButton>(window, "bSave")->click();
    QCOMPARE(dayTemplate(), QStringLiteral("{日付}\n"));
    QVERIFY(control<QLabel>(window, "Fields")->text().contains(QStringLiteral("{和暦}")));
    // Longer than a template may be: refused with why, the kept one unchanged
    // and the text left in the box.
    box->setPlainText(QString(kTemplateMaxChars + 1, u'あ'));
    control<QPushButton>(window, "bSave")->click();
    QCOMPARE(control<QLabel>(window, "State")->text(),
             QStringLiteral("定型文は10,000字までです（いまは10,001字）。短くしてから保存してください。"));
    QCOMPARE(dayTemplate(), QStringLiteral("{日付}\n"));
    QCOMPARE(box->toPlainText().size(), kTemplateMaxChars + 1);
    box->setPlainText(QStringLiteral("{日付}\n"));
    closeByFrame(window);
    // Opened again, it shows what was kept; emptied and saved, none is set.
    m.window.showTemplate();
    box = control<QPlainTextEdit>(m.window.templateWindow(), "Template");
    QCOMPARE(box->toPlainText(), QStringLiteral("{日付}\n"));
    box->clear();
    control<QPushButton>(m.window.templateWindow(), "bSave")->click();
    QVERIFY(!userSettings().contains(QStringLiteral("journal/template")));
}

QTEST_MAIN(TestDayTemplate)
#include "tst_daytemplate.moc"
