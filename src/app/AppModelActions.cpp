// The short jobs of the model: AI questions and the toast, the safe list, the Trash, updates
// and stopping for quit.

#include "app/AppModel.h"
#include "app/CleanupSession.h"
#include "app/MoveSession.h"
#include "model/NotScanned.h"
#include "model/Text.h"
#include "services/Updater.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace tarvik::app {

namespace {

using model::CategoryID;
using model::CategoryResult;

// Writes the value and emits the given member signal only when it differs from the current one, so
// setting an equal value notifies nobody.
template <typename T, typename Signal>
void assign(AppModel& model, T& field, T value, Signal signal) {
    if (field == value) {
        return;
    }
    field = std::move(value);
    Q_EMIT(model.*signal)();
}

// QString::fromStdString reads the bytes as UTF-8.
QString toQString(const std::string& text) {
    return QString::fromStdString(text);
}

// The AI question names at most this many items.
constexpr std::int64_t kListCap = 150;

} // namespace

// The work runs on a TaskHandle thread with a stop token and returns a closure. That closure
// travels through m_inbox to backgroundDelivered, which runs it and then runs the caller's then.
// If refused is given and the task will not start, refused runs instead and then never does.
void AppModel::runInBackground(std::function<std::function<void()>(std::stop_token)> work,
                               std::function<void()> then, std::function<void()> refused) {
    // Jobs that ended have delivered; dropping them only waits for their threads' exit.
    std::erase_if(m_background, [](const BackgroundJob& job) { return job.task->isDone(); });
    // m_background holds the only strong reference kept by the model. The job captures just a weak
    // one, so it never keeps its own handle alive.
    auto task = std::make_shared<TaskHandle>();
    m_background.push_back({task, std::move(then)});
    // If the entry was dropped before delivery, weak.lock() yields null. backgroundDelivered then
    // skips markDone and then, but still runs the delivered closure.
    auto job = [this, weak = std::weak_ptr<TaskHandle>(task),
                work = std::move(work)](std::stop_token stop) mutable {
        // An empty returned function means there is nothing to apply on the model's side, as with
        // reveal.
        std::function<void()> delivered = work(stop);
        // What the job holds goes now, on its own thread, before its result is posted.
        work = nullptr;
        // Only the delivered closure and the weak handle are carried over. backgroundDelivered
        // does the bookkeeping wherever the inbox runs posted calls.
        m_inbox.post([this, weak, delivered = std::move(delivered)] {
            backgroundDelivered(weak.lock(), delivered);
        });
    };
    // With no refused handler the job goes to startOrRun, and its entry stays in m_background
    // whatever that call does.
    if (!refused) {
        task->startOrRun(std::move(job));
        return;
    }
    // The entry pushed above is the last one, so pop_back removes exactly this job and its then.
    if (!task->start(std::move(job))) {
        m_background.pop_back();
        // Queued: a caller that starts the next job from refused must not recurse.
        QMetaObject::invokeMethod(this, std::move(refused), Qt::QueuedConnection);
    }
}

// Marks the task done and moves its then out, leaving the entry empty. The entry itself is erased
// by the next runInBackground call, once isDone holds. Clearing job->then means a second delivery
// for the same task finds nothing to run.
void AppModel::backgroundDelivered(const std::shared_ptr<TaskHandle>& task,
                                   const std::function<void()>& delivered) {
    std::function<void()> then;
    if (task) {
        task->markDone();
        const auto job = std::find_if(m_background.begin(), m_background.end(),
                                      [&](const BackgroundJob& each) { return each.task == task; });
        if (job != m_background.end()) {
            then = std::move(job->then);
            job->then = nullptr;
        }
    }
    // delivered runs before then, so then sees the state it set. For example,
    // refreshSystemStateThen's caller reads the new m_disk.
    if (delivered) {
        delivered();
    }
    if (then) {
        then();
    }
}

