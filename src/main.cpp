// Composition root: one AppModel for the life of the process, its windows and menu commands,
// the quit guard, and one running Tarvik per settings folder.

#include "app/AppEnvironment.h"
#include "app/AppModel.h"
#include "app/InterfaceLanguage.h"
#include "app/SingleInstance.h"
#include "model/ProcessRunner.h"
#include "platform/ThreadBudget.h"
#include "views/look/BrandMark.h"
#include "views/look/Theme.h"
#include "views/shell/AppShell.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    tarvik::platform::ThreadBudget::capThreadReservations(
        tarvik::platform::ThreadBudget::kThreadStack);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvik"));
    // Before the settings are read, even the language: after a relaunch the instance replaced
    // may still be saving them. Held until the process ends, after the model's last save.
    tarvik::app::SingleInstance instance(
        tarvik::app::SingleInstance::standardFolder(),
        tarvik::app::SingleInstance::replacedProcess(QCoreApplication::arguments()));
    const auto start = instance.claim();
    if (start == tarvik::app::SingleInstance::Start::shownThere) {
        return 0;
    }
    // Before anything makes a text: the scanners' catalog and the model make some as they are
    // built.
    tarvik::app::InterfaceLanguage::install(tarvik::app::InterfaceLanguage::chosenAtStart(),
                                            application);
    // Added by the window system to every window title ("Dashboard — Tarvik").
    QApplication::setApplicationDisplayName(QStringLiteral("Tarvik"));
    tarvik::views::Theme::install(application);
    QApplication::setWindowIcon(tarvik::views::BrandMark::logo(256, 1.0));
    if (start == tarvik::app::SingleInstance::Start::noAnswer) {
        tarvik::views::AppShell::tellAlreadyRunning();
        return 1;
    }
    // Closing the main window goes through the quit guard instead.
    QApplication::setQuitOnLastWindowClosed(false);

    int status = 0;
    {
        tarvik::app::AppModel model(tarvik::app::AppEnvironment::standard());
        tarvik::views::AppShell shell(model);
        shell.handleTerminationSignal();
        QObject::connect(&instance, &tarvik::app::SingleInstance::showRequested, &shell,
                         &tarvik::views::AppShell::bringToFront);
        shell.mainWindow().show();
        // The keys from the start (Return scans), also where no window manager hands them over.
        shell.mainWindow().activateWindow();
        status = QApplication::exec();
        // A later start waits for the lock from now on, instead of raising a closing window.
        instance.stopAnswering();
        // The shell, then the model go here: the model's destructor stops every job and waits.
    }
    // A tool that ignored its stop in the last seconds must not outlive the application.
    tarvik::model::ProcessRunner::defaultReaper().finish();
    return status;
}
