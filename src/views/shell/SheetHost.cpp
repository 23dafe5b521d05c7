/*
 * Turns model state into the window's sheets and alerts. Each model signal drives one sync method,
 * which compares the model's current value with the one its open dialog shows. For the three
 * sheets, a changed or absent value dismisses the open sheet, and a present value opens a new one
 * only when none of that kind is open. The question and the trash alert instead update or close in
 * place. When a dialog finishes, its handler clears its pointer and the value it showed, and
 * clears the model field only if it still holds that same value. It then runs the sync again, so a
 * value that arrived in the meantime opens next.
 */
#include "views/shell/SheetHost.h"

#include "app/AppModel.h"
#include "app/CleanupSession.h"
#include "app/MoveSession.h"
#include "views/look/Alert.h"
#include "views/look/Sheet.h"
#include "views/look/SheetLayer.h"
#include "views/look/Texts.h"
#include "views/shell/Screens.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace tarvik::views {
namespace {

// Adds a named button with auto-default turned off, so focusing a button does not make it the
// default that Enter presses. The default is set explicitly by the callers.
QPushButton* addButton(QMessageBox& alert, const QString& label, QMessageBox::ButtonRole role,
                       const char* objectName) {
    QPushButton* button = alert.addButton(label, role);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAutoDefault(false);
    return button;
}

} // namespace

SheetHost::SheetHost(app::AppModel& model, QWidget* window)
    : QObject(window), m_model(model), m_window(window) {
    connect(&m_model, &app::AppModel::cleanupChanged, this, &SheetHost::syncCleanup);
    connect(&m_model, &app::AppModel::moveChanged, this, &SheetHost::syncMove);
    connect(&m_model, &app::AppModel::supportChanged, this, &SheetHost::syncSupport);
    connect(&m_model, &app::AppModel::pendingDestinationChanged, this, &SheetHost::syncPrompt);
    connect(&m_model, &app::AppModel::trashMessageChanged, this, &SheetHost::syncTrashAlert);
    // This second connection on cleanupChanged keeps an open question's Clean button in step. The
    // button is disabled while a cleanup session exists and enabled again when the session ends.
    connect(&m_model, &app::AppModel::cleanupChanged, this, [this] {
        if (m_prompt) {
            // While a cleanup session is open, its sheet is the one way to clean.
            if (auto* clean = m_prompt->findChild<QPushButton*>(QStringLiteral("prompt.clean"))) {
                clean->setEnabled(!m_model.cleanup());
            }
        }
    });
}

SheetHost::~SheetHost() = default;

QWidget* SheetHost::window() const {
    // m_window is a QPointer, so if the given widget has been destroyed this returns null and new
    // dialogs get no parent.
    return m_window ? m_window->window() : nullptr;
}

bool SheetHost::isSheetOpen() const {
    // A sheet counts from the moment it is opened until its finished handler clears the pointer,
    // or the sheet object is destroyed.
    return m_cleanupSheet || m_moveSheet || m_supportSheet;
}

void SheetHost::syncCleanup() {
    const std::shared_ptr<app::CleanupSession>& wanted = m_model.cleanup();
    if (m_cleanupSheet) {
        // The sheet shows one session: another (or none) closes it; what follows opens when it
        // has gone.
        if (m_cleanupShown != wanted) {
            // dismiss only starts the close. The finished handler clears the state and calls
            // syncCleanup again, which opens the wanted session, if any.
            m_cleanupSheet->dismiss();
        }
        return;
    }
    if (!wanted) {
        return;
    }
    m_cleanupShown = wanted;
    Sheet* sheet = makeCleanupSheet(m_model, wanted, window());
    // The dismiss rule refuses to close the sheet while the session is running. It holds a
    // weak_ptr, so the rule does not keep the session alive, and a session that has already been
    // freed lets the sheet close.
    sheet->addDismissRule([session = std::weak_ptr(wanted)] {
        const auto shown = session.lock();
        return !shown || shown->phase() != app::CleanupSession::Phase::running;
    });
    connect(sheet, &QDialog::finished, this,
            [this, session = wanted] { cleanupSheetGone(session); });
    m_cleanupSheet = sheet;
    sheet->open();
}

