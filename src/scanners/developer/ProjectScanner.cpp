/*
 * Scans the roots for project build folders, large files, duplicates and worktrees, and answers
 * four categories. scan runs Walk over the distinct roots, then sizes the found build folders, on
 * a spare thread when one starts. In the meantime it works out duplicates, worktrees, project
 * infos and git's tracked-file counts for "build" folders. The sizes are then joined with the
 * infos and counts into Projects rows, and large files become Large Files rows. Notes counting
 * unreadable and left-out folders are shared by both lists. projectInfo climbs to a repository
 * root to title nested projects, and distinctRoots normalizes the roots and drops nested ones.
 */
#include "scanners/developer/ProjectScanner.h"

#include "model/Concurrency.h"
#include "model/FileInfo.h"
#include "model/FileSizer.h"
#include "model/FileTarget.h"
#include "model/PathDisplay.h"
#include "model/RelativeDate.h"
#include "model/ScanProgress.h"
#include "model/Text.h"
#include "platform/PathText.h"
#include "platform/ThreadBudget.h"
#include "platform/Timestamps.h"
#include "scanners/RowOrder.h"
#include "scanners/developer/DuplicateFinder.h"
#include "scanners/developer/Git.h"
#include "scanners/developer/GitIndex.h"
#include "scanners/developer/ProjectActivity.h"
#include "scanners/developer/Walk.h"
#include "scanners/developer/WorktreeFinder.h"

#include <algorithm>
#include <future>
#include <map>
#include <set>
#include <thread>

#include <sys/stat.h>

