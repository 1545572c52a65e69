// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QListWidget>

namespace quilmo {

// A folder picker: the open folder's path from the volume root down, then its
// subfolders. Double-click or Enter opens the folder of an entry.
class FolderList : public QListWidget {
    Q_OBJECT
public:
    explicit FolderList(QWidget *parent = nullptr);

    QString path() const { return m_path; }
    // Opens a folder; false (nothing changes) when it cannot be listed.
    bool setPath(const QString &path);

signals:
    // The open folder changed.
    void pathChanged(const QString &path);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void openEntry(QListWidgetItem *item);

    QString m_path;
};

} // namespace quilmo
