/*
 * Implements the model's construction, teardown, field setters and system-state probe. The
 * constructor first fills any missing environment pieces through completed(), then builds the
 * stores over the same defaults. It then starts the disk and access probe, rereads the settings
 * when the defaults were read more than once, and reports an unreadable or set-aside settings file
 * with a toast. Setters go through assign so that equal values stay silent. The destructor asks
 * every job to stop before joining any; workers reach the model only through m_inbox.
 */
#include "app/AppModel.h"

#include "app/CleanupSession.h"
#include "app/MoveSession.h"
#include "model/PathDisplay.h"
#include "model/SystemAccess.h"
#include "model/Text.h"
#include "scanners/ScannerCatalog.h"
#include "scanners/everyday/TrashScanner.h"
#include "services/RemoverEngine.h"
#include "services/Updater.h"

#include <QDesktopServices>

#include <algorithm>
#include <utility>

namespace tarvik::app {

namespace {

// Stores value and notifies, unless it equals what the field holds (task handles and sessions
// compare by identity).
template <typename T, typename Signal>
void assign(AppModel& model, T& field, T value, Signal signal) {
    // Uses T's operator==, so shared_ptr fields compare pointers: reassigning the same handle is
    // silent, while a different one always notifies.
    if (field == value) {
        return;
    }
    field = std::move(value);
    // Calls the signal named by the member pointer on model, for example &AppModel::diskChanged.
    Q_EMIT(model.*signal)();
}

// Fills what the caller left out: the system clock, preferences in memory, the real analysis.
AppEnvironment completed(AppEnvironment environment) {
    // Each step touches only an empty or null member, so anything the caller supplied stays as
    // given.
    if (!environment.now) {
        environment.now = [] { return std::chrono::system_clock::now(); };
    }
    if (!environment.defaults) {
        environment.defaults = std::make_shared<platform::MemoryUserDefaults>();
    }
    if (!environment.analyzeStorage) {
        environment.analyzeStorage = [](const services::StorageAnalyzer::Request& request,
                                        model::ScanProgress& progress, std::stop_token stop) {
            return services::StorageAnalyzer::analyze(request, progress, std::move(stop));
        };
    }
    // The remover is built from the environment's paths, tools and clock, so now must already be
    // filled, as it is above.
    if (!environment.remover) {
        services::Remover::Collaborators with;
        with.home = environment.home;
        with.tools = environment.tools;
        with.systemPaths = environment.systemPaths;
        with.runningApps = environment.runningApps;
        with.trash = environment.trash;
        // The Docker record the catalog's scanner writes; a model without the real catalog has
        // scanned no Docker objects, so an empty record refuses every Docker removal.
        with.dockerScanState = environment.catalog ? environment.catalog->dockerScanState()
                                                   : std::make_shared<scanners::DockerScanState>();
        with.clock = environment.now;
        environment.remover =
            std::make_shared<EngineRemover>(std::make_shared<services::Remover>(std::move(with)));
    }
    if (!environment.move) {
        // The cast gives null when the caller supplied a remover of another type; every move then
        // fails with the message below.
        const auto engine = std::dynamic_pointer_cast<EngineRemover>(environment.remover);
        environment.move = [engine, tools = environment.tools](
                               const model::CleanupItem& item, const std::string& destination,
                               const services::Mover::Progress& progress,
                               std::stop_token stop) -> services::Mover::Outcome {
            if (!engine) {
                return services::Mover::Failed{"Moving isn't available."};
            }
            // Each call builds a fresh RemoverEngine and Mover over the shared engine.
            const services::RemoverEngine removal(*engine->engine());
            return services::Mover(removal, tools).move(item, destination, progress, stop);
        };
    }
    if (!environment.clipboard) {
        environment.clipboard = std::make_shared<SystemClipboard>();
    }
    if (!environment.emptyTrash) {
        std::shared_ptr<const platform::Trash> trash = environment.trash;
        // Without a given trash, the standard one is built once here, over home and the other disk
        // roots, and shared by every emptying.
        if (!trash) {
            trash = std::make_shared<const platform::Trash>(platform::Trash::standard(
                environment.home,
                environment.systemPaths.get(platform::SystemPaths::kOtherDiskRoots)));
        }
        environment.emptyTrash = [tools = environment.tools, trash](std::stop_token stop) {
            return model::SystemAccess::emptyTrash(tools, *trash, std::move(stop));
        };
    }
    if (!environment.reveal) {
        environment.reveal = [tools = environment.tools](const std::string& path,
                                                         std::stop_token stop) {
            model::SystemAccess::reveal(path, tools, std::move(stop));
        };
    }
    if (!environment.openUrl) {
        environment.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    }
    // A function-local static: one TrashScanner for the process, shared by every model that didn't
    // supply its own and not owned by any of them.
    if (!environment.trashScanner) {
        static const scanners::TrashScanner trashScanner;
        environment.trashScanner = &trashScanner;
    }
    if (!environment.checkForUpdates) {
        // The site is copied into the closure, so a later change to updateSite doesn't reach the
        // checker.
        environment.checkForUpdates = [site = environment.updateSite] {
            return services::UpdateChecker(site).check();
        };
    }
    if (!environment.installUpdate) {
        // Each install makes a new Updater with the standard settings for home.
        environment.installUpdate = [home = environment.home](
                                        const services::UpdateChecker::Release& release) {
            return services::Updater(services::Updater::Settings::standard(home)).install(release);
        };
    }
    if (!environment.canInstallHere) {
        environment.canInstallHere = [home = environment.home] {
            return services::Updater(services::Updater::Settings::standard(home)).canInstallHere();
        };
    }
    if (!environment.relaunch) {
        environment.relaunch = [](const std::function<void()>& quit,
                                  const std::function<void()>& onFailure) {
            model::AppLanguage::relaunch(quit, onFailure);
        };
    }
    return environment;
}

} // namespace

// Members initialize in declaration order, and m_environment is declared before the stores, so
// they are built from its completed defaults, home and clock.
AppModel::AppModel(AppEnvironment environment, QObject* parent)
    : QObject(parent), m_environment(completed(std::move(environment))),
      m_launchChoice(*m_environment.defaults),
      m_settings(*m_environment.defaults, m_environment.home, m_environment.now),
      m_stats(*m_environment.defaults, m_environment.now),
      m_progress(std::make_shared<model::ScanProgress>()),
      m_storageProgress(std::make_shared<model::ScanProgress>()),
      m_updateChecker(m_environment.updateSite) {
    // Starts the first measurement at once; its result arrives later through the inbox.
    refreshSystemState();
    // The stores have written by now (fresh statistics are saved at once), so a document that
    // couldn't be read has been set aside, or found impossible to move. If another file had
    // taken its place meanwhile, that file was read in its stead: the settings read before it
    // are read again, so that no later change writes them over what it holds.
    if (m_environment.defaults->timesRead() > 1) {
        m_settings.store().readAgain();
    }
    // Seeds the last signalled value, so the handler below signals only on a real change.
    m_sizeFilter = storedSizeFilter();
    connect(&m_settings, &SettingsModel::readAgain, this, [this] {
        // Safe folders and items the user wrote in the file protect what was found as those
        // added here do; entries taken off bring nothing back, as a removal here doesn't.
        removeSafeItemsFromResults();
        // For example, with 100 stored, another program saves 500: m_sizeFilter becomes 500 and
        // sizeFilterChanged fires once; a reread that finds 500 again is silent.
        if (const auto stored = storedSizeFilter(); stored != m_sizeFilter) {
            m_sizeFilter = stored;
            Q_EMIT sizeFilterChanged();
        }
    });
    // The toasts exclude each other: an unreadable file wins; a set-aside file with dropped
    // members gets the statistics message; a set-aside file alone gets the reset message.
    if (const auto unreadable = m_environment.defaults->unreadableFile()) {
        showToast(QString::fromStdString(model::Text::localized(
                      "Tarvik can't read its settings file %@, so changes won't be saved.",
                      "Toast at start: the settings file exists but can't be read; %@ is its path",
                      {model::PathDisplay::abbreviated(*unreadable, m_environment.home)})),
                  ToastKind::warning);
    } else if (const auto setAside = m_environment.defaults->setAsideFile();
               setAside && !m_environment.defaults->droppedMembers().empty()) {
        // Only the statistics are checked past reading: the rest of the settings were kept.
        showToast(QString::fromStdString(model::Text::localized(
                      "Tarvik couldn't read its usage statistics and kept its settings file as "
                      "%@. The statistics start over; your other settings are kept.",
                      "Toast at start: the statistics in the settings file were damaged, so the "
                      "file was kept under another name and the statistics were started again; "
                      "%@ is the path of the kept file",
                      {model::PathDisplay::abbreviated(*setAside, m_environment.home)})),
                  ToastKind::warning);
    } else if (setAside) {
        showToast(QString::fromStdString(model::Text::localized(
                      "Tarvik couldn't read its settings file and kept it as %@. Settings start "
                      "over from their defaults.",
                      "Toast at start: the settings file was damaged, so it was renamed and new "
                      "settings were started; %@ is the path of the renamed file",
                      {model::PathDisplay::abbreviated(*setAside, m_environment.home)})),
                  ToastKind::warning);
    }
}

AppModel::~AppModel() {
    // Every job first, so that they wind down together; then wait for each.
    std::vector<std::shared_ptr<TaskHandle>> tasks = m_measurements;
    for (const BackgroundJob& job : m_background) {
        tasks.push_back(job.task);
    }
    // Null scan and storage tasks are skipped, and the move's task is included only while a move
    // session exists.
    for (const auto& task : {m_scanTask, m_storageTask, m_move ? m_move->task() : nullptr}) {
        if (task) {
            tasks.push_back(task);
        }
    }
    for (const auto& [id, task] : m_rescanTasks) {
        tasks.push_back(task);
    }
    for (const auto& task : tasks) {
        task->requestStop();
    }
    for (const auto& task : tasks) {
        task->join();
    }
}

void AppModel::setDestination(std::optional<SidebarDestination> destination) {
    assign(*this, m_destination, std::move(destination), &AppModel::destinationChanged);
}

void AppModel::setPendingDestination(std::optional<SidebarDestination> destination) {
    assign(*this, m_pendingDestination, std::move(destination),
           &AppModel::pendingDestinationChanged);
}

void AppModel::setSelection(Selection selection) {
    assign(*this, m_selection, std::move(selection), &AppModel::selectionChanged);
}

void AppModel::setTrashMessage(std::optional<QString> message) {
    assign(*this, m_trashMessage, std::move(message), &AppModel::trashMessageChanged);
}

void AppModel::setSupport(std::optional<SupportPrompt> prompt) {
    assign(*this, m_support, std::move(prompt), &AppModel::supportChanged);
}

void AppModel::setIsScanning(bool value) {
    assign(*this, m_isScanning, value, &AppModel::isScanningChanged);
}

void AppModel::setHasScanned(bool value) {
    assign(*this, m_hasScanned, value, &AppModel::hasScannedChanged);
}

void AppModel::setDisk(std::optional<model::DiskSpace> value) {
    assign(*this, m_disk, value, &AppModel::diskChanged);
}

void AppModel::setFullDiskAccess(bool value) {
    assign(*this, m_fullDiskAccess, value, &AppModel::fullDiskAccessChanged);
}

void AppModel::setCleanup(std::shared_ptr<CleanupSession> session) {
    // Bypasses assign, so cleanupChanged fires even for the same pointer, or for null replacing
    // null.
    m_cleanup = std::move(session);
    Q_EMIT cleanupChanged();
}

void AppModel::setMove(std::shared_ptr<MoveSession> session) {
    assign(*this, m_move, std::move(session), &AppModel::moveChanged);
}

void AppModel::setScanTask(std::shared_ptr<TaskHandle> task) {
    assign(*this, m_scanTask, std::move(task), &AppModel::scanTaskChanged);
}

void AppModel::setIsAnalyzingStorage(bool value) {
    assign(*this, m_isAnalyzingStorage, value, &AppModel::isAnalyzingStorageChanged);
}

void AppModel::setStorageTask(std::shared_ptr<TaskHandle> task) {
    assign(*this, m_storageTask, std::move(task), &AppModel::storageTaskChanged);
}

std::chrono::system_clock::time_point AppModel::now() const {
    return m_environment.now();
}

void AppModel::refreshSystemState() {
    // Measurements that ended have delivered; dropping them only waits for their threads' exit.
    std::erase_if(m_measurements, [](const auto& task) { return task->isDone(); });
    auto task = std::make_shared<TaskHandle>();
    m_measurements.push_back(task);
    // The probes are copied into the worker's closure; the worker reaches this only through
    // m_inbox.post, whose closure runs on the main thread.
    task->startOrRun([this, weak = std::weak_ptr<TaskHandle>(task),
                      diskSpace = m_environment.diskSpace,
                      hasFullDiskAccess = m_environment.hasFullDiskAccess](std::stop_token) {
        // A missing probe counts as no disk and no access.
        std::optional<model::DiskSpace> disk = diskSpace ? diskSpace() : std::nullopt;
        const bool access = hasFullDiskAccess && hasFullDiskAccess();
        m_inbox.post([this, weak, disk, access] {
            setDisk(disk);
            setFullDiskAccess(access);
            // The weak pointer keeps the posted closure from owning the task it reports on; a task
            // already released is simply not marked.
            if (const auto ended = weak.lock()) {
                ended->markDone();
            }
            // Emitted after both setters, so listeners find disk and access already stored.
            Q_EMIT systemStateRefreshed();
        });
    });
}

} // namespace tarvik::app
