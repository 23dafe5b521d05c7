#pragma once
// The application's stored preferences: typed values under text keys that outlive the process.
// One JSON file per user on this platform; an in-memory store for tests.

#include "platform/JsonNesting.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace tarvik::platform {

using StringList = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// Every typed read answers nothing when the key is missing or holds another kind of value.
// Every call is safe from any thread. A write that can't be saved keeps the new value for the
// rest of the process and answers false; one whose save is put off answers true.
class UserDefaults {
public:
    using Value = std::variant<StringList, std::string, std::int64_t, Bytes>;

    virtual ~UserDefaults() = default;

    virtual std::optional<Value> value(const std::string& key) const = 0;
    virtual bool setValue(const std::string& key, Value value) = 0;
    virtual bool remove(const std::string& key) = 0;

    // What an edit makes of the value it is given: nothing leaves the key as it is.
    using Edit = std::function<std::optional<Value>(std::optional<Value> current)>;
    // Writes what edit makes of the value the key holds where the values are kept now, so that a
    // change to a list (one entry added or removed) goes on top of what someone else saved
    // meanwhile, never on an older copy. Answers false when a write was needed and failed.
    // The edit runs under the store's own lock (and the file's lock, when it is free): it must
    // not call into the store. When the save is put off (another process holds the file), a copy
    // of the edit is made again later, on another thread, to the value the file holds then: so
    // it must own what it uses (nothing captured by reference) and change nothing outside it.
    virtual bool change(const std::string& key, const Edit& edit);

    // The file that keeps the values when it exists but could not be read: the values are
    // defaults held in memory, and nothing is ever written over that file.
    virtual std::optional<std::string> unreadableFile() const { return std::nullopt; }
    // Where a stored document that could not be read as it was was moved, by the first write,
    // so that the values could start again from their defaults (or from what of it could be
    // used); nothing before that write.
    virtual std::optional<std::string> setAsideFile() const { return std::nullopt; }
    // The members of that document left out of the values because they couldn't be used; empty
    // when none of it was read.
    virtual std::vector<std::string> droppedMembers() const { return {}; }
    // How many times the values were read from where they are kept. A write that finds the
    // document replaced since it was read or written reads it again first: a caller that keeps
    // values of its own reads them again when this grew.
    virtual int timesRead() const { return 1; }
    // Reads the values again when another file took the place of the one read or written, or it
    // was edited in place (a look at it, no watch): for a step that must act on what the user
    // holds now. Changes not yet saved go on top; true when it read.
    virtual bool readAgainIfChanged() { return false; }

    // Keeps handler for as long as the answer is held: it is called after every write that read
    // the values again (timesRead grew), on the writing thread (the store's own thread for a save
    // that was put off), once the write is done. Releasing the answer waits for a call of the
    // handler in progress on another thread, so that nothing the handler reaches is used after.
    using Subscription = std::shared_ptr<const std::function<void()>>;
    [[nodiscard]] Subscription whenReadAgain(std::function<void()> handler);

    std::optional<StringList> stringList(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    std::optional<std::int64_t> integer(const std::string& key) const;
    std::optional<Bytes> bytes(const std::string& key) const;

protected:
    void tellReadAgain();

private:
    // Shared with the subscriptions, which may be released on any thread.
    struct Handlers {
        // Held while they are called; again by a handler that writes and so calls them.
        std::recursive_mutex mutex;
        std::vector<const std::function<void()>*> kept;
    };
    std::shared_ptr<Handlers> m_handlers = std::make_shared<Handlers>();
};

// Held in memory only; starts empty or with the given values.
class MemoryUserDefaults final : public UserDefaults {
public:
    MemoryUserDefaults() = default;
    explicit MemoryUserDefaults(std::map<std::string, Value> values);

