/*
 * Probes whether this process may open the privacy database under the home folder, empties the
 * Trash and reveals paths in the file manager. Emptying runs a Finder script through osascript
 * when that tool is found, and otherwise calls platform::Trash::emptyFolders. Either way a failure
 * becomes one localized sentence: trashFailure builds it from Finder's error output, or
 * emptyingFailure and leftReason build it from an EmptyingFailure. Reveal first asks the session's
 * FileManager1 D-Bus service, through gdbus, to show the item, and falls back to opening the
 * parent folder with xdg-open. Full Disk Access settings are reported as absent.
 */
#include "model/SystemAccess.h"

#include "model/Text.h"
#include "model/Whitespace.h"
#include "platform/DescriptorBudget.h"
#include "platform/ErrorText.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::model::SystemAccess {

namespace {

using namespace std::chrono_literals;

// This path is appended to the home folder, so the probe is home plus this path.
constexpr std::string_view kPrivacyDatabase = "/Library/Application Support/com.apple.TCC/TCC.db";

// Finder gets 3,600 seconds; the runner 100 more, so Finder's own time-out answers first.
constexpr std::string_view kEmptyTrashScript = "with timeout of 3600 seconds\n"
                                               "    tell application \"Finder\" to empty trash\n"
                                               "end timeout";
constexpr auto kEmptyTrashTimeout = 3700s;
// This limit bounds each gdbus or xdg-open call made by reveal.
constexpr auto kRevealTimeout = 20s;

// A number in parentheses at the very end of text: where "(" stands and the number with its
// sign.
struct ErrorNumber {
    // This is the index of "(", so a caller can cut the number together with the spaces before it.
    std::size_t open = 0;
    std::string number;
};

// Example: "Item is busy. (-10)" gives open at the "(" and number "-10". "x (12a)", "(-)", "12)"
// and "x 12)" all give nothing.
std::optional<ErrorNumber> trailingErrorNumber(std::string_view text) {
    if (text.empty() || text.back() != ')') {
        return std::nullopt;
    }
    const std::size_t close = text.size() - 1;
    std::size_t start = close;
    // This walks back over digits only. At most one minus sign is then allowed before them.
    while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1])) != 0) {
        --start;
    }
    if (start == close) {
        return std::nullopt;
    }
    if (start > 0 && text[start - 1] == '-') {
        --start;
    }
    // The digits must be preceded by "(" and must not start the text.
    if (start == 0 || text[start - 1] != '(') {
        return std::nullopt;
    }
    return ErrorNumber{start - 1, std::string(text.substr(start, close - start))};
}

bool containsInUse(std::string_view text) {
    // A lowercased copy lets "In use" and "IN USE" match as well.
    std::string lower(text);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower.find("in use") != std::string::npos;
}

std::string stillEmptying() {
    return Text::localized("Finder is still emptying the Trash; it finishes on its own.",
                           "Empty Trash status");
}

// Finder's own sentence: after "got an error: ", without the error number at the end.
std::string findersMessage(const std::string& text) {
    std::string message = text;
    constexpr std::string_view kMarker = "got an error: ";
    if (const std::size_t found = message.find(kMarker); found != std::string::npos) {
        message.erase(0, found + kMarker.size());
    }
    if (const auto number = trailingErrorNumber(message)) {
        std::size_t cut = number->open;
        // Whitespace between the sentence and "(" is dropped as well.
        while (cut > 0 && std::isspace(static_cast<unsigned char>(message[cut - 1])) != 0) {
            --cut;
        }
        message.erase(cut);
    }
    return message;
}

// "file://" and the path with every byte but unreserved ones and "/" percent-encoded, so the
// URI holds no quote, space or backslash.
std::string fileUri(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += c;
        } else {
            uri += '%';
            // The high nibble comes first, then the low nibble, in uppercase hex.
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0x0F];
        }
    }
    return uri;
}

