#include "views/shell/AppShell.h"

#include "app/SupportPrompt.h"
#include "model/Text.h"
#include "views/settings/SettingsView.h"
#include "views/shell/RootView.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace tarvik::views {

namespace {

QString text(const char* key, const char* note) {
    return QString::fromStdString(model::Text::localized(key, note));
}

// The write end of the self-pipe: the signal handler only writes one byte to it.
int g_signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

AppShell::AppShell(app::AppModel& model, AskToStop ask, std::function<void()> quit, QObject* parent)
    : QObject(parent), m_model(model), m_ask(ask ? std::move(ask) : AskToStop(askWithAlert)),
      m_quit(quit ? std::move(quit) : std::function<void()>([] { QCoreApplication::quit(); })),
      m_main(std::make_unique<MainWindow>()), m_settings(std::make_unique<SettingsView>(model)) {
    m_settings->setObjectName(QStringLiteral("settings"));
    m_settings->setWindowTitle(text("Settings", "Title of the Settings window"));
    m_root = new RootView(m_model, m_main.get());
    m_main->setCentralWidget(m_root);
    m_main->installEventFilter(this);
    buildMenus();
    for (auto signal : {&app::AppModel::isScanningChanged, &app::AppModel::resultsChanged,
                        &app::AppModel::cleanupChanged, &app::AppModel::moveChanged,
                        &app::AppModel::rescanTasksChanged}) {
        connect(&m_model, signal, this, &AppShell::updateEnabled);
    }
    connect(&m_model, &app::AppModel::quitRequested, this, &AppShell::requestQuit);
    updateEnabled();
}

AppShell::~AppShell() = default;

void AppShell::buildMenus() {
    QMenuBar* bar = m_main->menuBar();
    QMenu* application = bar->addMenu(QStringLiteral("Tarvik"));
    QAction* check = application->addAction(text("Check for Updates…", "Menu command"));
    connect(check, &QAction::triggered, this, [this] { m_model.checkForUpdatesCommand(); });
    QAction* support = application->addAction(text("Support the Developer…", "Menu command"));
    connect(support, &QAction::triggered, this,
            [this] { m_model.setSupport(app::SupportPrompt::manual()); });
    application->addSeparator();
    QAction* settings = application->addAction(text("Settings…", "Menu command"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(settings, &QAction::triggered, this, [this] {
        m_settings->show();
        m_settings->raise();
        m_settings->activateWindow();
    });
    application->addSeparator();
    QAction* quit = application->addAction(text("Quit Tarvik", "Menu command"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &AppShell::requestQuit);

    QMenu* scan = bar->addMenu(text("Scan", "Menu title"));
    m_scan = scan->addAction(text("Scan", "Menu command"));
    m_scan->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(m_scan, &QAction::triggered, this, [this] { m_model.startScan(); });
    m_stopScan = scan->addAction(text("Stop Scan", "Menu command"));
    m_stopScan->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
    connect(m_stopScan, &QAction::triggered, this, [this] { m_model.stopScan(); });
}

void AppShell::updateEnabled() {
    const bool busy = m_model.isBusyScanning();
    m_scan->setEnabled(!busy && !m_model.cleanup() && !m_model.move());
    m_stopScan->setEnabled(busy);
}

void AppShell::requestQuit() {
    if (m_stopping || m_quitting) {
        return; // already on the way out
    }
    if (m_model.isInstallingUpdate()) {
        return;
    }
    if (!m_model.isChangingFiles()) {
        quitNow();
        return;
    }
    if (!m_ask(m_main.get())) {
        return;
    }
    m_stopping = true;
    m_model.stopForQuit([this] { quitNow(); });
}

void AppShell::quitNow() {
    m_quitting = true;
    m_quit();
}

bool AppShell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_main.get() && event->type() == QEvent::Close && !m_quitting) {
        // Closing the main window quits, through the guard.
        event->ignore();
        requestQuit();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void AppShell::handleTerminationSignal() {
    if (m_signalNotifier || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    m_signalNotifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        requestQuit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

bool AppShell::askWithAlert(QWidget* parent) {
    QMessageBox alert(parent);
    alert.setIcon(QMessageBox::Warning);
    alert.setText(text("Quit while Tarvik is working?", "Title of the quit alert"));
    alert.setInformativeText(
        text("Tarvik stops after the current item and removes an unfinished copy, then quits.",
             "Text of the quit alert"));
    QPushButton* keep =
        alert.addButton(text("Keep Working", "Quit alert button"), QMessageBox::RejectRole);
    QPushButton* stop =
        alert.addButton(text("Stop and Quit", "Quit alert button"), QMessageBox::AcceptRole);
    alert.setDefaultButton(keep);
    alert.setEscapeButton(keep);
    alert.exec();
    return alert.clickedButton() == stop;
}

} // namespace tarvik::views
