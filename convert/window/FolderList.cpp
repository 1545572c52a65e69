// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/window/FolderList.h"

#include <QDir>
#include <QKeyEvent>

namespace quilmo {
namespace {
// Shows the open folder as an indented path with its subfolders below, each row carrying its full
// path under this role. Double-click and Enter both go through openEntry to setPath, which
// rebuilds the rows and then emits pathChanged. Rows are opened by the stored path, never by their
// indented text.
constexpr int kPathRole = Qt::UserRole;
}

FolderList::FolderList(QWidget *parent) : QListWidget(parent)
{
    connect(this, &QListWidget::itemDoubleClicked, this, &FolderList::openEntry);
}

bool FolderList::setPath(const QString &path)
{
    const QDir dir(path);
    if (!dir.exists() || !dir.isReadable())
        return false;
    const QStringList children = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    const QString clean = QDir::cleanPath(dir.absolutePath());
    // Opening the folder already shown succeeds without a rebuild or a signal.
    if (clean == m_path)
        return true;
    m_path = clean;

    clear();
    // The path from the root down, each folder indented one step further.
    QStringList parts = clean.split(u'/', Qt::SkipEmptyParts);
    QString walked = QStringLiteral("/");
    auto add = [this](const QString &text, const QString &target, int depth) {
        auto *item = new QListWidgetItem(QString(qsizetype(depth) * 2, u' ') + text, this);
        item->setData(kPathRole, target);
    };
    add(QStringLiteral("/"), walked, 0);
    // For /home/a the rows are "/" at depth 0, "home" at 1 and "a" at 2. The subfolders follow at
    // depth 3, indented by six spaces.
    for (int i = 0; i < parts.size(); ++i) {
        walked = walked == QLatin1String("/") ? walked + parts[i] : walked + u'/' + parts[i];
        add(parts[i], walked, i + 1);
    }
    setCurrentRow(count() - 1);
    for (const QString &child : children)
        add(child, clean == QLatin1String("/") ? clean + child : clean + u'/' + child, int(parts.size()) + 1);
    emit pathChanged(m_path);
    return true;
}

void FolderList::openEntry(QListWidgetItem *item)
{
    if (item)
        setPath(item->data(kPathRole).toString());
}

void FolderList::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openEntry(currentItem());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

} // namespace quilmo
