#include "platform/DefaultsFile.h"
#include "platform/DefaultsJson.h"
#include "platform/FileWriting.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string_view>

#include <fcntl.h>

namespace tarvik::platform {

using DefaultsJson::Json;

struct JsonFileUserDefaults::Document {
    Json root = Json::object();
    // The file the values were last read from or written to; nothing when there was none.
    std::optional<DefaultsFile::Identity> file;
    // Set or removed by this process and not yet saved: they go on top of a file read again.
    std::set<std::string> changedKeys;
};

namespace {

constexpr std::size_t kFileSizeLimit = JsonFileUserDefaults::kFileSizeLimit;
// Names tried for a file set aside in one second before giving up.
constexpr int kSetAsideAttempts = 100;
// Up to this many files that replaced one another while a write got ready are read in turn.
constexpr int kReadAttempts = 5;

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

// The values of a document being read, for its check: the store's own lock is held meanwhile.
class DocumentValues final : public UserDefaults {
public:
    explicit DocumentValues(const Json& root) : m_root(root) {}

    std::optional<Value> value(const std::string& key) const override {
        const auto found = m_root.find(key);
        return found == m_root.end() ? std::nullopt : DefaultsJson::decode(*found);
    }
    bool setValue(const std::string&, Value) override { return false; }
    bool remove(const std::string&) override { return false; }

private:
    const Json& m_root;
};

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
    using DefaultsFile::Reading;
    switch (DefaultsFile::read(m_filePath, kFileSizeLimit, &text, &m_document->file)) {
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
    auto parsed = DefaultsJson::parseDocument(text);
    if (!parsed) {
        m_mustSetAside = true;
        return false;
    }
    m_document->root = std::move(*parsed);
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
        const auto now = DefaultsFile::identityAt(m_filePath);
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
    return DefaultsJson::decode(*found);
}

bool JsonFileUserDefaults::setValue(const std::string& key, Value value) {
    return write([&](Document& document) {
        document.root[key] = DefaultsJson::encode(value);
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
        auto changed =
            edit(found == document.root.end() ? std::nullopt : DefaultsJson::decode(*found));
        if (!changed) {
            return false;
        }
        document.root[key] = DefaultsJson::encode(*changed);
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
        if (const std::string folder = DefaultsFile::folderOf(m_filePath); !folder.empty()) {
            // Held from the look at the file to the rename, so that no other process saves in
            // between: what it saved before is read here first.
            const UniqueFd fileLock = !m_isUnreadable && makeFolders(folder)
                                          ? DefaultsFile::lockBeside(m_filePath, kLockPatience)
                                          : UniqueFd();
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
    const std::string folder = DefaultsFile::folderOf(m_filePath);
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
    const auto written =
        DefaultsFile::replace(m_filePath, DefaultsJson::documentText(m_document->root));
    if (!written) {
        return false;
    }
    // A file that differs from this one later is someone else's save.
    m_document->file = written;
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
            if (DefaultsFile::identityAt(name) != m_document->file) {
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