// Both environment functions are copied into the job, so the worker thread does not read
// m_environment. A missing diskSpace gives no disk, and a missing access check gives false.
void AppModel::refreshSystemStateThen(std::function<void()> then) {
    runInBackground(
        [this, diskSpace = m_environment.diskSpace,
         hasFullDiskAccess = m_environment.hasFullDiskAccess](std::stop_token) {
            std::optional<model::DiskSpace> disk = diskSpace ? diskSpace() : std::nullopt;
            const bool access = hasFullDiskAccess && hasFullDiskAccess();
            return std::function<void()>([this, disk, access] {
                setDisk(disk);
                setFullDiskAccess(access);
                Q_EMIT systemStateRefreshed();
            });
        },
        std::move(then));
}

// AI questions and the toast.

void AppModel::copyForAI(const model::CleanupItem& item) {
    // The item and the launch choice are copied at call time. A configured aiEnvironment overrides
    // the one derived from the launch choice, and building the question can watch the stop token.
    runInBackground([this, item, environment = m_environment.aiEnvironment,
                     launch = m_launchChoice.value()](std::stop_token stop) {
        const std::string question = services::AIPrompt::make(
            item, environment ? *environment : services::AIPrompt::currentEnvironment(launch),
            stop);
        // The clipboard write and the toast happen in the delivered closure, on the model's side,
        // not on the worker thread.
        return std::function<void()>([this, question] {
            m_environment.clipboard->setText(toQString(question));
            showToast(toQString(
                model::Text::localized("Copied. Paste it into Claude, Codex or ChatGPT.",
                                       "Toast after an AI question about one item was copied")));
        });
    });
}

// Unlike copyForAI, the batch prompt is built and copied right away on the calling thread.
void AppModel::copyListForAI(const std::vector<model::CleanupItem>& items,
                             model::CategoryID category) {
    const services::AIPrompt::Environment environment =
        m_environment.aiEnvironment
            ? *m_environment.aiEnvironment
            : services::AIPrompt::currentEnvironment(m_launchChoice.value());
    m_environment.clipboard->setText(
        toQString(services::AIPrompt::makeBatch(items, category, environment)));
    // The count in the toast is capped to match the prompt's limit. For example, 200 items give a
    // toast saying 150, while 3 items say 3.
    const std::int64_t count = std::min(static_cast<std::int64_t>(items.size()), kListCap);
    showToast(toQString(model::Text::localizedCount(
        "Copied %lld items. Paste them into Claude, Codex or ChatGPT.",
        "Copied %lld item. Paste it into Claude, Codex or ChatGPT.",
        "Toast after an AI question about a list of items was copied", count, {count})));
}

// The timer compares only the text, not the kind. The toast is cleared only if the text shown then
// is still this one.
void AppModel::showToast(QString text, ToastKind kind) {
    setToast(text, kind);
    // Each toast has its own timer; it leaves a newer toast with another text alone.
    QTimer::singleShot(m_environment.toastDuration, this, [this, text] {
        if (m_toast == text) {
            setToast(std::nullopt);
        }
    });
}

void AppModel::copyText(const QString& text, const QString& toast) {
    m_environment.clipboard->setText(text);
    showToast(toast);
}

// No signal is sent when both text and kind are unchanged.
void AppModel::setToast(std::optional<QString> text, ToastKind kind) {
    if (m_toast == text && m_toastKind == kind) {
        return;
    }
    m_toast = std::move(text);
    m_toastKind = kind;
    Q_EMIT toastChanged();
}

// The safe list.

void AppModel::addToSafeList(const model::CleanupItem& item) {
    // Every stored result is swept against the whole safe list, not only against this item.
    m_settings.store().addSafeItem(item);
    removeSafeItemsFromResults();
    showToast(toQString(model::Text::localized("\u201C%@\u201D is on the Safe List.",
                                               "Toast after an item was put on the safe list",
                                               {item.title})));
}

// Works on a copy of the selection, dropping the id of each removed item. When nothing matched, no
// setter or signal runs. Otherwise the selection is set before removeLoneCopies and
// resultsDidChange see the shrunken results.
void AppModel::removeSafeItemsFromResults() {
    Selection selection = m_selection;
    bool changed = false;
    for (auto& [category, stored] : m_results) {
        std::erase_if(stored.items, [&](const model::CleanupItem& item) {
            if (!m_settings.store().isSafe(item)) {
                return false;
            }
            selection.erase(item.id);
            changed = true;
            return true;
        });
    }
    if (!changed) {
        return;
    }
    setSelection(std::move(selection));
    removeLoneCopies();
    resultsDidChange();
}