// Only a refusal tells that the permission is missing. Any other failure (the file gone
// meanwhile, a disk error, no memory, a signal, no descriptor even after the wait) tells nothing
// of it, and the user is not told of a permission that may well be there.
bool isRefusal(int error) {
    return error == EACCES || error == EPERM;
}

bool succeeded(const ProcessRunner::Result& result) {
    // A runner Failure counts as no success, as do a non-zero status and a time-out.
    const auto* output = std::get_if<ProcessRunner::Output>(&result);
    return output != nullptr && output->status == 0 && !output->timedOut;
}

bool showItem(const std::string& path, const platform::ToolPaths& tools, std::stop_token stop) {
    const auto gdbus = ProcessRunner::firstExecutable(tools.candidates("gdbus"));
    // Without gdbus this returns false, so reveal falls back to openParent.
    if (!gdbus) {
        return false;
    }
    // ShowItems takes a list of URIs and a startup-id string, and the last argument is that empty
    // startup id.
    const std::vector<std::string> arguments = {
        "call",
        "--session",
        "--dest",
        "org.freedesktop.FileManager1",
        "--object-path",
        "/org/freedesktop/FileManager1",
        "--method",
        "org.freedesktop.FileManager1.ShowItems",
        "['" + fileUri(path) + "']",
        "",
    };
    return succeeded(ProcessRunner::run(*gdbus, arguments, kRevealTimeout, {}, std::move(stop)));
}