void SheetHost::cleanupSheetGone(const std::shared_ptr<app::CleanupSession>& session) {
    m_cleanupSheet = nullptr;
    m_cleanupShown.reset();
    // The model's session is closed only if it is still the one this sheet showed. A different
    // session already in the model is left for syncCleanup to open.
    if (m_model.cleanup() == session) {
        m_model.closeCleanup(); // it went by Escape or the close button
    }
    // The model hears that the sheet closed whether it went by its own buttons, by Escape, or
    // because the model changed.
    m_model.cleanupSheetClosed();
    // syncCleanup runs before syncSupport, so a waiting cleanup session opens first and the
    // donation sheet keeps waiting behind it.
    syncCleanup();
    syncSupport();
}

void SheetHost::syncMove() {
    const std::shared_ptr<app::MoveSession>& wanted = m_model.move();
    if (m_moveSheet) {
        if (m_moveShown != wanted) {
            m_moveSheet->dismiss();
        }
        return;
    }
    if (!wanted) {
        return;
    }
    m_moveShown = wanted;
    Sheet* sheet = makeMoveSheet(m_model, wanted, window());
    sheet->addDismissRule([session = std::weak_ptr(wanted)] {
        const auto shown = session.lock();
        // The move sheet may close only once its session has an outcome, or once the session is
        // gone.
        return !shown || shown->hasOutcome();
    });
    connect(sheet, &QDialog::finished, this, [this, session = wanted] {
        m_moveSheet = nullptr;
        m_moveShown.reset();
        if (m_model.move() == session) {
            m_model.closeMove();
        }
        syncMove();
        syncSupport();
    });
    m_moveSheet = sheet;
    sheet->open();
}

void SheetHost::syncSupport() {
    const std::optional<app::SupportPrompt>& wanted = m_model.support();
    if (m_supportSheet) {
        if (m_supportShown != wanted) {
            m_supportSheet->dismiss();
        }
        return;
    }
    // The donation sheet waits until the cleanup and move sheets have gone.
    if (!wanted || m_cleanupSheet || m_moveSheet) {
        return;
    }
    // Copied, so the finished handler compares against the prompt this sheet showed, not whatever
    // the model holds later.
    const app::SupportPrompt prompt = *wanted;
    m_supportShown = prompt;
    Sheet* sheet = makeSupportSheet(
        m_model, prompt.isAfterCleanup() ? std::optional(prompt.freed()) : std::nullopt, window());
    connect(sheet, &QDialog::finished, this, [this, prompt] {
        m_supportSheet = nullptr;
        m_supportShown.reset();
        if (m_model.support() == prompt) {
            m_model.setSupport(std::nullopt);
        }
        syncSupport();
    });
    m_supportSheet = sheet;
    sheet->open();
}