void AppModel::removeFromSafeList(const std::string& id) {
    // The category is read before removeSafeItem, because removal drops the entry that holds it.
    const auto& info = m_settings.store().safeItemInfo();
    const auto found = info.find(id);
    const std::optional<std::string> category =
        found == info.end() ? std::nullopt : std::optional(found->second.category);
    m_settings.store().removeSafeItem(id);
    // An id with no stored info is still removed, but nothing is rescanned.
    if (!category) {
        return;
    }
    // Only a known category whose scan is done is rescanned, so the item can show again. An
    // unparsed raw value or a category still scanning is left alone.
    const std::optional<CategoryID> parsed = model::categoryFromRawValue(*category);
    if (parsed && result(*parsed).state == CategoryResult::State::done) {
        rescan(*parsed);
    }
}

void AppModel::copyPath(const std::string& path) {
    m_environment.clipboard->setText(toQString(path));
}

namespace {
constexpr const char* kSizeFilterKey = "sizeFilter";
}

// Without a defaults store there is no stored filter, and setStoredSizeFilter does nothing.
std::optional<std::int64_t> AppModel::storedSizeFilter() const {
    return m_environment.defaults ? m_environment.defaults->integer(kSizeFilterKey) : std::nullopt;
}

void AppModel::setStoredSizeFilter(std::int64_t value) {
    // Compares against the stored value, not m_sizeFilter, so an equal write is skipped.
    if (!m_environment.defaults || storedSizeFilter() == value) {
        return;
    }
    // Noted first: the write may read the file again, and this value is signalled once.
    m_sizeFilter = value;
    m_environment.defaults->setValue(kSizeFilterKey, value);
    Q_EMIT sizeFilterChanged();
}

// The Trash.

void AppModel::emptyTrash() {
    // The flag is cleared either in the delivered closure or in the refused handler, so a second
    // call while one runs is ignored.
    if (m_isEmptyingTrash) {
        return;
    }
    setIsEmptyingTrash(true);
    runInBackground(
        [this, empty = m_environment.emptyTrash](std::stop_token stop) {
            // The emptyTrash function returns a message on failure and nothing on success.
            std::optional<std::string> failure = empty(stop);
            return std::function<void()>([this, failure] {
                setIsEmptyingTrash(false);
                setTrashMessage(failure ? std::optional(toQString(*failure)) : std::nullopt);
                // After the disk state is refreshed, a finished cleanup session is told the Trash
                // was emptied and gets the new free space. The Trash row is refreshed in every
                // case.
                refreshSystemStateThen([this, emptied = !failure] {
                    if (emptied && m_cleanup &&
                        m_cleanup->phase() == CleanupSession::Phase::finished) {
                        m_cleanup->setTrashEmptied(true);
                        m_cleanup->setFreeAfter(m_disk ? std::optional(m_disk->available)
                                                       : std::nullopt);
                    }
                    refreshTrash();
                });
            });
        },
        {},
        [this] {
            setIsEmptyingTrash(false);
            setTrashMessage(toQString(model::workNotStarted()));
        });
}

void AppModel::refreshTrash() {
    // Before any scan there is no Trash row to keep true; once a rescan has shown one, it is.
    if (!m_hasScanned && !m_results.contains(CategoryID::trash)) {
        return;
    }
    // The context is filled from a snapshot of the environment on the model's side. Only the
    // shared pointer crosses to the worker.
    auto context = std::make_shared<model::ScanContext>();
    context->home = m_environment.home;
    context->progress = std::make_shared<model::ScanProgress>();
    context->now = now();
    context->fullDiskAccess = m_fullDiskAccess;
    context->tools = m_environment.tools;
    context->systemPaths = m_environment.systemPaths;
    context->runningApps = m_environment.runningApps;
    context->trash = m_environment.trash;
    runInBackground([this, context, scanner = m_environment.trashScanner](std::stop_token stop) {
        model::ScanResults outputs = scanner->scan(*context, stop);
        return std::function<void()>([this, outputs = std::move(outputs)]() mutable {
            // If the scanner gives no Trash entry, the current Trash result stays as it was.
            const auto found = outputs.find(CategoryID::trash);
            if (found == outputs.end()) {
                return;
            }
            CategoryResult stored;
            stored.state = CategoryResult::State::done;
            // The same filter as every scan's output: a Trash row on the safe list stays away.
            for (model::CleanupItem& item : found->second.items) {
                if (keeps(item)) {
                    stored.items.push_back(std::move(item));
                }
            }
            stored.notes = std::move(found->second.notes);
            // The whole Trash result is replaced, and items from the earlier result are dropped.
            m_results[CategoryID::trash] = std::move(stored);
            resultsDidChange();
            Q_EMIT trashRefreshed();
        });
    });
}

