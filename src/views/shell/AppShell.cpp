#include "views/shell/AppShell.h"

#include "app/SupportPrompt.h"
#include "model/Text.h"
#include "views/look/WindowFocus.h"
#include "views/settings/SettingsView.h"
#include "views/shell/RootView.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace tarvik::views {

namespace {

QString text(const char* key, const char* note) {
    return QString::fromStdString(model::Text::localized(key, note));
}

// The self-pipe's ends; the signal handler only writes one byte to the write end. Lock-free
// atomics, so the handler may read them. g_inHandler counts handlers between reading the write
// end and writing to it: the shell closes that end only once none is.
int g_signalRead = -1;
std::atomic<int> g_signalWrite{-1};
std::atomic<int> g_inHandler{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onTerminationSignal(int) {
    const int savedErrno = errno;
    g_inHandler.fetch_add(1);
    if (const int fd = g_signalWrite.load(); fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    g_inHandler.fetch_sub(1);
    errno = savedErrno;
}

} // namespace

AppShell::AppShell(app::AppModel& model, AskToStop ask, std::function<void()> quit, QObject* parent)
    : QObject(parent), m_model(model), m_ask(ask ? std::move(ask) : AskToStop(askWithAlert)),
      // Not quit(): that asks every window to close first, and a sheet that can't be dismissed
      // then (one whose Trash is being emptied) would cancel the quit the guard had allowed.
      m_quit(quit ? std::move(quit) : std::function<void()>([] { QCoreApplication::exit(0); })),
      m_main(std::make_unique<MainWindow>()), m_settings(std::make_unique<SettingsView>(model)) {
    m_settings->setObjectName(QStringLiteral("settings"));
    m_settings->setWindowTitle(text("Settings", "Title of the Settings window"));
    // A small window of settings: it closes, but is neither minimized nor maximized.
    m_settings->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint);
    // Ctrl+W and Escape close it like any small window, when no control inside used the key.
    m_settings->installEventFilter(this);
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
    connect(&m_model, &app::AppModel::workEnded, this, &AppShell::onWorkChanged);
    updateEnabled();
}

AppShell::~AppShell() {
    if (!m_signalNotifier) {
        return;
    }
    // SIGTERM kills again as by default: during the rest of the shutdown nobody reads the pipe.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    // A handler that began before may still hold the write end: close it once it has written.
    const int write = g_signalWrite.exchange(-1);
    while (g_inHandler.load() != 0) {
        std::this_thread::yield();
    }
    ::close(write);
    delete m_signalNotifier;
    m_signalNotifier = nullptr;
    ::close(g_signalRead);
    g_signalRead = -1;
}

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
        if (!m_settings->isVisible()) {
            centreOnMainWindow(*m_settings);
        }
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

    QMenu* view = bar->addMenu(text("View", "Menu title"));
    m_toggleSidebar = view->addAction(text("Hide Sidebar", "Menu command"));
    m_toggleSidebar->setObjectName(QStringLiteral("menu.toggleSidebar"));
    // F9: the sidebar key of the desktop's file managers.
    m_toggleSidebar->setShortcut(QKeySequence(Qt::Key_F9));
    connect(m_toggleSidebar, &QAction::triggered, this,
            [this] { m_root->setSidebarShown(!m_root->isSidebarShown()); });
    connect(m_root, &RootView::sidebarShownChanged, this, [this](bool shown) {
        m_toggleSidebar->setText(shown ? text("Hide Sidebar", "Menu command")
                                       : text("Show Sidebar", "Menu command"));
    });
}

void AppShell::centreOnMainWindow(QWidget& window) const {
    // Without a position of its own a window opens where the window system puts it: at the
    // screen's corner without a window manager, over the menu bar.
    QRect frame(QPoint(), window.frameGeometry().size());
    frame.moveCenter(m_main->frameGeometry().center());
    window.move(frame.topLeft());
}

