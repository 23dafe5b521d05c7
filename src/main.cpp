// Composition root: builds the application objects and the main window.

#include "views/shell/MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvik"));
    QApplication::setQuitOnLastWindowClosed(true);

    tarvik::views::MainWindow window;
    window.show();
    return QApplication::exec();
}
