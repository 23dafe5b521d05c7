// Composition root: builds the application objects and the main window.

#include "model/ProcessRunner.h"
#include "views/shell/MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvik"));
    QApplication::setQuitOnLastWindowClosed(true);

    tarvik::views::MainWindow window;
    window.show();
    const int status = QApplication::exec();
    // A tool that ignored its stop in the last seconds must not outlive the application.
    tarvik::model::ProcessRunner::defaultReaper().finish();
    return status;
}
