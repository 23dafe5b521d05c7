// Composition root: one AppModel for the life of the process, its windows and menu commands,
// and the quit guard.

#include "app/AppEnvironment.h"
#include "app/AppModel.h"
#include "views/shell/AppShell.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvik"));
    // Closing the main window goes through the quit guard instead.
    QApplication::setQuitOnLastWindowClosed(false);

    tarvik::app::AppModel model(tarvik::app::AppEnvironment::standard());
    tarvik::views::AppShell shell(model);
    shell.handleTerminationSignal();
    shell.mainWindow().show();
    // The model is destroyed after the loop: its destructor stops every job and waits for it.
    return QApplication::exec();
}
