// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window 「日記の書き出し」: a period, what to write (journals, health
// records), a format, and 「書き出す(&W)」, which asks for a file name and
// writes the days off the GUI thread with a progress bar and 「中止」. The
// writing itself is storage's and the exporter's; this window only asks and
// shows.
#include "windows/ChildWindow.h"

#include "store/diary/DataFolder.h"
#include "windows/LongWork.h"

#include "store/exchange/Export.h"

#include <QDate>

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QGroupBox;

namespace quilmo {

class LongWorkRow;

class ExportWindow : public ChildWindow {
    Q_OBJECT
public:
    static constexpr QSize kDesignTwips{6600, 5400};

    // The folder to export and the date selected in the calendar.
    ExportWindow(const DataFolder &folder, const QDate &selected, QWidget *parent = nullptr);
    ~ExportWindow() override;

    // The date 「この月」 and 「この年」 start from.
    void setSelectedDate(const QDate &date);
    // The choices as they stand.
    ExportOptions options() const;
    // Writes the chosen days to the file (as 「書き出す」 does once a name is
    // chosen). One of the diary's own files is refused at once, with a
    // message, and nothing starts.
    void exportTo(const QString &path);
    bool isExporting() const { return m_stop != nullptr; }
    void stop();

signals:
    // An export ended, successfully or not.
    void finished();

private:
    void chooseFile();
    void setThisMonth();
    void setThisYear();
    void setEverything();
    QGroupBox *makePeriod();
    QGroupBox *makeContent();
    QGroupBox *makeFormats();
    void updateControls();
    void endExport();

    DataFolder m_folder;
    QDate m_selected;
    QDateEdit *m_from;
    QDateEdit *m_to;
    QCheckBox *m_journal;
    QCheckBox *m_health;
    QButtonGroup *m_formats;
    LongWorkRow *m_row; // 書き出す, 中止, the progress and the summary
    QFutureWatcher<ExportSummary> m_work;
    StopFlag m_stop;
};

} // namespace quilmo