void AppModel::setIsEmptyingTrash(bool value) {
    assign(*this, m_isEmptyingTrash, value, &AppModel::isEmptyingTrashChanged);
}

// Updates.

void AppModel::checkForUpdates() {
    // The previous result and install error are cleared before the check starts, so the UI does
    // not show stale outcomes.
    if (m_isCheckingForUpdates || m_isInstallingUpdate) {
        return;
    }
    setIsCheckingForUpdates(true);
    setUpdateResult(std::nullopt);
    setUpdateInstallError(std::nullopt);
    runInBackground([this, check = m_environment.checkForUpdates](std::stop_token) {
        services::UpdateChecker::Result result = check();
        return std::function<void()>([this, result = std::move(result)] {
            // The result is set before the busy flag drops, so a listener that sees checking end
            // finds the result already there.
            setUpdateResult(result);
            setIsCheckingForUpdates(false);
        });
    });
}

void AppModel::requestDestination(std::optional<SidebarDestination> destination) {
    // An equal destination does nothing. With items selected, the move is only recorded as pending
    // instead of switching.
    if (destination == m_destination) {
        return;
    }
    if (!selectedItems().empty()) {
        setPendingDestination(destination);
    } else {
        setDestination(destination);
    }
}

// Shows the about page and starts a check. The check is skipped by its own guard while one is
// checking or installing.
void AppModel::checkForUpdatesCommand() {
    requestDestination(SidebarDestination::about());
    checkForUpdates();
}

void AppModel::reveal(const std::string& path) {
    // The lambda captures no model pointer and returns an empty function, so delivery only marks
    // the task done.
    runInBackground([show = m_environment.reveal, path](std::stop_token stop) {
        show(path, std::move(stop));
        return std::function<void()>();
    });
}

bool AppModel::openLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() ||
        (scheme != QStringLiteral("https") && scheme != QStringLiteral("mailto"))) {
        return false;
    }
    return m_environment.openUrl(url);
}

// Installing is refused while an install runs, after one succeeded, while scanning, or while a
// cleanup or move session exists.
bool AppModel::canInstallUpdate() const {
    return !m_isInstallingUpdate && !m_updateInstalled && !isBusyScanning() && !m_cleanup &&
           !m_move;
}

void AppModel::installUpdate(const services::UpdateChecker::Release& release) {
    if (!canInstallUpdate()) {
        return;
    }
    setIsInstallingUpdate(true);
    setUpdateInstallError(std::nullopt);
    runInBackground([this, release, install = m_environment.installUpdate](std::stop_token) {
        // The install function returns a message on failure and nothing on success.
        std::optional<std::string> failure = install(release);
        return std::function<void()>([this, failure] {
            if (failure) {
                setUpdateInstallError(toQString(*failure));
                setIsInstallingUpdate(false);
                return;
            }
            // The running copy was replaced: installing again would swap the new one.
            m_updateInstalled = true;
            setIsInstallingUpdate(false);
            // The relaunch callbacks check the QPointer, so they do nothing if the model is gone
            // by then. The first asks to quit, and the second reports that the new copy could not
            // start.
            QPointer<AppModel> model(this);
            m_environment.relaunch(
                [model] {
                    if (model) {
                        Q_EMIT model->quitRequested();
                    }
                },
                [model] {
                    if (model) {
                        model->setUpdateInstallError(toQString(
                            model::Text::localized("The update is installed. Quit Tarvik and "
                                                   "open it again to start the new version.",
                                                   "Shown when the updated copy can't be "
                                                   "started")));
                    }
                });
        });
    });
}

