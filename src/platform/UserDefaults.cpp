#include "platform/UserDefaults.h"

#include "platform/FileWriting.h"
#include "platform/JsonNesting.h"
#include "platform/UniqueFd.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <set>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::platform {

namespace {

using Json = nlohmann::json;

constexpr std::size_t kFileSizeLimit = JsonFileUserDefaults::kFileSizeLimit;
// Names tried for a file set aside in one second before giving up.
constexpr int kSetAsideAttempts = 100;
constexpr const char* kBytesMember = "base64";
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(const Bytes& bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        const std::uint32_t chunk = (std::uint32_t{bytes[i]} << 16) |
                                    (left > 1 ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                    (left > 2 ? std::uint32_t{bytes[i + 2]} : 0);
        text += kAlphabet[(chunk >> 18) & 63];
        text += kAlphabet[(chunk >> 12) & 63];
        text += left > 1 ? kAlphabet[(chunk >> 6) & 63] : '=';
        text += left > 2 ? kAlphabet[chunk & 63] : '=';
    }
    return text;
}

std::optional<Bytes> base64Decode(const std::string& text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    Bytes bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t chunk = 0;
        int padding = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            std::uint32_t sextet = 0;
            if (c == '=' && j >= 2 && i + 4 == text.size()) {
                ++padding;
            } else if (const auto at = kAlphabet.find(c);
                       at != std::string_view::npos && padding == 0) {
                sextet = static_cast<std::uint32_t>(at);
            } else {
                return std::nullopt;
            }
            chunk = (chunk << 6) | sextet;
        }
        bytes.push_back(static_cast<std::uint8_t>(chunk >> 16));
        if (padding < 2) {
            bytes.push_back(static_cast<std::uint8_t>(chunk >> 8));
        }
        if (padding < 1) {
            bytes.push_back(static_cast<std::uint8_t>(chunk));
        }
    }
    return bytes;
}

Json toJson(const UserDefaults::Value& value) {
    if (const auto* list = std::get_if<StringList>(&value)) {
        Json array = Json::array();
        for (const auto& entry : *list) {
            array.push_back(entry);
        }
        return array;
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return Json(*text);
    }
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return Json(*integer);
    }
    return Json{{kBytesMember, base64Encode(std::get<Bytes>(value))}};
}

std::optional<UserDefaults::Value> fromJson(const Json& json) {
    if (json.is_array()) {
        StringList list;
        for (const auto& entry : json) {
            if (!entry.is_string()) {
                return std::nullopt;
            }
            list.push_back(entry.get_ref<const std::string&>());
        }
        return list;
    }
    if (json.is_string()) {
        return json.get_ref<const std::string&>();
    }
    if (json.is_number_integer() && !json.is_number_unsigned()) {
        return json.get<std::int64_t>();
    }
    if (json.is_number_unsigned()) {
        const auto number = json.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    if (json.is_object() && json.size() == 1 && json.contains(kBytesMember) &&
        json[kBytesMember].is_string()) {
        if (auto bytes = base64Decode(json[kBytesMember].get_ref<const std::string&>())) {
            return std::move(*bytes);
        }
    }
    return std::nullopt;
}

enum class Reading { missing, cantRead, tooLarge, read };

// What tells one file from the one that replaced it, or from itself edited in place. An edit in
// place that keeps the size and the modification time to the nanosecond goes unseen.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity identityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::int64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
                status.st_mtim.tv_nsec};
}

// The file's text in *text when the answer is read; what it was when opened in *file whenever
// it was opened.
Reading readDocument(const std::string& path, std::string* text,
                     std::optional<FileIdentity>* file) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        return errno == ENOENT || errno == ENOTDIR ? Reading::missing : Reading::cantRead;
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return Reading::cantRead;
    }
    *file = identityOf(status);
    if (static_cast<std::uint64_t>(status.st_size) > kFileSizeLimit) {
        return Reading::tooLarge;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return Reading::cantRead;
        }
        if (text->size() + static_cast<std::size_t>(count) > kFileSizeLimit) {
            return Reading::tooLarge; // it grew while being read
        }
        if (count == 0) {
            return Reading::read;
        }
        text->append(buffer, static_cast<std::size_t>(count));
    }
}

// What is at path now, without following a link; nothing when nothing is there.
std::optional<FileIdentity> identityAt(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return identityOf(status);
}

bool isBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// "2026-12-15T19-30-05Z": sorts by time and holds no character a file name can't.
std::string fileNameStamp(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    char text[32] = {};
    if (::gmtime_r(&seconds, &parts) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%SZ", &parts) == 0) {
        return "unknown-time";
    }
    return text;
}

} // namespace