    std::optional<Value> value(const std::string& key) const override;
    bool setValue(const std::string& key, Value value) override;
    bool remove(const std::string& key) override;
    bool change(const std::string& key, const Edit& edit) override;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Value> m_values;
};

// How long a save of the settings file waits at most for other processes: for the lock that
// writers take, then, having given up on it, for its turn among the writers that gave up too.
struct LockPatience {
    std::chrono::milliseconds forLock = std::chrono::seconds(5);
    std::chrono::milliseconds forTurn = std::chrono::seconds(5);
};

// One JSON object in a file (its form in DefaultsJson.h; members of other shapes read as missing
// and stay as they are), read once when created and written whole after every change: to a
// temporary file beside it (0600), renamed over it; missing folders are made 0700. A missing or
// blank file reads as empty defaults, and so does a document that can't be used as a whole (not a
// JSON object, over kFileSizeLimit, nested deeper than kDepthLimit); members the check refuses are
// left out. The first write then moves such a document, never over another file, to
// "<file>.unreadable-<UTC date and time>[-N]" (setAsideFile()). A file that exists but can't be
// read (no permission, a link, not a regular file) is never replaced: the values live in memory
// only and every write answers false. A write that finds another file in the place of the one read
// or written (an editor's save, another Tarvik) reads it first, and its changes go on top; so
// does a save that finds one there right before its rename. New files of saves killed halfway
// are removed when the store is made.
// Tarvik processes save the file in turn, under a lock beside it. A write made while another
// holds that lock never waits: it changes the values at once and answers true, and a thread of
// the store saves it, with every change made meanwhile, once the lock is free or the patience
// ran out. The destructor waits for that save.
class JsonFileUserDefaults final : public UserDefaults {
public:
    static constexpr std::size_t kFileSizeLimit = 8 * 1024 * 1024;
    static constexpr int kDepthLimit = kJsonDepthLimit;

    // The members of a document that parsed whose values can't be used; any sets it aside as
    // above.
    using DocumentCheck = std::function<std::vector<std::string>(const UserDefaults& values)>;
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    explicit JsonFileUserDefaults(std::string filePath, const DocumentCheck& check = {},
                                  Clock clock = {}, LockPatience patience = {});
    ~JsonFileUserDefaults() override;

    // "$XDG_CONFIG_HOME/Tarvik/defaults.json", or "<home>/.config/Tarvik/defaults.json" when
    // that variable is unset or not an absolute path; empty when neither can be used.
    static std::string standardPath(const std::string& home);

    std::optional<Value> value(const std::string& key) const override;
    bool setValue(const std::string& key, Value value) override;
    bool remove(const std::string& key) override;
    bool change(const std::string& key, const Edit& edit) override;

    std::optional<std::string> unreadableFile() const override;
    std::optional<std::string> setAsideFile() const override;
    std::vector<std::string> droppedMembers() const override;
    int timesRead() const override;
    bool readAgainIfChanged() override;

    const std::string& filePath() const { return m_filePath; }

private:
    // The values, the file they were last read from or written to, and the changes made since.
    struct Document;
    // One change of one key, made again on top of a file read before it is saved.
    struct Change;
    bool write(Change change);
    enum class Keeping { whenChanged, always };
    // Makes the change on the values; keeps it to be made again on top of a file read before
    // the save as keeping says. Whether it changed the values.
    bool makeChangeLocked(Change change, Keeping keeping);
    bool readLocked();
    void readAgainLocked();
    // Before every write: reads a file that replaced the one read or written, and sets aside a
    // document that couldn't be used as it was.
    void prepareWriteLocked(const std::string& folder);
    bool saveLocked();
    // moved: under m_setAsideFile; replaced: another file took its place meanwhile and is back.
    enum class SetAside { moved, gone, replaced, failed };
    SetAside setAsideLocked(const std::string& folder);
    void putOffSaveLocked();
    // The writer thread: saves what was put off, once it may.
    void savePutOff();

    std::string m_filePath;
    DocumentCheck m_check;
    Clock m_clock;
    LockPatience m_patience;
    mutable std::mutex m_mutex;
    std::unique_ptr<Document> m_document;
    bool m_isUnreadable = false; // set by a reading, or when setting aside failed
    bool m_mustSetAside = false; // until the next write has moved the file aside
    std::vector<std::string> m_droppedMembers;
    std::optional<std::string> m_setAsideFile;
    int m_timesRead = 0;
    // Changes wait for the writer thread; it is started by the first of them.
    bool m_isSavePutOff = false;
    bool m_isClosing = false;
    std::condition_variable m_wakeWriter;
    std::thread m_writer;
};

} // namespace tarvik::platform