// True only when the environment allows installing here and an Updater built for updateSite finds
// a dmg URL for this release.
bool AppModel::canInstall(const services::UpdateChecker::Release& release) const {
    services::Updater::Settings settings;
    settings.site = m_environment.updateSite;
    return m_environment.canInstallHere() &&
           services::Updater(std::move(settings)).dmgURL(release).has_value();
}

// The same quit request as after an install, with no handler for a failed relaunch.
void AppModel::relaunch() {
    QPointer<AppModel> model(this);
    m_environment.relaunch(
        [model] {
            if (model) {
                Q_EMIT model->quitRequested();
            }
        },
        {});
}

void AppModel::setIsCheckingForUpdates(bool value) {
    assign(*this, m_isCheckingForUpdates, value, &AppModel::isCheckingForUpdatesChanged);
}

void AppModel::setIsInstallingUpdate(bool value) {
    assign(*this, m_isInstallingUpdate, value, &AppModel::isInstallingUpdateChanged);
}

void AppModel::setUpdateInstallError(std::optional<QString> text) {
    assign(*this, m_updateInstallError, std::move(text), &AppModel::updateInstallErrorChanged);
}

// Unlike the assign-based setters, this always emits, even for an equal result.
void AppModel::setUpdateResult(std::optional<services::UpdateChecker::Result> result) {
    m_updateResult = std::move(result);
    Q_EMIT updateResultChanged();
}

// Quitting.

bool AppModel::isChangingFiles() const {
    // A cleanup counts only while running; a move counts until it has an outcome.
    if (m_cleanup && m_cleanup->phase() == CleanupSession::Phase::running) {
        return true;
    }
    return m_move && !m_move->hasOutcome();
}

// Stops the cleanup, asks the move task to stop, and then waits for both tasks. done runs exactly
// once: when every waited task is done, or when quitWait elapses, whichever comes first.
void AppModel::stopForQuit(std::function<void()> done) {
    stopCleanup();
    if (m_move && m_move->task()) {
        m_move->task()->requestStop();
    }
    std::vector<std::shared_ptr<TaskHandle>> waits;
    if (m_cleanup && m_cleanup->task()) {
        waits.push_back(m_cleanup->task());
    }
    if (m_move && m_move->task()) {
        waits.push_back(m_move->task());
    }
    // Fires once: when the work has ended, or when the wait runs out.
    auto gate = std::make_shared<std::function<void()>>(std::move(done));
    auto fire = [gate] {
        if (*gate) {
            const std::function<void()> run = std::move(*gate);
            *gate = nullptr;
            run();
        }
    };
    // std::all_of over an empty list is true, so with no tasks to wait for, the first check fires.
    auto check = [waits, fire] {
        if (std::all_of(waits.begin(), waits.end(),
                        [](const auto& task) { return task->isDone(); })) {
            fire();
        }
    };
    // The gate still holding done means the work did not finish in time.
    QTimer::singleShot(m_environment.quitWait, this, [this, gate, fire] {
        if (*gate) {
            // The work did not end in time: end the tools it runs (its removal, its copy) so
            // that they stop and the move drops its unfinished copy while the model winds down.
            stopBackgroundWork();
        }
        fire();
    });
    if (!waits.empty()) {
        // The connection lives in a shared pointer, so the slot can disconnect itself after a
        // workEnded that finds the gate empty.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(this, &AppModel::workEnded, this, [check, gate, connection] {
            check();
            if (!*gate) {
                QObject::disconnect(*connection);
            }
        });
    }
    // Queued once to cover tasks that ended before the connection existed, and the empty case, on
    // the next turn of the event loop.
    QMetaObject::invokeMethod(this, check, Qt::QueuedConnection);
}

} // namespace tarvik::app

namespace tarvik::app {

void AppModel::stopBackgroundWork() {
    // Asks every listed job to stop, including ones already done but not yet erased, and then the
    // move task.
    for (const BackgroundJob& job : m_background) {
        job.task->requestStop();
    }
    if (m_move && m_move->task()) {
        m_move->task()->requestStop();
    }
}

} // namespace tarvik::app
