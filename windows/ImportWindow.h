// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window 「日記の取り込み」: a source (its format and its file or
// folder), how characters CP932 cannot hold are written, what becomes of
// days that already have a journal, 「下見(&V)」, which reads the source and
// shows in a table what each day would become, with the characters and the
// problems, and 「取り込む(&W)」, which writes the previewed days off the GUI
// thread with a progress bar and 「中止」; then the report. Reading and
// writing are storage's; this window only asks and shows.
#include "windows/ChildWindow.h"

#include "store/diary/DataFolder.h"
#include "store/import/Import.h"
#include "windows/LongWork.h"

#include <optional>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace quilmo {

class LongWorkRow;

class ImportWindow : public ChildWindow {
    Q_OBJECT
public:
    static constexpr QSize kDesignTwips{8400, 7140};

    explicit ImportWindow(const DataFolder &folder, QWidget *parent = nullptr);
    ~ImportWindow() override;

    // The choices, as the controls hold them.
    void setSource(ImportFormat format, const QString &path);
    ImportOptions options() const;
    // Reads the source and shows what the import would do (nothing written).
    void preview();
    // Writes the previewed days (as 「取り込む」 does).
    void importNow();
    bool isWorking() const { return m_stop != nullptr; }
    void stop();
    // The preview as it stands: none before one, or after a choice changed.
    const std::optional<ImportPlan> &plan() const { return m_plan; }

signals:
    // A preview or an import ended.
    void previewed();
    void finished();

private:
    QWidget *makeSource();
    QWidget *makeChoices();
    void chooseSource();
    void forgetPreview();
    void showPlan();
    void endPreview();
    void endImport();
    void updateControls();

    DataFolder m_folder;
    QComboBox *m_format;
    QLineEdit *m_source;
    QButtonGroup *m_unmappable;
    QButtonGroup *m_existing;
    QPushButton *m_preview;
    QTableWidget *m_table;
    QPlainTextEdit *m_report;
    LongWorkRow *m_row; // 取り込む, 中止, the progress and the summary
    std::optional<ImportPlan> m_plan;
    QFutureWatcher<ImportPlan> m_planning;
    QFutureWatcher<ImportSummary> m_work;
    StopFlag m_stop;
};

} // namespace quilmo
