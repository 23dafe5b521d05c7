#include "services/Mover.h"

#include "model/ByteCountFormatter.h"
#include "model/FileSizer.h"
#include "model/FolderFingerprint.h"
#include "model/ProcessRunner.h"
#include "model/Text.h"
#include "platform/ErrorText.h"
#include "platform/FolderReader.h"
#include "platform/PathText.h"
#include "platform/RaceHooks.h"
#include "platform/TreeRemoval.h"
#include "platform/UniqueFd.h"
#include "services/ContentComparison.h"
#include "services/MountsInside.h"
#include "services/MoveProgress.h"
#include "services/MoveWorkFolder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

namespace tarvik::services {

namespace {

namespace Text = model::Text;
namespace FolderFingerprint = model::FolderFingerprint;
using Fingerprint = FolderFingerprint::Fingerprint;
using FolderFingerprint::Stoppable;

std::string stoppedText() {
    return Text::localized("Stopped. The original wasn't changed.",
                           "Move to another disk: the user stopped the move");
}

std::string changedText() {
    return Text::localized(
        "The original changed while it was copied. Nothing was changed; try again.",
        "Move to another disk: the item changed during the copy");
}

// matching counts the original's files that the copy holds: never more than files, though a
// copy can hold more files than its original (what it holds besides matches nothing).
std::string mismatchText(std::int64_t matching, std::int64_t files) {
    matching = std::clamp<std::int64_t>(matching, 0, files);
    // Counted by all files: "of 1 file" is the word that agrees with a number.
    return Text::localizedCount(
        "The copy didn't match the original (%lld of %lld files). The original wasn't changed.",
        "The copy didn't match the original (%lld of %lld file). The original wasn't changed.",
        "Move to another disk: the copy differs; the numbers are files that matched and all "
        "files; the forms follow the number of all files",
        files, {matching, files});
}

std::string mountedInsideText(MountsInside::Mount mount) {
    switch (mount) {
    case MountsInside::Mount::otherDisk:
        return Text::localized("Another disk is mounted inside it, so it can't be moved. Nothing "
                               "was changed.",
                               "Move to another disk: another disk is mounted inside the item");
    case MountsInside::Mount::otherFileSystem:
        return Text::localized("Another file system is inside it, so it can't be moved. Nothing "
                               "was changed.",
                               "Move to another disk: a folder inside the item lies on another "
                               "file system that is not mounted there, such as a btrfs subvolume");
    case MountsInside::Mount::unknown:
        return Text::localized("Tarvik couldn't tell whether another disk is mounted inside it, so "
                               "it can't be moved. Nothing was changed.",
                               "Move to another disk: the system tells neither through the file "
                               "system nor through its mount table whether a disk is mounted "
                               "inside the item");
    case MountsInside::Mount::none:
    case MountsInside::Mount::ofThisDisk:
        break;
    }
    return Text::localized("Another folder or file is mounted inside it, so it can't be moved. "
                           "Nothing was changed.",
                           "Move to another disk: a folder or file of the same disk is mounted "
                           "inside the item (a bind mount)");
}

std::string mountPointText() {
    return Text::localized("It is a mount point, so it can't be moved. Nothing was changed.",
                           "Move to another disk: the item itself is where a disk, folder or file "
                           "is mounted");
}

std::string compareShortText() {
    return Text::localized("The copy couldn't be compared with the original because too many "
                           "files were open at once. The original wasn't changed; try again.",
                           "Move to another disk: the app had no file descriptor to spare for "
                           "reading the copy and the original");
}

// The copying tool's message as a part of a sentence: without the name it gives itself at the
// start of each line ("/usr/bin/cp: ", "cp: ") and without a full stop of its own, which the
// sentence around it gives in the interface's language.
std::string toolMessage(const std::string& message, const std::string& tool) {
    const std::string name = tool.substr(tool.find_last_of('/') + 1);
    std::string text;
    std::size_t start = 0;
    while (start <= message.size()) {
        const std::size_t end = std::min(message.find('\n', start), message.size());
        std::string_view line(message.data() + start, end - start);
        for (const std::string& prefix : {tool + ": ", name + ": "}) {
            if (line.starts_with(prefix)) {
                line.remove_prefix(prefix.size());
                break;
            }
        }
        text += (text.empty() ? "" : "\n") + std::string(line);
        start = end + 1;
    }
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

std::string copyFailedText(const std::string& message, const std::string& tool) {
    return Text::localized("Copy failed: %@.",
                           "Move to another disk: the copy failed; %@ is the copying tool's "
                           "message, without a full stop: end the sentence as your sentences end",
                           {toolMessage(message, tool)});
}

// The copy was made and proven but couldn't be put under its name or onto the disk itself.
std::string notWrittenText(const std::string& message) {
    return Text::localized(
        "The copy couldn't be written to the disk: %@. The original wasn't changed.",
        "Move to another disk: placing the copy or writing it to the destination disk failed "
        "after it was copied and checked; %@ is the system's message",
        {message});
}

std::string leftoversText(std::int64_t bytes) {
    return Text::localized(
        "An earlier move that didn't finish had left %@ in that folder; that space was given back.",
        "Move to another disk: the work folders of killed moves were removed; %@ is their size",
        {model::formatBytes(bytes)});
}

std::string keptLeftoverText(const std::string& folder) {
    return Text::localized(
        "An earlier move that didn't finish left what may be someone's saved work; it is kept in "
        "\u201C%@\u201D.",
        "Move to another disk: the work folder of a move killed while it was undoing itself was "
        "kept, as it may hold files someone saved there; %@ is that folder",
        {folder});
}

std::string stuckLeftoverText(const std::string& folder, std::int64_t bytes) {
    return Text::localized(
        "An earlier move that didn't finish left “%@”, which couldn't be removed; it still takes "
        "up %@.",
        "Move to another disk: the work folder of a move killed midway couldn't be removed by "
        "this move; the first %@ is that folder, the second its size",
        {folder, model::formatBytes(bytes)});
}

std::string workLeftText(const std::string& work, std::int64_t bytes) {
    return Text::localized(
        "The move's work folder \u201C%@\u201D couldn't be removed; it still takes up %@.",
        "Move to another disk: the folder the move copied into couldn't be removed at its end "
        "(a copy in it can't be deleted); the first %@ is that folder, the second its size",
        {work, model::formatBytes(bytes)});
}

// What is left of a work folder once it was removed: the space it still takes, or nothing when
// it went.
std::optional<std::int64_t> removeWorkFolder(const std::string& work) {
    if (MoveWorkFolder::remove(work).isComplete()) {
        return std::nullopt;
    }
    struct stat status {};
    if (::lstat(work.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return model::FileSizer::measure(work).allocated;
}

std::string takenText(const std::string& name) {
    return Text::localized("\u201C%@\u201D already exists in that folder.",
                           "Move to another disk: the name is taken; %@ is the name", {name});
}

// Same names, sizes and count; times and identities differ in a copy by nature.
bool copyMatches(const Fingerprint& copy, const Fingerprint& original) {
    return copy.files == original.files && copy.bytes == original.bytes &&
           copy.unreadable == original.unreadable && copy.layout == original.layout;
}

bool isFolder(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool hasIdentity(const std::string& path, platform::DeviceID device, std::uint64_t inode) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && device.isDeviceOf(status) &&
           static_cast<std::uint64_t>(status.st_ino) == inode;
}

// What a roll back leaves at the destination: our copies that changed since they were placed,
// and anything someone saved under a placed name while it was being taken back.
struct RollBack {
    std::vector<std::string> staying;     // names at the destination
    std::vector<std::string> keptAsides;  // in the work folder: someone's, not ours
    std::string keptFolder;               // where the work folder with those was kept, if so
    std::optional<std::int64_t> workLeft; // the space of the work folder that couldn't go
};

std::string withRollBack(std::string reason, const RollBack& rolledBack, const std::string& work) {
    for (const std::string& name : rolledBack.staying) {
        reason += " " + Text::localized("\u201C%@\u201D stays in that folder.",
                                        "Move to another disk: after a failed move, a copy (or "
                                        "what someone saved under its name) was left; %@ is the "
                                        "name",
                                        {name});
    }
    if (!rolledBack.keptFolder.empty()) {
        reason += " " + Text::localized("Something saved there meanwhile is in \u201C%@\u201D.",
                                        "Move to another disk: a file saved during the roll back "
                                        "couldn't be put back; %@ is the folder that holds it",
                                        {rolledBack.keptFolder});
    }
    if (rolledBack.workLeft) {
        reason += " " + workLeftText(work, *rolledBack.workLeft);
    }
    return reason;
}

struct PlacedRecord {
    std::string copy;
    std::string final;
    platform::DeviceID device;
    std::uint64_t inode = 0;
    Fingerprint print;
};

// One move's writing phases over its parts, from the first copy to the last placing.
class MoveRun {
public:
    MoveRun(const Mover::Settings& settings, std::string copier,
            const std::vector<model::FileTarget>& parts,
            const std::vector<Fingerprint>& firstPrints, std::string destination, std::string work,
            std::stop_token stop)
        : m_settings(settings), m_copier(std::move(copier)), m_parts(parts),
          m_firstPrints(firstPrints), m_destination(std::move(destination)),
          m_work(std::move(work)), m_stop(std::move(stop)),
          m_destinationFd(::open(m_destination.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
          m_workFd(::openat(m_destinationFd.get(), platform::lastComponent(m_work).c_str(),
                            O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {}

    // Copies and proves every part; the failure text, or nothing.
    std::optional<std::string> copyAll();
    // Places every copy and checks the originals once more; the failure text, or nothing.
    std::optional<std::string> placeAll();
    // Takes back every placed copy that is still exactly as placed, then removes the work folder,
    // or, when it now holds something of someone else's, keeps only that under a name no
    // clean-up takes.
    RollBack rollBack();

    const std::string& firstFinal() const { return m_placed.front().final; }

private:
    std::string copyPath(const model::FileTarget& part) const {
        return platform::childPath(MoveWorkFolder::copiesFolder(m_work),
                                   platform::lastComponent(part.path));
    }
    std::string finalPath(const model::FileTarget& part) const {
        return platform::childPath(m_destination, platform::lastComponent(part.path));
    }
    std::optional<std::string> copyOne(std::size_t index);
    std::optional<std::string> compareContents(std::size_t index);
    std::optional<std::string> checkOriginals() const;
    bool isUntouched(const PlacedRecord& record) const;
    bool takeBack(const PlacedRecord& record, std::size_t index, RollBack& rolledBack) const;
    std::string keepWorkFolder(const std::vector<std::string>& keptAsides) const;
    bool stopped() const { return m_stop.stop_requested(); }

    const Mover::Settings& m_settings;
    std::string m_copier;
    const std::vector<model::FileTarget>& m_parts;
    const std::vector<Fingerprint>& m_firstPrints;
    std::string m_destination;
    std::string m_work;
    std::stop_token m_stop;
    // Held from the start, so that a roll back renames inside these very folders.
    platform::UniqueFd m_destinationFd;
    platform::UniqueFd m_workFd;
    std::vector<Fingerprint> m_copyPrints;
    std::vector<PlacedRecord> m_placed;
};

std::optional<std::string> MoveRun::copyAll() {
    for (std::size_t index = 0; index < m_parts.size(); ++index) {
        if (auto failure = copyOne(index)) {
            return failure;
        }
    }
    if (stopped()) {
        return stoppedText();
    }
    return checkOriginals();
}

std::optional<std::string> MoveRun::copyOne(std::size_t index) {
    const model::FileTarget& part = m_parts[index];
    const Fingerprint& first = m_firstPrints[index];
    const std::string copy = copyPath(part);
    const auto result =
        model::ProcessRunner::run(m_copier, {"-a", "-T", "--reflink=auto", "--", part.path, copy},
                                  m_settings.copyTimeout, {}, m_stop);
    if (const auto* failure = std::get_if<model::ProcessRunner::Failure>(&result)) {
        return stopped() ? stoppedText() : failure->description();
    }
    const auto& output = std::get<model::ProcessRunner::Output>(result);
    if (output.status != 0 || output.timedOut) {
        return stopped() ? stoppedText() : copyFailedText(output.errorMessage(), m_copier);
    }
    if (stopped()) {
        return stoppedText();
    }
    m_copyPrints.push_back(FolderFingerprint::fingerprint(copy, Stoppable::yes, m_stop));
    if (stopped()) {
        return stoppedText();
    }
    if (!copyMatches(m_copyPrints.back(), first)) {
        // Mounted inside meanwhile: the copy holds what the mount shows, and the count of files
        // that match would tell nothing.
        if (const auto mount =
                MountsInside::below(part.path, MountsInside::Table::read(), nullptr, m_stop);
            mount != MountsInside::Mount::none) {
            return mountedInsideText(mount);
        }
        // The copy's files, as many as the original has at most.
        return mismatchText(m_copyPrints.back().files, first.files);
    }
    if (!(FolderFingerprint::fingerprint(part.path, Stoppable::yes, m_stop) == first)) {
        return stopped() ? stoppedText() : changedText();
    }
    if (m_settings.compareContents) {
        return compareContents(index);
    }
    return std::nullopt;
}

// Equal names and sizes don't prove equal bytes: every file of the copy is read and compared
// with its original.
std::optional<std::string> MoveRun::compareContents(std::size_t index) {
    const model::FileTarget& part = m_parts[index];
    const auto comparison =
        ContentComparison::compare(part.path, copyPath(part), m_settings.readThreads, m_stop);
    if (stopped()) {
        return stoppedText();
    }
    // Files not read can't be told apart from files that differ: no verdict on them.
    if (comparison.leftOut > 0) {
        return compareShortText();
    }
    if (comparison.differing > 0) {
        const std::int64_t files = m_firstPrints[index].files;
        return mismatchText(files - comparison.differing, files);
    }
    return std::nullopt;
}

std::optional<std::string> MoveRun::checkOriginals() const {
    for (std::size_t index = 0; index < m_parts.size(); ++index) {
        if (!(FolderFingerprint::fingerprint(m_parts[index].path, Stoppable::yes, m_stop) ==
              m_firstPrints[index])) {
            return stopped() ? stoppedText() : changedText();
        }
    }
    return std::nullopt;
}

std::optional<std::string> MoveRun::placeAll() {
    for (std::size_t index = 0; index < m_parts.size(); ++index) {
        const model::FileTarget& part = m_parts[index];
        const std::string copy = copyPath(part);
        const std::string final = finalPath(part);
        const auto placement =
            MovePlacement::placeWithoutReplacing(copy, final, m_settings.renameExclusive, m_stop);
        if (const auto* placed = std::get_if<MovePlacement::Placed>(&placement)) {
            // A renamed folder keeps its files' identities; a file's status time changed.
            Fingerprint print = isFolder(final)
                                    ? m_copyPrints[index]
                                    : FolderFingerprint::fingerprint(final, Stoppable::no);
            m_placed.push_back({copy, final, placed->device, placed->inode, print});
        } else if (const auto* failed = std::get_if<MovePlacement::Failed>(&placement)) {
            return stopped() ? stoppedText() : notWrittenText(failed->reason);
        } else {
            return takenText(platform::lastComponent(part.path));
        }
    }
    if (stopped()) {
        return stoppedText();
    }
    return checkOriginals();
}

// Only what is still exactly what we placed goes back; anything else (opened and saved,
// replaced) is someone's data now and stays.
bool MoveRun::isUntouched(const PlacedRecord& record) const {
    if (!hasIdentity(record.final, record.device, record.inode) || record.print.unreadable != 0) {
        return false;
    }
    const Fingerprint now = FolderFingerprint::fingerprint(record.final, Stoppable::no);
    return now.unreadable == 0 && now.isIdenticalTo(record.print) &&
           hasIdentity(record.final, record.device, record.inode);
}

// Renames the placed name into the work folder without replacing anything there, then looks at
// what arrived: something saved under the name, or into the placed copy, after the checks goes
// back where it was.
bool MoveRun::takeBack(const PlacedRecord& record, std::size_t index, RollBack& rolledBack) const {
    const std::string name = platform::lastComponent(record.final);
    // Set aside as "back N", a name only a roll back gives: the copies lie in the copies folder
    // (a file's copy stays there when its name was claimed), so none is taken for it, and should
    // the move be killed now, the clean-up of leftovers knows the folder may hold someone's work.
    const std::string aside = MoveWorkFolder::takenBackName(index);
    platform::RaceHooks::afterLook(m_destinationFd.get(), name.c_str());
    if (!m_destinationFd || !m_workFd ||
        ::renameat2(m_destinationFd.get(), name.c_str(), m_workFd.get(), aside.c_str(),
                    RENAME_NOREPLACE) != 0) {
        return false;
    }
    struct stat arrived {};
    // Under its old name it could still change until the rename: what arrived is compared once
    // more, now that no one saves into it by that name (the rename changed a file's status
    // time, so that stamp is left out).
    if (::fstatat(m_workFd.get(), aside.c_str(), &arrived, AT_SYMLINK_NOFOLLOW) == 0 &&
        record.device.isDeviceOf(arrived) &&
        static_cast<std::uint64_t>(arrived.st_ino) == record.inode) {
        const Fingerprint now =
            FolderFingerprint::fingerprint(platform::childPath(m_work, aside), Stoppable::no);
        if (now.unreadable == 0 && now == record.print) {
            return true;
        }
    }
    if (::renameat2(m_workFd.get(), aside.c_str(), m_destinationFd.get(), name.c_str(),
                    RENAME_NOREPLACE) != 0) {
        rolledBack.keptAsides.push_back(aside);
    }
    return false;
}

RollBack MoveRun::rollBack() {
    RollBack rolledBack;
    for (std::size_t index = m_placed.size(); index-- > 0;) {
        const PlacedRecord& record = m_placed[index];
        if (!isUntouched(record) || !takeBack(record, index, rolledBack)) {
            rolledBack.staying.push_back(platform::lastComponent(record.final));
        }
    }
    if (rolledBack.keptAsides.empty()) {
        rolledBack.workLeft = removeWorkFolder(m_work);
    } else {
        rolledBack.keptFolder = keepWorkFolder(rolledBack.keptAsides);
    }
    return rolledBack;
}

// Our own copies go; what someone saved stays, in a folder renamed out of the way of every
// clean-up of leftovers. Should that rename fail, the taken-back entries still keep the next
// clean-up from removing it.
std::string MoveRun::keepWorkFolder(const std::vector<std::string>& keptAsides) const {
    const auto listing =
        platform::readFolderNamesAt(m_workFd.get(), ".", platform::FolderReader::FinalLink::refuse);
    for (const std::string& name : listing.names) {
        if (std::find(keptAsides.begin(), keptAsides.end(), name) == keptAsides.end()) {
            static_cast<void>(platform::TreeRemoval::removeAt(m_workFd.get(), name));
        }
    }
    return MoveWorkFolder::keep(m_work, m_settings.renameExclusive).value_or(m_work);
}

std::string copierPath(const platform::ToolPaths& tools) {
    const auto& candidates = tools.candidates("cp");
    if (auto found = model::ProcessRunner::firstExecutable(candidates)) {
        return *found;
    }
    return candidates.empty() ? std::string("/usr/bin/cp") : candidates.front();
}

} // namespace

Mover::Mover(const RemovalEngine& remover, const platform::ToolPaths& tools)
    : Mover(remover, tools, Settings{}) {}

Mover::Mover(const RemovalEngine& remover, const platform::ToolPaths& tools, Settings settings)
    : m_remover(remover), m_tools(tools), m_settings(std::move(settings)) {}

Mover::Outcome Mover::move(const model::CleanupItem& item, const std::string& destination,
                           const Progress& progress, std::stop_token stop) const {
    const auto* trash = std::get_if<model::TrashRemoval>(&item.removal);
    if (trash == nullptr || trash->targets.empty()) {
        return Failed{Text::localized("Only files and folders can be moved to another disk.",
                                      "Move to another disk: the item is no file or folder")};
    }
    const std::vector<model::FileTarget>& parts = trash->targets;
    for (const model::FileTarget& part : parts) {
        if (auto reason = m_remover.problem(part, stop)) {
            return Failed{*reason};
        }
        if (auto reason = m_remover.runningProblem(part.path, stop)) {
            return Failed{*reason};
        }
        if (auto reason = m_remover.usedByRunningApp(part)) {
            return Failed{*reason};
        }
    }
    if (auto reason = problem(destination, parts)) {
        return Failed{*reason};
    }
    // A move killed midway left its work folder; it goes before the space is measured.
    const MoveWorkFolder::Leftovers leftovers = MoveWorkFolder::removeLeftovers(destination);
    Outcome outcome = copyAndPlace(parts, destination, progress, std::move(stop));
    if (auto* moved = std::get_if<Moved>(&outcome)) {
        moved->leftoversFreed = leftovers.freed;
        moved->leftoversKept = leftovers.kept;
        for (const auto& stuck : leftovers.stuck) {
            moved->leftoversLeft.push_back({stuck.path, stuck.bytes});
        }
        return outcome;
    }
    auto& failed = std::get<Failed>(outcome);
    if (leftovers.freed > 0) {
        failed.reason += " " + leftoversText(leftovers.freed);
    }
    for (const std::string& kept : leftovers.kept) {
        failed.reason += " " + keptLeftoverText(kept);
    }
    for (const auto& stuck : leftovers.stuck) {
        failed.reason += " " + stuckLeftoverText(stuck.path, stuck.bytes);
    }
    return outcome;
}

Mover::Outcome Mover::copyAndPlace(const std::vector<model::FileTarget>& parts,
                                   const std::string& destination, const Progress& progress,
                                   std::stop_token stop) const {
    std::vector<Fingerprint> firstPrints;
    std::vector<std::int64_t> partBytes;
    const MountsInside::Table mountTable = MountsInside::Table::read();
    for (const model::FileTarget& part : parts) {
        // What is mounted there would be copied whole, and then the original couldn't go.
        if (MountsInside::isMountPoint(part.path)) {
            return Failed{mountPointText()};
        }
        MountsInside::Met met(part.device);
        firstPrints.push_back(FolderFingerprint::fingerprint(
            part.path, Stoppable::yes, stop,
            [&met](const platform::ParallelWalk::Entry& entry) { met.see(entry); }));
        partBytes.push_back(firstPrints.back().bytes);
        if (firstPrints.back().unreadable > 0) {
            return Failed{Text::localized(
                "Some files in it can't be read, so the copy couldn't be checked. Nothing was "
                "changed.",
                "Move to another disk: some files of the item can't be read")};
        }
        if (const auto mount = MountsInside::below(part.path, mountTable, &met, stop);
            mount != MountsInside::Mount::none) {
            return Failed{mountedInsideText(mount)};
        }
    }
    if (stop.stop_requested()) {
        return Failed{stoppedText()};
    }
    const std::int64_t needed =
        spaceNeeded(parts, partBytes, m_settings.lacksExclusiveRename(destination));
    if (auto reason = spaceProblem(needed, m_settings.freeBytes(destination))) {
        return Failed{*reason};
    }

    std::string work;
    // Held until the move ends, so that a move started meanwhile leaves the work folder alone.
    platform::UniqueFd workLock;
    if (MoveWorkFolder::create(destination, &work, &workLock) != 0) {
        return Failed{Text::localized("Tarvik can't write to that folder.",
                                      "Move to another disk: the chosen folder can't be written")};
    }
    const Progress report = progress ? progress : [](std::int64_t, std::int64_t) {};
    MoveProgress reporter(destination, m_settings.freeBytes(destination).value_or(0), needed,
                          m_settings.freeBytes, report, m_settings.progressInterval);
    MoveRun run(m_settings, copierPath(m_tools), parts, firstPrints, destination, work, stop);
    if (auto failure = run.copyAll()) {
        reporter.stop();
        if (const auto left = removeWorkFolder(work)) {
            return Failed{*failure + " " + workLeftText(work, *left)};
        }
        return Failed{*failure};
    }
    std::optional<std::string> failure = run.placeAll();
    // Reading the copies back proved them only as the system holds them in memory: they must
    // be on the disk before an original goes, or a power cut or a pulled disk could lose both.
    if (!failure) {
        if (const int error = m_settings.syncFileSystem(destination); error != 0) {
            failure = notWrittenText(platform::errorText(error));
        }
    }
    if (failure) {
        reporter.stop();
        const RollBack rolledBack = run.rollBack();
        return Failed{withRollBack(*failure, rolledBack, work)};
    }
    // On volumes that can't rename exclusively this still holds the work copies of file parts.
    const std::optional<std::int64_t> workLeft = removeWorkFolder(work);
    reporter.stop();
    report(needed, needed);
    // Everything is placed and proven: finishing is not cut short by a stop, so a stop now
    // can't leave the item both here and there.
    if (auto reason = m_remover.moveToTrash(parts, {})) {
        std::string text = Text::localized(
            "Copied and verified, but the original couldn't go to the Trash: %@",
            "Move to another disk: the copy is in place but the original stayed; %@ is why",
            {*reason});
        if (workLeft) {
            text += " " + workLeftText(work, *workLeft);
        }
        return Failed{std::move(text)};
    }
    Moved moved{run.firstFinal()};
    if (workLeft) {
        moved.workLeft = work;
        moved.workLeftBytes = *workLeft;
    }
    return moved;
}

} // namespace tarvik::services