void openParent(const std::string& path, const platform::ToolPaths& tools, std::stop_token stop) {
    std::string parent = path;
    // Trailing slashes go first, so "/a/b/" yields "/a". A lone "/" keeps its single character.
    while (parent.size() > 1 && parent.back() == '/') {
        parent.pop_back();
    }
    const std::size_t slash = parent.rfind('/');
    // A path with no slash has no parent to open.
    if (slash == std::string::npos) {
        return;
    }
    // The parent is everything before the last slash. "/a/b" gives "/a", and "/x" gives "/",
    // because the root's slash is kept.
    parent.erase(slash == 0 ? 1 : slash);
    struct stat status {};
    // stat follows links, and only an existing folder is handed to xdg-open.
    if (::stat(parent.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return;
    }
    if (const auto open = ProcessRunner::firstExecutable(tools.candidates("xdg-open"))) {
        // The outcome is not checked: this is the last fallback, and reveal returns nothing.
        ProcessRunner::run(*open, {fileUri(parent)}, kRevealTimeout, {}, std::move(stop));
    }
}

// Why the first thing an emptying left was left, as a sentence of its own.
std::string leftReason(const platform::Trash::EmptyingFailure& failure) {
    using Left = platform::Trash::Left;
    // systemError falls through to the generic sentence built from the system's error text below.
    switch (failure.reason) {
    case Left::systemError:
        break;
    case Left::symbolicLink:
        return Text::localized("It is a symbolic link, so it was left alone.",
                               "Empty Trash error: why a Trash folder wasn't emptied, a sentence "
                               "that follows its name");
    case Left::notOwnFolder:
        return Text::localized("It is not a folder of yours, so it was left alone.",
                               "Empty Trash error: why a Trash folder wasn't emptied (a link, "
                               "someone else's or on another disk), a sentence that follows its "
                               "name");
    case Left::folderChanged:
        return Text::localized("It changed while the Trash was being emptied, so it was left "
                               "alone.",
                               "Empty Trash error: why a Trash folder wasn't emptied, a sentence "
                               "that follows its name");
    case Left::changed:
        return Text::localized("It changed while it was being removed.",
                               "Empty Trash error: why an item stayed in the Trash, a sentence "
                               "that follows the name of the item");
    case Left::otherDisk:
        return Text::localized("Another disk is mounted at “%@”.",
                               "Empty Trash error: why an item stayed in the Trash, a sentence "
                               "that follows the name of the item; %@ is the name of the folder "
                               "inside it where another disk is mounted",
                               {failure.mountPoint});
    case Left::mounted:
        return Text::localized("Another folder or file is mounted at “%@”.",
                               "Empty Trash error: why an item stayed in the Trash, a sentence "
                               "that follows the name of the item; %@ is the name of the entry "
                               "inside it where a folder or file of a disk is mounted (a bind "
                               "mount)",
                               {failure.mountPoint});
    case Left::mountUnknown:
        return Text::localized("Something may be mounted at “%@”, so it was left alone.",
                               "Empty Trash error: why an item stayed in the Trash, a sentence "
                               "that follows the name of the item; %@ is the name of the entry "
                               "inside it where the system couldn't tell whether a disk, folder "
                               "or file is mounted",
                               {failure.mountPoint});
    }
    // Example: the message "Permission denied" becomes the sentence "Permission denied." in
    // English.
    return Text::localized("%@.",
                           "Empty Trash error: why an item stayed in the Trash, a sentence that "
                           "follows the name of the item; %@ is the system's message, such as "
                           "“Permission denied”: end it as your sentences end",
                           {platform::errorText(failure.error)});
}

// Whether what was left is a Trash folder (or a part of one) rather than an item in it.
bool isTrashFolder(platform::Trash::Left reason) {
    using Left = platform::Trash::Left;
    // These three reasons concern a Trash folder itself. The rest concern an item inside one, and
    // emptyingFailure picks its wording from this distinction.
    return reason == Left::symbolicLink || reason == Left::notOwnFolder ||
           reason == Left::folderChanged;
}

std::string emptyingFailure(const platform::Trash::EmptyingFailure& failure) {
    using Kind = platform::Trash::EmptyingFailure::Kind;
    // stopped and unreadable each return a complete sentence. Only left goes on to name the item
    // and its reason.
    switch (failure.kind) {
    case Kind::stopped:
        return Text::localized("Emptying the Trash was stopped.",
                               "Message when emptying the Trash was stopped, as when quitting");
    case Kind::unreadable:
        return Text::localized("Couldn't read the Trash: %@.",
                               "Empty Trash error: the Trash's list of items or of their "
                               "restore information couldn't be read, so what it holds "
                               "stays; %@ is the system's message",
                               {platform::errorText(failure.error)});
    case Kind::left:
        break;
    }
    const std::string reason = leftReason(failure);
    // Only the first item is named. Example: count 3 gives "3 items couldn't be removed from the
    // Trash. The first is “x”." followed by the reason sentence.
    if (failure.count > 1) {
        return Text::localizedCount(
            "%lld items couldn't be removed from the Trash. The first is “%@”. %@",
            "%lld item couldn't be removed from the Trash. The first is “%@”. %@",
            "Empty Trash error; %lld is the number of items and Trash folders left, the first "
            "%@ the name of the first of them, the second %@ a sentence saying why it was left",
            failure.count, {failure.count, failure.item, reason});
    }
    if (isTrashFolder(failure.reason)) {
        return Text::localized("“%@” couldn't be emptied. %@",
                               "Empty Trash error; the first %@ is the path of a Trash folder, "
                               "the second a sentence saying why it wasn't emptied",
                               {failure.item, reason});
    }
    return Text::localized("“%@” couldn't be removed from the Trash. %@",
                           "Empty Trash error; the first %@ is the name of an item in the Trash, "
                           "the second a sentence saying why it stayed",
                           {failure.item, reason});
}

} // namespace

