// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers for the tests of drafts in the windows: the data folder's drafts
// folder and its files, a window closed as its close box closes it, and an
// answer to the dialog that asks which draft.
#include "UiSupport.h"

#include "store/diary/Drafts.h"
#include "windows/ChildWindow.h"

#include <QFileInfo>
#include <QInputDialog>
#include <QMap>
#include <QMdiSubWindow>
#include <QPointer>

namespace testsupport {

// What a test waits for the drafts' writer: a draft is there once it has been
// flushed to the disk, which a disk busy with other work can take seconds for.
// A wait ends as soon as the draft is there.
inline constexpr int kWriterWait = 30000;

// The drafts folder of the newest test folder.
inline QString draftsPath() { return quilmo::draftsFolderOf(diary()); }

// The draft files there, by name.
inline QStringList draftFiles()
{
    return QDir(draftsPath()).entryList({QStringLiteral("*.draft")}, QDir::Files | QDir::Hidden, QDir::Name);
}

// The drafts of the test folder as the store reads them.
inline QList<quilmo::DraftSummary> listedDrafts() { return quilmo::DraftStore::of(diary())->list(); }

// Every entry of a folder, hidden ones too, with its bytes: a folder that
// gains or loses a file, or whose file changes, compares unequal.
inline QMap<QString, QByteArray> folderBytes(const QString &path)
{
    QMap<QString, QByteArray> entries;
    for (const QFileInfo &entry :
         QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        QFile file(entry.filePath());
        entries.insert(entry.fileName(), entry.isFile() && file.open(QIODevice::ReadOnly) ? file.readAll() : "<other>");
    }
    return entries;
}

// Closes the window as its close box does and waits until it is gone.
inline void closeByFrame(quilmo::ChildWindow *window)
{
    QPointer<quilmo::ChildWindow> gone(window);
    if (auto *frame = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        frame->close();
    else
        window->close();
    QTRY_VERIFY(gone.isNull());
}

// Answers the dialog that asks which draft with the item at index (or
// cancels it for index -1), and records the items it offered.
class DraftChoice : public QObject {
public:
    explicit DraftChoice(int index) : m_index(index)
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || dialog->objectName() != QLatin1String("chooseDraft"))
                return;
            items = dialog->comboBoxItems();
            ++asked;
            if (m_index < 0 || m_index >= items.size()) {
                dialog->reject();
                return;
            }
            dialog->setTextValue(items.at(m_index));
            dialog->accept();
        });
        m_timer.start();
    }
    QStringList items;
    int asked = 0;

private:
    QTimer m_timer;
    int m_index;
};

} // namespace testsupport