bool UserDefaults::change(const std::string& key, const Edit& edit) {
    auto changed = edit(value(key));
    return changed ? setValue(key, std::move(*changed)) : true;
}

UserDefaults::Subscription UserDefaults::whenReadAgain(std::function<void()> handler) {
    auto kept = std::make_shared<const std::function<void()>>(std::move(handler));
    const std::lock_guard lock(m_handlersMutex);
    std::erase_if(m_handlers, [](const auto& held) { return held.expired(); });
    m_handlers.push_back(kept);
    return kept;
}

void UserDefaults::tellReadAgain() {
    std::vector<std::shared_ptr<const std::function<void()>>> handlers;
    {
        const std::lock_guard lock(m_handlersMutex);
        for (const auto& handler : m_handlers) {
            if (auto held = handler.lock()) {
                handlers.push_back(std::move(held));
            }
        }
    }
    // Called without the lock: a handler may read the values or write them.
    for (const auto& handler : handlers) {
        (*handler)();
    }
}

std::optional<StringList> UserDefaults::stringList(const std::string& key) const {
    auto found = value(key);
    if (auto* list = found ? std::get_if<StringList>(&*found) : nullptr) {
        return std::move(*list);
    }
    return std::nullopt;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    auto found = value(key);
    if (auto* text = found ? std::get_if<std::string>(&*found) : nullptr) {
        return std::move(*text);
    }
    return std::nullopt;
}

std::optional<std::int64_t> UserDefaults::integer(const std::string& key) const {
    const auto found = value(key);
    if (const auto* integer = found ? std::get_if<std::int64_t>(&*found) : nullptr) {
        return *integer;
    }
    return std::nullopt;
}

std::optional<Bytes> UserDefaults::bytes(const std::string& key) const {
    auto found = value(key);
    if (auto* bytes = found ? std::get_if<Bytes>(&*found) : nullptr) {
        return std::move(*bytes);
    }
    return std::nullopt;
}

MemoryUserDefaults::MemoryUserDefaults(std::map<std::string, Value> values)
    : m_values(std::move(values)) {}

std::optional<UserDefaults::Value> MemoryUserDefaults::value(const std::string& key) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_values.find(key);
    if (found == m_values.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool MemoryUserDefaults::setValue(const std::string& key, Value value) {
    const std::lock_guard lock(m_mutex);
    m_values[key] = std::move(value);
    return true;
}

bool MemoryUserDefaults::remove(const std::string& key) {
    const std::lock_guard lock(m_mutex);
    m_values.erase(key);
    return true;
}

bool MemoryUserDefaults::change(const std::string& key, const Edit& edit) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_values.find(key);
    auto changed = edit(found == m_values.end() ? std::nullopt : std::optional(found->second));
    if (changed) {
        m_values[key] = std::move(*changed);
    }
    return true;
}

struct JsonFileUserDefaults::Document {
    Json root = Json::object();
    // The file the values were last read from or written to; nothing when there was none.
    std::optional<FileIdentity> file;
    // Set or removed by this process and not yet saved: they go on top of a file read again.
    std::set<std::string> changedKeys;
};

namespace {

// The values of a document being read, for its check: the store's own lock is held meanwhile.
class DocumentValues final : public UserDefaults {
public:
    explicit DocumentValues(const Json& root) : m_root(root) {}

    std::optional<Value> value(const std::string& key) const override {
        const auto found = m_root.find(key);
        return found == m_root.end() ? std::nullopt : fromJson(*found);
    }
    bool setValue(const std::string&, Value) override { return false; }
    bool remove(const std::string&) override { return false; }

private:
    const Json& m_root;
};

// Up to this many files that replaced one another while a write got ready are read in turn.
constexpr int kReadAttempts = 5;

} // namespace

JsonFileUserDefaults::JsonFileUserDefaults(std::string filePath, const DocumentCheck& check,
                                           Clock clock)
    : m_filePath(std::move(filePath)), m_check(check),
      m_clock(clock ? std::move(clock) : [] { return std::chrono::system_clock::now(); }),
      m_document(std::make_unique<Document>()) {
    const std::lock_guard lock(m_mutex);
    readLocked();
}

