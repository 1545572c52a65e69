// Quilmo Ver8: a journal that keeps its files in the folder it is started in.
#include "app/FormMain.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quilmo Ver8"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quilmo.svg")));
    quilmo::formMain window;
    quilmo::Main(window);
    return app.exec();
}