bool hasFullDiskAccess(const std::string& home) {
    // The probe is the home folder joined with the privacy database path.
    const std::string probe = home + std::string(kPrivacyDatabase);
    struct stat status {};
    // No privacy database at all is a platform without this permission.
    if (::lstat(probe.c_str(), &status) != 0) {
        // lstat does not follow a link. Any failure other than a refusal, such as a missing file,
        // counts as having access.
        return !isRefusal(errno);
    }
    // A process out of descriptors is no sign of a missing permission: it waits for one.
    const int fd = platform::DescriptorBudget::patiently(
        [&] { return ::open(probe.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
    // O_NONBLOCK keeps the open from waiting if the path is a FIFO. Only a refusal from open means
    // no access.
    if (fd < 0) {
        return !isRefusal(errno);
    }
    ::close(fd);
    // The descriptor only tested the open, so it is closed right away.
    return true;
}

std::optional<std::string> emptyTrash(const platform::ToolPaths& tools,
                                      const platform::Trash& trash, std::stop_token stop) {
    // The result is nullopt on success; otherwise it is a sentence for the user.
    const auto osascript = ProcessRunner::firstExecutable(tools.candidates("osascript"));
    if (!osascript) {
        // Without osascript, the platform Trash is emptied directly, and any EmptyingFailure is
        // turned into a sentence.
        if (const auto failure = trash.emptyFolders(stop)) {
            return emptyingFailure(*failure);
        }
        return std::nullopt;
    }
    const auto result = ProcessRunner::run(*osascript, {"-e", std::string(kEmptyTrashScript)},
                                           kEmptyTrashTimeout, {}, std::move(stop));
    // A Failure means the runner could not run the tool at all, so its own description is used.
    if (const auto* failure = std::get_if<ProcessRunner::Failure>(&result)) {
        return failure->description();
    }
    const auto& output = std::get<ProcessRunner::Output>(result);
    // Only exit status 0 within the time limit counts as success.
    if (output.status == 0 && !output.timedOut) {
        return std::nullopt;
    }
    return trashFailure(output);
}

// A time-out means Finder keeps working, so it is reported as still emptying. The error numbers
// listed below map to fixed sentences. Any other output is reduced to Finder's own sentence, with
// advice chosen by whether it mentions "in use".
std::string trashFailure(const ProcessRunner::Output& output) {
    if (output.timedOut) {
        return stillEmptying();
    }
    // Trimming lets a trailing newline still leave ")" as the last character for
    // trailingErrorNumber.
    const std::string text = Whitespace::trimmed(output.errorOutput);
    if (const auto number = trailingErrorNumber(text)) {
        if (number->number == "-1743") {
            return Text::localized("macOS didn't allow Tarvik to control Finder. Allow it in "
                                   "System Settings › Privacy & Security › Automation.",
                                   "Empty Trash error. Use macOS's own names of these System "
                                   "Settings sections.");
        }
        if (number->number == "-1712") {
            return stillEmptying();
        }
        if (number->number == "-128") {
            return Text::localized(
                "Emptying the Trash was stopped in Finder. What was already removed is gone.",
                "Empty Trash error");
        }
    }
    const std::string message = findersMessage(text);
    // When nothing remains after cutting the marker and the number, the runner's generic error
    // message is used.
    if (message.empty()) {
        return output.errorMessage();
    }
    if (containsInUse(message)) {
        return Text::localized("Finder couldn't empty the whole Trash: %@ Quit the app that uses "
                               "it and empty the Trash again.",
                               "Empty Trash error. The placeholder is Finder's own message (a "
                               "sentence), a file in use.",
                               {message});
    }
    return Text::localized(
        "Finder couldn't empty the whole Trash: %@ Empty the Trash again or use Finder.",
        "Empty Trash error. The placeholder is Finder's own message (a sentence).", {message});
}

void reveal(const std::string& path, const platform::ToolPaths& tools, std::stop_token stop) {
    // Only absolute paths are revealed, and nothing is done once a stop has been requested.
    if (path.empty() || path.front() != '/' || stop.stop_requested()) {
        return;
    }
    struct stat status {};
    // The entry itself must exist, and a dangling link counts, before the file manager is asked to
    // show it. Otherwise this goes straight to the parent folder.
    if (::lstat(path.c_str(), &status) == 0 && showItem(path, tools, stop)) {
        return;
    }
    if (stop.stop_requested()) {
        return; // the file manager was cut short, not refused
    }
    openParent(path, tools, std::move(stop));
}

bool hasFullDiskAccessSettings() {
    // This is false here, which matches openFullDiskAccessSettings doing nothing.
    return false;
}

void openFullDiskAccessSettings() {
    // No Full Disk Access permission exists here, so there is no pane to open.
}

} // namespace tarvik::model::SystemAccess