void AppShell::updateEnabled() {
    const bool busy = m_model.isBusyScanning();
    m_scan->setEnabled(!busy && !m_model.cleanup() && !m_model.move());
    m_stopScan->setEnabled(busy);
}

void AppShell::requestQuit() {
    if (m_stopping || m_quitting || m_asking) {
        return; // already on the way out, or the user is being asked
    }
    if (m_model.isInstallingUpdate()) {
        return;
    }
    if (!m_model.isChangingFiles()) {
        quitNow();
        return;
    }
    m_asking = true;
    m_answer = Answer::none;
    const bool stop = m_ask(m_main.get());
    m_asking = false;
    const Answer answer = m_answer != Answer::none ? m_answer
                          : stop                   ? Answer::stopAndQuit
                                                   : Answer::none;
    m_answer = Answer::none;
    if (answer == Answer::quit || (answer == Answer::stopAndQuit && !m_model.isChangingFiles())) {
        quitNow();
    } else if (answer == Answer::stopAndQuit) {
        m_stopping = true;
        m_model.stopForQuit([this] { quitNow(); });
    }
}

void AppShell::answerQuestion(Answer answer) {
    if (!m_asking || m_answer != Answer::none) {
        return;
    }
    m_answer = answer;
    // Ends the question's own event loop; the answer is read once the ask returns.
    for (QMessageBox* alert : m_main->findChildren<QMessageBox*>(QLatin1String(kQuitAlertName))) {
        alert->done(QDialog::Rejected);
    }
}

void AppShell::onTermination() {
    if (m_asking) {
        answerQuestion(Answer::stopAndQuit);
    } else {
        requestQuit();
    }
}

void AppShell::onWorkChanged() {
    if (m_asking && !m_model.isChangingFiles()) {
        answerQuestion(Answer::quit); // nothing left to stop
    }
}

void AppShell::quitNow() {
    m_quitting = true;
    m_quit();
}

bool AppShell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_settings.get() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) ||
            key->matches(QKeySequence::Close)) {
            m_settings->close();
            return true;
        }
    }
    if (watched == m_main.get() && event->type() == QEvent::Close && !m_quitting) {
        // Closing the main window quits, through the guard.
        event->ignore();
        requestQuit();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void AppShell::handleTerminationSignal() {
    int ends[2] = {-1, -1};
    if (m_signalNotifier || g_signalRead >= 0 || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    g_signalRead = ends[0];
    g_signalWrite.store(ends[1]);
    m_signalNotifier = new QSocketNotifier(g_signalRead, QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        while (::read(g_signalRead, buffer, sizeof buffer) > 0) {
        }
        onTermination();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

bool AppShell::askWithAlert(QWidget* parent) {
    QMessageBox alert(parent);
    alert.setObjectName(QLatin1String(kQuitAlertName));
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
    takeBackKeys(parent); // "Keep Working": the window goes on with the keys
    return alert.clickedButton() == stop;
}

void AppShell::bringToFront() {
    MainWindow& window = *m_main;
    if (window.isMinimized()) {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    }
    window.show();
    window.raise();
    window.activateWindow();
    // A sheet or an alert open over the window goes on holding the keys.
    if (QWidget* dialog = QApplication::activeModalWidget()) {
        dialog->raise();
        dialog->activateWindow();
    }
}

void AppShell::tellAlreadyRunning() {
    QMessageBox alert;
    alert.setIcon(QMessageBox::Information);
    alert.setText(text("Tarvik is already running", "Title of the alert when another Tarvik "
                                                    "uses the same settings and doesn't answer"));
    alert.setInformativeText(
        text("Tarvik is open in another window or on another computer that uses this home "
             "folder, but it didn't answer. Quit it there, then open Tarvik again.",
             "Text of the alert when another Tarvik uses the same settings and doesn't answer"));
    alert.setStandardButtons(QMessageBox::Ok);
    alert.exec();
}

} // namespace tarvik::views