namespace tarvik::scanners {

namespace {

using model::CategoryID;
using model::CleanupItem;

// Project infos read the disk; build-folder rows measure a folder and may run git.
constexpr std::int64_t kProjectInfoLimit = 6;
// Used both for measuring build folders and for the concurrent git questions.
constexpr std::int64_t kBuildRowLimit = 4;
// The project folder and up to five folders above it may be a repository's root.
constexpr int kRepositoryClimb = 6;

using ProjectInfos = std::map<std::string, ProjectScanner::ProjectInfo>;

using platform::lastComponent;

// "/a/b" gives "/a", "/a" gives "/", and a path without a slash gives an empty string.
std::string parentFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

using model::FileInfo::exists;

// "~" expanded, empty and "." parts dropped, ".." taking back the part before it.
std::string standardized(const std::string& path, const std::string& home) {
    std::string expanded = path;
    if (expanded == "~" || expanded.starts_with("~/")) {
        expanded = home + expanded.substr(1);
    }
    const bool absolute = expanded.starts_with('/');
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Using <= lets the last part, after the final slash, be looked at too.
    while (start <= expanded.size()) {
        std::size_t end = expanded.find('/', start);
        if (end == std::string::npos) {
            end = expanded.size();
        }
        const std::string part = expanded.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t index = 0; index < parts.size(); ++index) {
        result += (index == 0 ? "" : "/") + parts[index];
    }
    return result;
}

std::string changedText(model::Clock::time_point date, model::Clock::time_point now) {
    return model::Text::localized(
        "project changed %@",
        "Fact in a row's detail line; %@ is a relative date like '3 months ago'",
        {model::relativeDescription(date, now)});
}

std::string trackedText(std::int64_t count) {
    return model::Text::localizedCount(
        "%lld files in it are tracked by git", "%lld file in it is tracked by git",
        "Fact in a Project Builds row: the build folder holds files committed to git", count,
        {count});
}

std::string openedText(model::Clock::time_point date, model::Clock::time_point now) {
    return model::Text::localized(
        "opened %@", "Fact in a row's detail line; %@ is a relative date like '3 months ago'",
        {model::relativeDescription(date, now)});
}

// The item's removal moves exactly the one given target to the trash.
CleanupItem makeItem(CategoryID category, std::string path, model::FileTarget target) {
    CleanupItem item;
    item.id = std::move(path);
    item.category = category;
    item.removal = model::TrashRemoval{{std::move(target)}};
    return item;
}

// Files git tracks in each "build" folder, by its path. One git run per repository found above
// the projects covers all of its build folders; a project without one found asks git on its own,
// as git may still find a repository further up.
std::map<std::string, std::int64_t> trackedInBuildFolders(const std::vector<Artifact>& artifacts,
                                                          const ProjectInfos& infos,
                                                          const std::optional<Git>& git,
                                                          const std::stop_token& stop) {
    // Questions are grouped by the folder git runs in. Build folders inside a known repository
    // share the key "repository <root>", so one git run answers all of them. Any other build
    // folder is keyed by its own path and asked alone; the prefix keeps the two kinds of key
    // apart.
    struct Question {
        std::string folder;                  // where git runs
        std::vector<std::string> paths;      // relative to folder
        std::vector<const Artifact*> asking; // one per path
    };
    std::map<std::string, Question> byFolder;
    for (const Artifact& artifact : artifacts) {
        // Other artifact names, and every artifact when git is missing, get no entry.
        // buildFolderRow reads a missing entry as zero tracked files.
        if (artifact.name != "build" || !git) {
            continue;
        }
        const auto found = infos.find(artifact.project);
        // A project lies in a repository when projectInfo found a root above it, or when the
        // project itself holds ".git".
        const bool inRepository = found != infos.end() && (found->second.root != artifact.project ||
                                                           exists(artifact.project + "/.git"));
        const std::string folder = inRepository ? found->second.root : artifact.project;
        Question& question = byFolder[inRepository ? "repository " + folder : artifact.path];
        question.folder = folder;
        // Paths are given to git relative to the folder it runs in: root "/r" and artifact
        // "/r/app/build" give "app/build".
        question.paths.push_back(artifact.path.substr(folder.size() + 1));
        question.asking.push_back(&artifact);
    }
    std::vector<Question> questions;
    for (auto& [key, question] : byFolder) {
        questions.push_back(std::move(question));
    }
    std::map<std::string, std::int64_t> tracked;
    const auto answers =
        model::Concurrency::map(questions, kBuildRowLimit, stop, [&](const Question& question) {
            // Most build folders hold nothing tracked, which the index shows without git.
            if (GitIndex::listsNoneOf(question.folder, question.paths)) {
                // Skips running git when GitIndex reports that none of the paths is listed, and
                // answers zero for each.
                return std::vector<std::int64_t>(question.paths.size(), 0);
            }
            return git->trackedFiles(question.folder, question.paths, stop);
        });
    for (std::size_t index = 0; index < answers.size(); ++index) {
        for (std::size_t path = 0; path < answers[index].size(); ++path) {
            // answers[index] pairs with questions[index], and each count is filed under the path
            // of the artifact that asked. Negative counts are kept, and scan reads them as folders
            // git couldn't be asked about.
            tracked[questions[index].asking[path]->path] = answers[index][path];
        }
    }
    return tracked;
}

std::optional<CleanupItem> buildFolderRow(const Artifact& artifact,
                                          const model::FileSizer::Measurement& measured,
                                          const ProjectInfos& infos,
                                          const model::ScanContext& context,
                                          const std::map<std::string, std::int64_t>& trackedFiles) {
    // A build folder that couldn't be read whole, or that allocates nothing, gives no row.
    if (!measured.readable || measured.allocated <= 0) {
        return std::nullopt;
    }
    auto target = model::FileTarget::identity(artifact.path);
    if (!target) {
        return std::nullopt;
    }
    const auto found = infos.find(artifact.project);
    const ProjectScanner::ProjectInfo* info = found == infos.end() ? nullptr : &found->second;
    const std::string root = info != nullptr ? info->root : artifact.project;
    // The project's last activity both dates the item and gives the "project changed" fact.
    const auto date = info != nullptr ? info->lastActivity : std::nullopt;

    // Only "build" is a name that projects also use for folders they commit.
    const auto counted = trackedFiles.find(artifact.path);
    const std::int64_t tracked = counted != trackedFiles.end() ? counted->second : 0;
    std::vector<std::string> facts{model::PathDisplay::abbreviated(artifact.path, context.home)};
    if (date) {
        facts.push_back(changedText(*date, context.now));
    }
    if (tracked > 0) {
        facts.push_back(trackedText(tracked));
    }
    CleanupItem item = makeItem(CategoryID::projects, artifact.path, std::move(*target));
    item.title = info != nullptr ? info->title : lastComponent(artifact.project);
    item.badge = artifact.name;
    item.detail = model::Text::joined(facts);
    item.size = measured.allocated;
    item.date = date;
    // projectPath is set only when the root is not the home folder itself.
    if (root != context.home) {
        item.projectPath = root;
    }
    // Any tracked file makes the row ask for a check before it is removed, since the folder holds
    // committed work.
    if (tracked > 0) {
        item.safetyLevel = model::Safety::askAI;
    }
    return item;
}

std::optional<CleanupItem> largeFileRow(const LargeFile& file, const model::ScanContext& context,
                                        const platform::FileFacts& fileFacts,
                                        const std::stop_token& stop) {
    // A file that yields no watching target gives no row.
    auto target = model::FileTarget::watching(file.path, stop);
    if (!target) {
        return std::nullopt;
    }
    std::optional<model::Clock::time_point> date =
        ProjectActivity::lastOpened(file.path, fileFacts);
    // Falls back to the modification time when the system keeps no last-used date for the file.
    if (struct stat status{}; !date && ::lstat(file.path.c_str(), &status) == 0) {
        date = platform::saturatingDate(status.st_mtim);
    }
    std::vector<std::string> facts{
        model::PathDisplay::abbreviated(parentFolder(file.path), context.home)};
    if (date) {
        facts.push_back(openedText(*date, context.now));
    }
    CleanupItem item = makeItem(CategoryID::largeFiles, file.path, std::move(*target));
    item.title = lastComponent(file.path);
    item.detail = model::Text::joined(facts);
    item.size = file.size;
    item.date = date;
    return item;
}

ProjectInfos projectInfos(const std::vector<Artifact>& artifacts, const std::string& home,
                          const std::stop_token& stop) {
    // Several artifacts of one project need its info once, so the projects are deduplicated, and
    // the std::set sorts them.
    const std::set<std::string> distinct = [&] {
        std::set<std::string> projects;
        for (const Artifact& artifact : artifacts) {
            projects.insert(artifact.project);
        }
        return projects;
    }();
    const std::vector<std::string> projects(distinct.begin(), distinct.end());
    ProjectInfos infos;
    for (auto& info :
         model::Concurrency::map(projects, kProjectInfoLimit, stop, [&](const std::string& path) {
             return ProjectScanner::projectInfo(path, home);
         })) {
        std::string key = info.path;
        infos.emplace(std::move(key), std::move(info));
    }
    return infos;
}

} // namespace

// The default scanner reads file facts from a freshly made FileFacts.
ProjectScanner::ProjectScanner() : ProjectScanner(std::make_shared<platform::FileFacts>()) {}

ProjectScanner::ProjectScanner(std::shared_ptr<const platform::FileFacts> facts)
    : m_facts(std::move(facts)) {}

std::vector<CategoryID> ProjectScanner::categories() const {
    return {CategoryID::projects, CategoryID::worktrees, CategoryID::largeFiles,
            CategoryID::duplicates};
}

model::ScanResults ProjectScanner::scan(const model::ScanContext& context,
                                        std::stop_token stop) const {
    Walk walk(context, *m_facts, stop);
    // Roots are walked one after another on this thread, and a stop ends the loop before the next
    // root.
    for (const std::string& root : distinctRoots(context.roots, context.home)) {
        if (stop.stop_requested()) {
            break;
        }
        if (context.progress) {
            context.progress->setFolder(model::PathDisplay::abbreviated(root, context.home));
        }
        walk.run(root);
    }
    // The build folders are measured while the rest is worked out: nothing else needs their sizes.
    const auto measure = [&] {
        return model::Concurrency::map(
            walk.artifacts(), kBuildRowLimit, stop, [&](const Artifact& artifact) {
                return model::FileSizer::measure(artifact.path, context.progress.get(), stop);
            });
    };
    // The packaged task lets the sizes be collected through the same future, whether the task ran
    // on the measurer thread or here.
    std::packaged_task<std::vector<model::FileSizer::Measurement>()> measurement(measure);
    std::future<std::vector<model::FileSizer::Measurement>> measuring = measurement.get_future();
    std::jthread measurer;
    // Without a thread to spare the sizes are worked out on this one, when they are wanted.
    const bool isMeasuredAside =
        platform::ThreadBudget::tryStart(measurer, [&measurement] { measurement(); });
    model::ScanOutput duplicates = DuplicateFinder::items(
        walk.duplicateCandidates(), context.progress.get(), stop, *m_facts, context.now);
    model::ScanOutput worktrees = WorktreeFinder::items(walk.mainRepositories(), context, stop);

    const ProjectInfos infos = projectInfos(walk.artifacts(), context.home, stop);
    const bool needsGit =
        std::any_of(walk.artifacts().begin(), walk.artifacts().end(),
                    [](const Artifact& artifact) { return artifact.name == "build"; });
    // A Git instance is looked up only when at least one artifact is named "build".
    const std::optional<Git> git = needsGit ? Git::find(context.tools) : std::nullopt;
    // git answers while the build folders are measured.
    const auto tracked = trackedInBuildFolders(walk.artifacts(), infos, git, stop);
    if (!isMeasuredAside) {
        measurement();
    }
    // get blocks until the measurement is done. measured[index] pairs with
    // walk.artifacts()[index].
    const std::vector<model::FileSizer::Measurement> measured = measuring.get();
    std::vector<std::optional<CleanupItem>> buildRows;
    // A build folder git couldn't be asked about for want of descriptors may hold committed
    // files: it is left out, and counted as such, rather than shown as holding none.
    std::int64_t unasked = 0;
    // A negative tracked count marks a build folder git couldn't be asked about.
    const auto isUnasked = [&](std::size_t index) {
        const auto counted = tracked.find(walk.artifacts()[index].path);
        return counted != tracked.end() && counted->second < 0;
    };
    for (std::size_t index = 0; index < measured.size(); ++index) {
        if (isUnasked(index)) {
            ++unasked;
            continue;
        }
        // Rows that buildFolderRow declines stay as nullopt in the list handed to largestFirst.
        buildRows.push_back(
            buildFolderRow(walk.artifacts()[index], measured[index], infos, context, tracked));
    }
    std::vector<CleanupItem> builds = largestFirst(std::move(buildRows));
    std::vector<std::optional<CleanupItem>> largeRows;
    for (const LargeFile& file : walk.largeFiles()) {
        largeRows.push_back(largeFileRow(file, context, *m_facts, stop));
    }
    std::vector<CleanupItem> large = largestFirst(std::move(largeRows));

    // A build folder that is there but couldn't be measured whole gives no row: the notes count
    // it, so the list doesn't pass for complete. One left out only for want of descriptors is
    // no matter of access.
    std::int64_t unreadable = walk.unreadable();
    std::int64_t leftOut = walk.foldersLeftOut() + unasked;
    // After a stop, interrupted measurements are not readable and would be miscounted as
    // unreadable folders, so they are not counted at all.
    if (!stop.stop_requested()) {
        for (std::size_t index = 0; index < measured.size(); ++index) {
            struct stat status {};
            if (!measured[index].readable && !isUnasked(index) &&
                ::lstat(walk.artifacts()[index].path.c_str(), &status) == 0) {
                // lstat keeps a folder that vanished after the walk out of the count. The ternary
                // picks the counter: a measurement that left folders out for want of descriptors
                // adds to leftOut, and any other failure adds to unreadable.
                ++(measured[index].foldersLeftOut > 0 ? leftOut : unreadable);
            }
        }
    }
    std::vector<std::string> notes;
    if (unreadable > 0) {
        notes.push_back(unreadableFoldersNote(unreadable));
    }
    if (leftOut > 0) {
        notes.push_back(foldersLeftOutNote(leftOut));
    }
    model::ScanResults results;
    // The same notes are attached to Projects and to Large Files, both of which come from this
    // walk.
    results[CategoryID::projects] = {std::move(builds), notes, std::nullopt};
    results[CategoryID::worktrees] = std::move(worktrees);
    results[CategoryID::largeFiles] = {std::move(large), notes, std::nullopt};
    results[CategoryID::duplicates] = std::move(duplicates);
    return results;
}

// Standardizes the roots and sorts them, so a folder comes before every folder nested in it; one
// pass then keeps only the outermost ones. Example: "/a/b", "/a" and "/ab" sort to "/a", "/a/b",
// "/ab". "/a/b" is covered by "/a", but "/ab" is not, because the character after the prefix is
// not "/".
std::vector<std::string> ProjectScanner::distinctRoots(const std::vector<std::string>& roots,
                                                       const std::string& home) {
    std::vector<std::string> sorted;
    sorted.reserve(roots.size());
    for (const std::string& root : roots) {
        // An empty entry would otherwise count as the folder enclosing every other one.
        if (std::string path = standardized(root, home); !path.empty()) {
            sorted.push_back(std::move(path));
        }
    }
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> kept;
    for (const std::string& path : sorted) {
        const bool covered = std::any_of(kept.begin(), kept.end(), [&](const std::string& outer) {
            return path == outer ||
                   (path.starts_with(outer) &&
                    (outer == "/" || (path.size() > outer.size() && path[outer.size()] == '/')));
        });
        if (!covered) {
            kept.push_back(path);
        }
    }
    // Missing roots and roots that aren't folders are dropped after the nesting pass. The test
    // uses lstat, so a root that is a symbolic link is dropped too.
    std::erase_if(kept, [](const std::string& path) {
        struct stat status {};
        return ::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode);
    });
    return kept;
}

