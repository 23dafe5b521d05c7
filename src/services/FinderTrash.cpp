/*
 * Moves an item to the Trash by running osascript with a short script that asks Finder to delete
 * the path given as its argument, then uses lstat to check that the path is gone. When the run
 * fails, times out or leaves the item in place, failureText turns the tool's error output into a
 * sentence. Two error numbers get their own texts; otherwise Finder's message is cut to what
 * follows "got an error: ", and any trailing bracketed number is dropped.
 */
#include "services/FinderTrash.h"

#include "model/SystemAccess.h"
#include "model/Text.h"
#include "model/Whitespace.h"
#include "scanners/developer/DeveloperTools.h"

#include <cctype>
#include <chrono>

#include <sys/stat.h>

namespace tarvik::services::FinderTrash {

namespace {

constexpr std::chrono::seconds kFinderTimeout{600};

// text without a trailing error number in brackets, "(-10006)", and the white space before it.
std::string withoutErrorNumber(std::string text) {
    if (text.empty() || text.back() != ')') {
        return text;
    }
    const auto open = text.rfind('(');
    if (open == std::string::npos) {
        return text;
    }
    std::size_t digits = open + 1;
    if (digits < text.size() && text[digits] == '-') {
        ++digits;
    }
    const std::size_t end = text.size() - 1;
    // A bracket with no digits, such as "()" or "(-)", is not an error number and stays; so does
    // "(abc)", through the loop below.
    if (digits == end) {
        return text;
    }
    for (std::size_t index = digits; index < end; ++index) {
        if (std::isdigit(static_cast<unsigned char>(text[index])) == 0) {
            return text;
        }
    }
    // For example, "Not allowed. (-10006)" becomes "Not allowed.", with the space before the
    // bracket removed too.
    std::size_t cut = open;
    while (cut > 0 && std::isspace(static_cast<unsigned char>(text[cut - 1])) != 0) {
        --cut;
    }
    text.resize(cut);
    return text;
}

} // namespace

std::string failureText(const model::ProcessRunner::Output& output) {
    const std::string& error = output.errorOutput;
    // These numbers are searched for anywhere in the raw error text, before any trimming or
    // cutting.
    if (error.find("(-128)") != std::string::npos) {
        return model::Text::localized("The administrator password wasn't entered.",
                                      "Why Finder didn't move an application to the Trash");
    }
    if (error.find("(-1743)") != std::string::npos) {
        return model::SystemAccess::trashFailure(output);
    }
    std::string message = model::Whitespace::trimmed(error);
    constexpr std::string_view kMarker = "got an error: ";
    // Only what follows the first marker is kept, so "Finder got an error: Not allowed." becomes
    // "Not allowed.".
    if (const auto found = message.find(kMarker); found != std::string::npos) {
        message = message.substr(found + kMarker.size());
    }
    return model::Text::localized("Finder couldn't move it to the Trash: %@",
                                  "Why Finder didn't move an application to the Trash; %@ is "
                                  "Finder's own message",
                                  {withoutErrorNumber(std::move(message))});
}

bool isAvailable(const platform::ToolPaths& tools) {
    // The tool counts as available when any candidate path for osascript is executable.
    return model::ProcessRunner::firstExecutable(tools.candidates("osascript")).has_value();
}

std::optional<std::string> trash(const std::string& path, const platform::ToolPaths& tools,
                                 std::stop_token stop) {
    const auto result = model::ProcessRunner::run(
        scanners::toolPath(tools, "osascript"),
        {"-e", "on run argv", "-e",
         "tell application \"Finder\" to delete (POSIX file (item 1 of argv) as alias)", "-e",
         "end run", path},
        kFinderTimeout, {}, std::move(stop));
    if (const auto* failure = std::get_if<model::ProcessRunner::Failure>(&result)) {
        // A Failure means the tool could not run at all, and its description is the reason given.
        return failure->description();
    }
    const auto& output = std::get<model::ProcessRunner::Output>(result);
    struct stat status {};
    // Success needs status 0, no time-out, and lstat failing on path. A zero status alone is not
    // enough, because the item must really be gone.
    if (output.status == 0 && !output.timedOut && ::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return failureText(output);
}

} // namespace tarvik::services::FinderTrash
