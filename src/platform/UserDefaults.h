#pragma once
// The application's stored preferences: typed values under text keys that outlive the process.
// One JSON file per user on this platform; an in-memory store for tests.

#include "platform/JsonNesting.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarvik::platform {

using StringList = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// Every typed read answers nothing when the key is missing or holds another kind of value.
// Every call is safe from any thread. A write that can't be saved keeps the new value for the
// rest of the process and answers false.
class UserDefaults {
public:
    using Value = std::variant<StringList, std::string, std::int64_t, Bytes>;

    virtual ~UserDefaults() = default;

    virtual std::optional<Value> value(const std::string& key) const = 0;
    virtual bool setValue(const std::string& key, Value value) = 0;
    virtual bool remove(const std::string& key) = 0;

    // The file that keeps the values when it exists but could not be read: the values are
    // defaults held in memory, and nothing is ever written over that file.
    virtual std::optional<std::string> unreadableFile() const { return std::nullopt; }
    // Where a stored document that could not be read as a whole was moved, by the first write,
    // so that the values could start again from their defaults; nothing before that write.
    virtual std::optional<std::string> setAsideFile() const { return std::nullopt; }

    std::optional<StringList> stringList(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    std::optional<std::int64_t> integer(const std::string& key) const;
    std::optional<Bytes> bytes(const std::string& key) const;
};

// Held in memory only; starts empty or with the given values.
class MemoryUserDefaults final : public UserDefaults {
public:
    MemoryUserDefaults() = default;
    explicit MemoryUserDefaults(std::map<std::string, Value> values);

    std::optional<Value> value(const std::string& key) const override;
    bool setValue(const std::string& key, Value value) override;
    bool remove(const std::string& key) override;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Value> m_values;
};

// One JSON object in a file, read once when created and written whole after every change
// (to a temporary file in the same folder, mode 0600, then renamed over the old one; missing
// folders are created 0700). String lists are JSON arrays of strings, strings JSON strings,
// integers JSON integers, and bytes an object {"base64": "<standard base64 with padding>"}.
// A missing or blank file reads as empty defaults. A regular file whose text is not a JSON
// object, is larger than kFileSizeLimit, nests deeper than kDepthLimit or fails the check given
// at creation reads as empty defaults too, and the first write renames it, never over another
// file, to "<file>.unreadable-<UTC date and time>[-N]" beside it before it writes the new one;
// if that rename fails, the file is treated as one that can't be read. A file that exists but
// can't be read (no permission, a read error, a link, not a regular file) is never replaced: the
// values then live in memory only and every write answers false. Members of other shapes are
// kept as they are and read as missing.
class JsonFileUserDefaults final : public UserDefaults {
public:
    static constexpr std::size_t kFileSizeLimit = 8 * 1024 * 1024;
    static constexpr int kDepthLimit = kJsonDepthLimit;

    // Whether the values of a document that parsed can be used; false sets it aside as above.
    using DocumentCheck = std::function<bool(const UserDefaults& values)>;
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    explicit JsonFileUserDefaults(std::string filePath, const DocumentCheck& check = {},
                                  Clock clock = {});
    ~JsonFileUserDefaults() override;

    // "$XDG_CONFIG_HOME/Tarvik/defaults.json", or "<home>/.config/Tarvik/defaults.json" when
    // that variable is unset or not an absolute path; empty when neither can be used.
    static std::string standardPath(const std::string& home);

    std::optional<Value> value(const std::string& key) const override;
    bool setValue(const std::string& key, Value value) override;
    bool remove(const std::string& key) override;

    std::optional<std::string> unreadableFile() const override;
    std::optional<std::string> setAsideFile() const override;

    const std::string& filePath() const { return m_filePath; }

private:
    struct Document;
    bool saveLocked();
    bool setAsideLocked(const std::string& folder);

    std::string m_filePath;
    Clock m_clock;
    mutable std::mutex m_mutex;
    std::unique_ptr<Document> m_document;
    bool m_isUnreadable = false; // set at creation, or when setting aside failed
    bool m_mustSetAside = false; // until the first write has moved the file aside
    std::optional<std::string> m_setAsideFile;
};

} // namespace tarvik::platform