ProjectScanner::ProjectInfo ProjectScanner::projectInfo(const std::string& project,
                                                        const std::string& home) {
    // The info starts as the project itself: its path as the root, its last component as the
    // title, and its own activity.
    ProjectInfo info{project, project, lastComponent(project),
                     ProjectActivity::lastActivity(project)};
    std::string folder = project;
    std::optional<std::string> root;
    // Tests the project and up to five parent folders for ".git". It stops before reaching the
    // home folder or any folder no longer than it, so home and the folders above it are never
    // taken as a root.
    for (int tested = 0; tested < kRepositoryClimb && !folder.empty(); ++tested) {
        if (folder == home || folder.size() <= home.size()) {
            break;
        }
        if (exists(folder + "/.git")) {
            root = folder;
            break;
        }
        folder = parentFolder(folder);
    }
    // Example with home "/Users/me": project "/Users/me/code/repo/app" with
    // "/Users/me/code/repo/.git" gets root ".../repo" and the title "repo › app". A root equal to
    // the project keeps the plain title.
    if (root && *root != project) {
        info.root = *root;
        info.title = lastComponent(*root) + " \u203A " + project.substr(root->size() + 1);
        // The repository's git dates are folded in, so git activity at the root counts for the
        // nested project.
        for (const auto date : ProjectActivity::gitDates(*root)) {
            ProjectActivity::fold(info.lastActivity, date);
        }
    }
    return info;
}

std::string ProjectScanner::unreadableFoldersNote(std::int64_t count) {
    return model::Text::localizedCount(
        "%lld folders couldn't be read. Check the folders' permissions.",
        "%lld folder couldn't be read. Check the folder's permissions.",
        "Note above Projects and Large Files; %lld is the number of folders", count, {count});
}

std::string ProjectScanner::foldersLeftOutNote(std::int64_t count) {
    return model::Text::localizedCount(
        "%lld folders were left out because too many files were open at once. Scan again.",
        "%lld folder was left out because too many files were open at once. Scan again.",
        "Note above a list or the storage analysis; %lld is the number of folders that weren't "
        "measured because the app had no file descriptor to spare",
        count, {count});
}

} // namespace tarvik::scanners
