// SPDX-License-Identifier: GPL-3.0-or-later
// The least a Qt MDI program does to show its window: a main window with a
// menu bar and an empty child area, of the size given as "WIDTHxHEIGHT". The
// start-up benchmark starts it beside the journal to see what the journal's
// own start costs.
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare MDI"));
    window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("&Quit"), &app, &QApplication::quit);
    window.setCentralWidget(new QMdiArea(&window));
    const QStringList size = argc > 1 ? QString::fromLatin1(argv[1]).split(u'x') : QStringList();
    if (size.size() == 2)
        window.resize(size.at(0).toInt(), size.at(1).toInt());
    window.show();
    return app.exec();
}
