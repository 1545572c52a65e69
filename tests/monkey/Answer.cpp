// SPDX-License-Identifier: GPL-3.0-or-later
// The monkey's answers to modal dialogs, from a timer running inside their
// loops, and the places it never lets the program reach: a file dialog is
// never clicked at random (it could make or remove folders anywhere), it is
// answered with a place in the private output folder or cancelled; every box
// that names a folder to write into is kept inside the private world.
#include "Run.h"

#include "app/FormMain.h"
#include "convert/window/ConvertWindow.h"
#include "convert/window/FolderList.h"
#include "windows/BackupWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QRegularExpression>

using namespace quilmo;
using namespace testsupport;

namespace monkey {

namespace {

QDialog *openDialog()
{
    if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
        return modal;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace

void Run::answerFileDialog(QFileDialog *dialog)
{
    if (answerPick(4) == 0) {
        note(QStringLiteral("file dialog \"%1\" cancelled").arg(dialog->windowTitle()));
        dialog->reject();
        return;
    }
    QString path;
    if (dialog->fileMode() == QFileDialog::Directory) {
        path = m_world.backups;
    } else if (dialog->acceptMode() == QFileDialog::AcceptSave) {
        const QString filter = dialog->selectedNameFilter();
        const QString suffix = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filter).captured(1);
        path = QDir(m_world.output)
                   .filePath(QStringLiteral("answer-%1.%2")
                                 .arg(m_action)
                                 .arg(suffix.isEmpty() ? QStringLiteral("out") : suffix));
    } else {
        const QStringList archives = QDir(m_world.backups).entryList({QStringLiteral("*.zip")}, QDir::Files);
        if (archives.isEmpty()) {
            note(QStringLiteral("file dialog \"%1\" cancelled: nothing to open").arg(dialog->windowTitle()));
            dialog->reject();
            return;
        }
        path = QDir(m_world.backups).filePath(archives.at(answerPick(int(archives.size()))));
    }
    dialog->setDirectory(QFileInfo(path).absolutePath());
    dialog->selectFile(path);
    for (const QString &chosen : dialog->selectedFiles())
        if (!m_world.contains(chosen)) {
            note(QStringLiteral("file dialog cancelled: it chose %1").arg(chosen));
            dialog->reject();
            return;
        }
    note(QStringLiteral("file dialog \"%1\" answered %2").arg(dialog->windowTitle(), path));
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    if (dialog->isVisible())
        dialog->reject();
}

void Run::answerModal()
{
    QDialog *dialog = openDialog();
    if (!dialog && m_inAction)
        answerMenu();
    if (!dialog) {
        m_modalTicks = 0;
        m_modalSince = 0;
        return;
    }
    // A dialog that stays open however it is answered hangs the run.
    if (++m_modalSince > 3000)
        fail(QStringLiteral("the dialog \"%1\" stays open whatever is answered").arg(dialog->windowTitle()));
    // A user reads a while before answering.
    if (++m_modalTicks < 2 + answerPick(3))
        return;
    m_modalTicks = 0;
    // The answer is given from the event loop, not from this timer's own
    // call: an answer that opens another dialog is answered too.
    QMetaObject::invokeMethod(
        dialog,
        [this, dialog = QPointer<QDialog>(dialog)] {
            if (dialog && dialog->isVisible())
                answer(dialog);
        },
        Qt::QueuedConnection);
}

// A menu that an action opened and waits on (a tool button's menu): an
// item chosen or the menu closed, as a user does.
void Run::answerMenu()
{
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu) {
        m_menuTicks = 0;
        return;
    }
    if (++m_menuTicks < 3 + answerPick(3))
        return;
    m_menuTicks = 0;
    QList<QAction *> actions;
    for (QAction *a : menu->actions())
        if (a->isEnabled() && a->isVisible() && !a->isSeparator() && !a->menu())
            actions << a;
    QMetaObject::invokeMethod(
        menu,
        [this, menu = QPointer<QMenu>(menu), actions] {
            if (!menu || !menu->isVisible())
                return;
            if (actions.isEmpty() || answerPick(4) == 0) {
                note(QStringLiteral("menu closed"));
                menu->close();
                return;
            }
            QAction *a = actions.at(answerPick(int(actions.size())));
            note(QStringLiteral("menu item %1 chosen").arg(a->text()));
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        },
        Qt::QueuedConnection);
}

void Run::answer(QDialog *dialog)
{
    keepInside();
    if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
        answerFileDialog(files);
        return;
    }
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        const QList<QAbstractButton *> buttons = box->buttons();
        if (buttons.isEmpty()) {
            box->reject();
            return;
        }
        QAbstractButton *button = buttons.at(answerPick(int(buttons.size())));
        note(QStringLiteral("message \"%1\" answered %2").arg(box->text().left(80), button->text()));
        button->click();
        return;
    }
    QList<QAbstractButton *> buttons;
    for (auto *row : dialog->findChildren<QDialogButtonBox *>())
        buttons << row->buttons();
    if (buttons.isEmpty() || answerPick(2) == 0) {
        note(QStringLiteral("dialog \"%1\" cancelled").arg(dialog->windowTitle()));
        dialog->reject();
        return;
    }
    QAbstractButton *button = buttons.at(answerPick(int(buttons.size())));
    note(QStringLiteral("dialog \"%1\" answered %2").arg(dialog->windowTitle(), button->text()));
    button->click();
}

void Run::keepInside()
{
    if (!m_main)
        return;
    formMain &w = m_main->window;
    if (BackupWindow *backup = w.backupWindow()) {
        auto *destination = control<QLineEdit>(backup, "Destination");
        if (!m_world.contains(destination->text().trimmed()) || destination->text().trimmed().isEmpty())
            destination->setText(m_world.backups);
    }
    if (Convert *convert = w.convertWindow()) {
        auto *folder = control<FolderList>(convert, "Dir1");
        if (!m_world.contains(folder->path()))
            folder->setPath(m_world.convert);
    }
}

} // namespace monkey