// Replaces the values with what the file holds now; true when they come from a document in it.
bool JsonFileUserDefaults::readLocked() {
    ++m_timesRead;
    m_document->root = Json::object();
    m_document->file.reset();
    m_isUnreadable = false;
    m_mustSetAside = false;
    m_droppedMembers.clear();
    std::string text;
    const Reading reading = readDocument(m_filePath, &text, &m_document->file);
    switch (reading) {
    case Reading::missing:
        return false;
    case Reading::cantRead:
        m_isUnreadable = true;
        return false;
    case Reading::tooLarge:
        m_mustSetAside = true;
        return false;
    case Reading::read:
        break;
    }
    if (isBlank(text)) {
        return false; // nothing in it to keep
    }
    // Checked first: a hostile nesting would take the parser seconds and much memory.
    Json parsed = nestsWithin(text, kDepthLimit)
                      ? Json::parse(text, nullptr, /*allow_exceptions=*/false)
                      : Json(Json::value_t::discarded);
    if (!parsed.is_object()) {
        m_mustSetAside = true;
        return false;
    }
    m_document->root = std::move(parsed);
    if (m_check) {
        m_droppedMembers = m_check(DocumentValues(m_document->root));
        for (const std::string& member : m_droppedMembers) {
            m_document->root.erase(member);
        }
        m_mustSetAside = !m_droppedMembers.empty();
    }
    return true;
}

// The keys changed here since keep their values; a file that holds no document to use leaves
// the values as they were, as the only copy left of the user's settings.
void JsonFileUserDefaults::readAgainLocked() {
    Json before = std::move(m_document->root);
    if (!readLocked()) {
        m_document->root = std::move(before);
        return;
    }
    for (const std::string& key : m_document->changedKeys) {
        if (const auto found = before.find(key); found != before.end()) {
            m_document->root[key] = *found;
        } else {
            m_document->root.erase(key);
        }
    }
}

void JsonFileUserDefaults::prepareWriteLocked(const std::string& folder) {
    for (int attempt = 1; !m_isUnreadable; ++attempt) {
        const auto now = identityAt(m_filePath);
        if (!now) {
            // Gone meanwhile: nothing left to set aside, and nothing newer than the values held.
            m_mustSetAside = false;
            return;
        }
        if (now == m_document->file) {
            if (!m_mustSetAside) {
                return;
            }
            switch (setAsideLocked(folder)) {
            case SetAside::moved:
            case SetAside::gone:
                return;
            case SetAside::failed:
                m_isUnreadable = true;
                return;
            case SetAside::replaced:
                break;
            }
        }
        if (attempt > kReadAttempts) {
            m_mustSetAside = false;
            m_isUnreadable = true; // never still long enough to be read
            return;
        }
        // Another file took the place of the one read or written (an editor's save, a copy put
        // back, an edit in place): it holds what the user saved meanwhile, so it is read in its
        // place, and set aside only if it can't be used as it is.
        readAgainLocked();
    }
}

JsonFileUserDefaults::~JsonFileUserDefaults() = default;

std::optional<std::string> JsonFileUserDefaults::unreadableFile() const {
    const std::lock_guard lock(m_mutex);
    return m_isUnreadable ? std::optional<std::string>(m_filePath) : std::nullopt;
}

std::optional<std::string> JsonFileUserDefaults::setAsideFile() const {
    const std::lock_guard lock(m_mutex);
    return m_setAsideFile;
}

std::vector<std::string> JsonFileUserDefaults::droppedMembers() const {
    const std::lock_guard lock(m_mutex);
    return m_setAsideFile ? m_droppedMembers : std::vector<std::string>{};
}

int JsonFileUserDefaults::timesRead() const {
    const std::lock_guard lock(m_mutex);
    return m_timesRead;
}

std::string JsonFileUserDefaults::standardPath(const std::string& home) {
    std::string base;
    if (const char* configHome = std::getenv("XDG_CONFIG_HOME");
        configHome != nullptr && configHome[0] == '/') {
        base = configHome;
        while (base.size() > 1 && base.back() == '/') {
            base.pop_back();
        }
    } else if (!home.empty() && home.front() == '/') {
        base = home + "/.config";
    } else {
        return {};
    }
    return (base == "/" ? std::string() : base) + "/Tarvik/defaults.json";
}

std::optional<UserDefaults::Value> JsonFileUserDefaults::value(const std::string& key) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_document->root.find(key);
    if (found == m_document->root.end()) {
        return std::nullopt;
    }
    return fromJson(*found);
}

namespace {

// The folder that holds path; empty when path is not absolute.
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (path.empty() || path.front() != '/' || slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The lock other Tarvik processes take to write the file at path, held while the answer is
// open; none when it can't be had (then the write goes on as if there were no other process).
// Waits while the holder keeps saving; gives up after the patience passed with the file
// unchanged.
UniqueFd lockBeside(const std::string& path) {
    const std::string lockPath = path + ".lock";
    UniqueFd fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return {};
    }
    using Clock = std::chrono::steady_clock;
    constexpr auto kLongestPause = std::chrono::milliseconds(16);
    auto seen = identityAt(path);
    auto deadline = Clock::now() + JsonFileUserDefaults::kLockPatience;
    auto pause = std::chrono::milliseconds(1);
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return {};
        }
        if (const auto now = identityAt(path); now != seen) {
            seen = now; // saved meanwhile: its holder is alive
            deadline = Clock::now() + JsonFileUserDefaults::kLockPatience;
        } else if (Clock::now() >= deadline) {
            return {};
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, kLongestPause);
    }
    return fd;
}

} // namespace