void SheetHost::syncPrompt() {
    const std::optional<app::SidebarDestination>& pending = m_model.pendingDestination();
    if (m_prompt) {
        // While the question is open, a new request only replaces the held destination. A cleared
        // request closes the question as rejected.
        if (pending) {
            m_held = pending;
        } else {
            m_prompt->done(QDialog::Rejected);
        }
        return;
    }
    if (!pending) {
        return;
    }
    if (isSheetOpen()) {
        // A sheet holds the window: the request is dropped rather than asked over the sheet.
        m_model.setPendingDestination(std::nullopt);
        return;
    }
    m_held = pending;
    QMessageBox* prompt = makeAlert(
        window(), QStringLiteral("root.prompt"), QMessageBox::Question,
        text("Clean the selected items?", "Title of the question before leaving ticks"),
        text("%@ is selected here. Clean it now, or clear the selection and go on.",
             "Message of the question before leaving ticks; %@ is the size of the ticked items",
             {model::Text::Argument(byteCount(m_model.selectedSize()).toStdString())}));
    QPushButton* clean = addButton(*prompt, text("Clean…", "Button that opens the cleanup sheet"),
                                   QMessageBox::AcceptRole, "prompt.clean");
    // Clean starts disabled if a cleanup session already exists. The cleanupChanged connection
    // keeps it current afterwards.
    clean->setEnabled(!m_model.cleanup());
    QPushButton* clear =
        addButton(*prompt, text("Clear Selection", "Button of the question before leaving ticks"),
                  QMessageBox::ActionRole, "prompt.clear");
    QPushButton* cancel =
        addButton(*prompt, text("Cancel", "Button"), QMessageBox::RejectRole, "prompt.cancel");
    // Cancel is both the default and the escape button, so Enter and Escape both leave the screen
    // unchanged.
    prompt->setDefaultButton(cancel);
    prompt->setEscapeButton(cancel);
    connect(prompt, &QDialog::finished, this, [this, prompt, clean, clear] {
        m_prompt = nullptr;
        const QAbstractButton* chosen = prompt->clickedButton();
        // The held destination is copied and m_held cleared before the model is touched. If the
        // model's signals call syncPrompt again, it finds no prompt and no held value.
        const std::optional<app::SidebarDestination> held = m_held;
        m_held.reset();
        if (chosen == clear) {
            // Clear Selection empties the ticks and drops the request before navigating, so the
            // move to the held destination happens with nothing ticked.
            m_model.setSelection({});
            m_model.setPendingDestination(std::nullopt);
            m_model.setDestination(held);
            return;
        }
        // Whatever else closed it, the request is no longer held.
        m_model.setPendingDestination(std::nullopt);
        // Clean re-checks both the button's state and the model, because a cleanup session can
        // start while the question is open.
        if (chosen == clean && clean->isEnabled() && !m_model.cleanup()) {
            m_model.prepareCleanup();
        }
    });
    m_prompt = prompt;
    SheetLayer::present(prompt);
}

void SheetHost::syncTrashAlert() {
    const std::optional<QString>& message = m_model.trashMessage();
    if (m_trashAlert) {
        if (message) {
            setAlertMessage(*m_trashAlert, *message);
        } else {
            m_trashAlert->done(QDialog::Rejected);
        }
        return;
    }
    if (!message) {
        return;
    }
    // Over the dialog that is open (the cleanup sheet empties the Trash too), which then owns it,
    // else the window.
    QWidget* parent = m_cleanupSheet                      ? static_cast<QWidget*>(m_cleanupSheet)
                      : m_moveSheet                       ? static_cast<QWidget*>(m_moveSheet)
                      : QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                          : window();
    QMessageBox* alert =
        makeAlert(parent, QStringLiteral("root.trashAlert"), QMessageBox::Warning,
                  text("Couldn't empty the Trash", "Title of the alert"), *message);
    QPushButton* ok =
        addButton(*alert, text("OK", "Button"), QMessageBox::RejectRole, "trashAlert.ok");
    alert->setDefaultButton(ok);
    alert->setEscapeButton(ok);
    connect(alert, &QDialog::finished, this, [this] {
        m_trashAlert = nullptr;
        // Clearing the field signals trashMessageChanged again. By then m_trashAlert is null and
        // there is no message, so that call returns without doing anything.
        m_model.setTrashMessage(std::nullopt);
    });
    // A parent that goes first (a sheet closing) takes the alert along unanswered: show it again
    // over the window.
    connect(alert, &QObject::destroyed, this, [this] {
        // Queued, so the re-run happens after the destruction has finished and the QPointer reads
        // null. If the alert was answered first, the message is already cleared and the queued
        // call opens nothing.
        QMetaObject::invokeMethod(this, &SheetHost::syncTrashAlert, Qt::QueuedConnection);
    });
    m_trashAlert = alert;
    SheetLayer::present(alert);
}

} // namespace tarvik::views
