#include "platform/DefaultsFile.h"
#include "platform/DefaultsJson.h"
#include "platform/FileWriting.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <system_error>

#include <fcntl.h>

namespace tarvik::platform {

using DefaultsJson::Json;

struct JsonFileUserDefaults::Change {
    std::string key;
    // Makes the change on the values given; false when it leaves them as they are.
    std::function<bool(Json& root)> make;
    // A value set or removed: the changes made to the key before no longer count.
    bool isWhole = false;

    static Change setting(const std::string& key, Json value) {
        return {key,
                [key, value = std::move(value)](Json& root) {
                    root[key] = value;
                    return true;
                },
                true};
    }
    static Change removing(const std::string& key) {
        return {key,
                [key](Json& root) {
                    root.erase(key);
                    return true;
                },
                true};
    }
};

struct JsonFileUserDefaults::Document {
    Json root = Json::object();
    // The file the values were last read from or written to; nothing when there was none.
    std::optional<DefaultsFile::Identity> file;
    // Made here since the last save, in order: made again on top of a file read before it. A
    // save that failed keeps them, so that they still go on top of what another program saves
    // before the next one.
    std::vector<Change> unsaved;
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
                                           Clock clock, LockPatience patience)
    : m_filePath(std::move(filePath)), m_check(check),
      m_clock(clock ? std::move(clock) : [] { return std::chrono::system_clock::now(); }),
      m_patience(patience), m_document(std::make_unique<Document>()) {
    const std::lock_guard lock(m_mutex);
    DefaultsFile::removeStaleSaves(m_filePath, m_clock());
    readLocked();
}

// Changes put off are saved before the store goes, with the same patience.
JsonFileUserDefaults::~JsonFileUserDefaults() {
    {
        const std::lock_guard lock(m_mutex);
        m_isClosing = true;
    }
    m_wakeWriter.notify_all();
    if (m_writer.joinable()) {
        m_writer.join();
    } else {
        savePutOff(); // no thread could be started for them
    }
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

// The changes made here since the last save are made again on top of what the file holds; a
// file that holds no document to use leaves the values as they were, as the only copy left of
// the user's settings.
void JsonFileUserDefaults::readAgainLocked() {
    Json before = std::move(m_document->root);
    if (!readLocked()) {
        m_document->root = std::move(before);
        return;
    }
    for (const Change& change : m_document->unsaved) {
        change.make(m_document->root);
    }
}

void JsonFileUserDefaults::prepareWriteLocked(const std::string& folder) {
    for (int attempt = 1; !m_isUnreadable; ++attempt) {
        const auto now = DefaultsFile::identityAt(m_filePath);
        if (!now) {
            // Gone meanwhile: nothing left to set aside, and nothing newer than the values held.
            m_mustSetAside = false;
            m_document->file.reset();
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

bool JsonFileUserDefaults::readAgainIfChanged() {
    {
        const std::lock_guard lock(m_mutex);
        if (DefaultsFile::identityAt(m_filePath) == m_document->file) {
            return false;
        }
        readAgainLocked();
    }
    tellReadAgain();
    return true;
}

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
    return write(Change::setting(key, DefaultsJson::encode(value)));
}

bool JsonFileUserDefaults::remove(const std::string& key) {
    return write(Change::removing(key));
}

bool JsonFileUserDefaults::change(const std::string& key, const Edit& edit) {
    return write({key, [key, edit](Json& root) {
                      const auto found = root.find(key);
                      auto changed =
                          edit(found == root.end() ? std::nullopt : DefaultsJson::decode(*found));
                      if (!changed) {
                          return false;
                      }
                      root[key] = DefaultsJson::encode(*changed);
                      return true;
                  }});
}

bool JsonFileUserDefaults::write(Change change) {
    bool saved = true;
    bool readAgain = false;
    {
        const std::lock_guard lock(m_mutex);
        const int timesRead = m_timesRead;
        const auto setAside = m_setAsideFile;
        const std::string folder = DefaultsFile::folderOf(m_filePath);
        // Held from the look at the file to the rename, so that no other process saves in
        // between: what it saved before is read here first.
        DefaultsFile::WriterLock fileLock;
        if (!folder.empty() && !m_isUnreadable && makeFolders(folder)) {
            fileLock = DefaultsFile::WriterLock::tryTake(m_filePath);
        }
        if (fileLock.isBusy()) {
            // Another process is saving, or hangs holding the lock: never waited for here. The
            // change is kept even when it changes nothing in this copy, which may be older than
            // the file it is saved on top of.
            makeChangeLocked(std::move(change), Keeping::always);
            putOffSaveLocked();
            return true;
        }
        if (!folder.empty()) {
            prepareWriteLocked(folder);
        }
        // A file set aside leaves none in its place until the values are saved; changes put off
        // before are saved with this one.
        if (makeChangeLocked(std::move(change), Keeping::whenChanged) ||
            m_setAsideFile != setAside || m_isSavePutOff) {
            saved = saveLocked();
        }
        readAgain = m_timesRead != timesRead;
    }
    if (readAgain) {
        tellReadAgain();
    }
    return saved;
}

bool JsonFileUserDefaults::makeChangeLocked(Change change, Keeping keeping) {
    const bool isChanged = change.make(m_document->root);
    if (!isChanged && keeping == Keeping::whenChanged) {
        return false;
    }
    if (change.isWhole) {
        std::erase_if(m_document->unsaved,
                      [&](const Change& before) { return before.key == change.key; });
    }
    m_document->unsaved.push_back(std::move(change));
    return isChanged;
}

void JsonFileUserDefaults::putOffSaveLocked() {
    m_isSavePutOff = true;
    if (!m_writer.joinable()) {
        try {
            m_writer = std::thread([this] { savePutOff(); });
        } catch (const std::system_error&) {
            // None to spare: the next write that finds the lock free saves them, or the end.
        }
    }
    m_wakeWriter.notify_one();
}

// The wait for the lock is bounded (see LockPatience) and made without the store's own lock, so
// that the values are read and changed meanwhile; those changes go into the same save.
void JsonFileUserDefaults::savePutOff() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wakeWriter.wait(lock, [this] { return m_isSavePutOff || m_isClosing; });
        if (!m_isSavePutOff) {
            return;
        }
        bool readAgain = false;
        {
            lock.unlock();
            const auto fileLock = DefaultsFile::WriterLock::waitFor(m_filePath, m_patience.forLock,
                                                                    m_patience.forTurn);
            lock.lock();
            // Else saved meanwhile by a write that found the lock free.
            if (m_isSavePutOff) {
                const int timesRead = m_timesRead;
                if (const std::string folder = DefaultsFile::folderOf(m_filePath);
                    !folder.empty()) {
                    prepareWriteLocked(folder);
                }
                saveLocked();
                readAgain = m_timesRead != timesRead;
            }
        }
        if (readAgain) {
            lock.unlock();
            tellReadAgain();
            lock.lock();
        }
    }
}

// Written under the lock so the file always follows the order of the changes.
bool JsonFileUserDefaults::saveLocked() {
    m_isSavePutOff = false; // what was put off is in this save
    const std::string folder = DefaultsFile::folderOf(m_filePath);
    std::optional<DefaultsFile::Identity> written;
    // What the user keeps in a file that can't be read may be readable again later: it is never
    // written over.
    for (int attempt = 1; !folder.empty() && !m_isUnreadable && makeFolders(folder); ++attempt) {
        const auto replacing = DefaultsFile::replace(
            m_filePath, DefaultsJson::documentText(m_document->root), m_document->file, &written);
        if (replacing != DefaultsFile::Replacing::changedMeanwhile || attempt > kReadAttempts) {
            break;
        }
        // Saved by someone else while this save was being written: the changes go on top of it.
        prepareWriteLocked(folder);
    }
    if (!written) {
        return false;
    }
    // A file that differs from this one later is someone else's save.
    m_document->file = written;
    m_document->unsaved.clear();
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
            m_document->file.reset();
            return SetAside::moved;
        }
        if (errno == ENOENT) {
            m_document->file.reset();
            return SetAside::gone; // nothing left to keep
        }
        if (errno != EEXIST) {
            return SetAside::failed;
        }
    }
    return SetAside::failed;
}

} // namespace tarvik::platform