bool JsonFileUserDefaults::setValue(const std::string& key, Value value) {
    return write([&](Document& document) {
        document.root[key] = toJson(value);
        document.changedKeys.insert(key);
        return true;
    });
}

bool JsonFileUserDefaults::remove(const std::string& key) {
    return write([&](Document& document) {
        document.root.erase(key);
        document.changedKeys.insert(key);
        return true;
    });
}

bool JsonFileUserDefaults::change(const std::string& key, const Edit& edit) {
    return write([&](Document& document) {
        const auto found = document.root.find(key);
        auto changed = edit(found == document.root.end() ? std::nullopt : fromJson(*found));
        if (!changed) {
            return false;
        }
        document.root[key] = toJson(*changed);
        document.changedKeys.insert(key);
        return true;
    });
}

bool JsonFileUserDefaults::write(const std::function<bool(Document&)>& apply) {
    bool saved = true;
    bool readAgain = false;
    {
        const std::lock_guard lock(m_mutex);
        const int timesRead = m_timesRead;
        const auto setAside = m_setAsideFile;
        if (const std::string folder = folderOf(m_filePath); !folder.empty()) {
            // Held from the look at the file to the rename, so that no other process saves in
            // between: what it saved before is read here first.
            const UniqueFd fileLock =
                !m_isUnreadable && makeFolders(folder) ? lockBeside(m_filePath) : UniqueFd();
            prepareWriteLocked(folder);
            // A file set aside leaves none in its place until the values are saved.
            if (apply(*m_document) || m_setAsideFile != setAside) {
                saved = saveLocked();
            }
        } else {
            apply(*m_document);
            saved = false;
        }
        readAgain = m_timesRead != timesRead;
    }
    if (readAgain) {
        tellReadAgain();
    }
    return saved;
}

// Written under the lock so the file always follows the order of the changes.
bool JsonFileUserDefaults::saveLocked() {
    const std::string folder = folderOf(m_filePath);
    if (folder.empty()) {
        return false;
    }
    if (m_isUnreadable) {
        // What the user keeps there may be readable again later: it is never written over.
        return false;
    }
    if (!makeFolders(folder)) {
        return false;
    }
    const std::string text =
        m_document->root.dump(4, ' ', false, Json::error_handler_t::replace) + "\n";
    std::string temporary = m_filePath + ".XXXXXX";
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd) {
        return false;
    }
    struct stat status {};
    const bool written = ::fchmod(fd.get(), 0600) == 0 && writeAll(fd.get(), text) &&
                         ::fsync(fd.get()) == 0 && ::fstat(fd.get(), &status) == 0;
    fd.reset();
    if (!written || ::rename(temporary.c_str(), m_filePath.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The folder that holds the renamed file, so that the new name itself is on disk.
    static_cast<void>(syncFolder(folder));
    // A file that differs from this one later is someone else's save.
    m_document->file = identityOf(status);
    m_document->changedKeys.clear();
    return true;
}

// The document that couldn't be used goes beside the new one under a name of its own, so that
// the user (or a later version) can still read what it held.
JsonFileUserDefaults::SetAside JsonFileUserDefaults::setAsideLocked(const std::string& folder) {
    m_mustSetAside = false;
    const std::string base = m_filePath + ".unreadable-" + fileNameStamp(m_clock());
    for (int attempt = 1; attempt <= kSetAsideAttempts; ++attempt) {
        const std::string name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (::renameat2(AT_FDCWD, m_filePath.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) ==
            0) {
            if (identityAt(name) != m_document->file) {
                // Replaced between the look and the rename: it goes back, to be read. When yet
                // another took the name meanwhile, it stays aside (named) and that one is read.
                if (::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, m_filePath.c_str(),
                                RENAME_NOREPLACE) != 0) {
                    m_setAsideFile = name;
                }
                return SetAside::replaced;
            }
            static_cast<void>(syncFolder(folder));
            m_setAsideFile = name;
            return SetAside::moved;
        }
        if (errno == ENOENT) {
            return SetAside::gone; // nothing left to keep
        }
        if (errno != EEXIST) {
            return SetAside::failed;
        }
    }
    return SetAside::failed;
}

} // namespace tarvik::platform
