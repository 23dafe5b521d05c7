#pragma once
// The user's scan folders and safe list, kept in the user's defaults, and the test whether a
// found item is safe. Used on one thread (the interface's); every change is written at once.

#include "model/CleanupItem.h"
#include "platform/UserDefaults.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::services {

class SettingsStore {
public:
    // What the safe-list screen shows of a safe item, and the paths it protects.
    struct SafeItemInfo {
        std::string title;
        std::string category; // the category's raw value
        std::string detail;
        std::optional<std::string> path;               // the first removal path
        std::optional<std::vector<std::string>> paths; // the paths it protects
        std::int64_t size = 0;
        std::chrono::system_clock::time_point added;
        friend bool operator==(const SafeItemInfo&, const SafeItemInfo&) = default;
    };
    using SafeItemInfoMap = std::map<std::string, SafeItemInfo>;

    enum class Field { scanRoots, safeItems, safeFolders, safeItemInfo };
    using ChangeHandler = std::function<void(Field)>;
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Reads the four keys; writes nothing. home: the user's home folder, the scan folder when
    // none is stored.
    SettingsStore(platform::UserDefaults& defaults, std::string home, Clock clock = {});

    // Reads the four keys again, after the defaults were read again from where they are kept;
    // calls the change handler for each field that took a different value. Writes nothing.
    void readAgain();
    // The same when the defaults were read again since this store last read them.
    void readAgainIfReplaced();
    // The same after the defaults read the file again if it changed since they read or wrote it
    // (a hand edit, another program): right before a step that must respect the safe list.
    void readAgainIfChanged();

    // Called after a field took a different value (not for a write of an equal one).
    void setChangeHandler(ChangeHandler handler) { m_changed = std::move(handler); }

    const std::vector<std::string>& scanRoots() const { return m_scanRoots; }
    const std::vector<std::string>& safeItems() const { return m_safeItems; }
    // Each in its standard form, once; entries written by hand that are not absolute paths are
    // left out (and left in the file as they are).
    const std::vector<std::string>& safeFolders() const { return m_safeFolders; }
    const SafeItemInfoMap& safeItemInfo() const { return m_safeItemInfo; }

    // Each writes its key, even when the value is unchanged. An empty scanRoots list is
    // stored as given; it reads back as the home folder.
    void setScanRoots(std::vector<std::string> roots);
    void setSafeItems(std::vector<std::string> items);
    void setSafeFolders(std::vector<std::string> folders);
    void setSafeItemInfo(SafeItemInfoMap info);

    // On the safe list by identifier, or a path of it (or its project) at or under a protected
    // path, or a protected path inside one of its removal paths. Protected paths are taken in
    // their standard form; then paths compare byte for byte.
    bool isSafe(const model::CleanupItem& item) const;

    // Each change below is made to the list the defaults hold where they are kept now (one entry
    // added or removed on top of what the user or another process saved meanwhile), and the
    // store then shows what they hold.
    void addSafeItem(const model::CleanupItem& item);
    void removeSafeItem(const std::string& id);
    // Standardized first; the home folder, "/" and paths that are not absolute are refused.
    void addSafeFolder(std::string_view path);
    // Removes entries equal to path as given or in their standard form.
    void removeSafeFolder(const std::string& path);
    void addRoot(const std::string& path);
    // The home folder takes the place of the last one removed.
    void removeRoot(const std::string& path);

    // The JSON form kept under "safeItemInfo"; nothing when the bytes are not a whole valid
    // document. Records that can't be read are left out (a change of another record keeps them
    // in the stored value as they are).
    static std::optional<SafeItemInfoMap> decodeSafeItemInfo(const platform::Bytes& bytes);
    static std::optional<platform::Bytes> encodeSafeItemInfo(const SafeItemInfoMap& info);

    static constexpr const char* kScanRootsKey = "scanRoots";
    static constexpr const char* kSafeItemsKey = "ignoredItems";
    static constexpr const char* kSafeFoldersKey = "safeFolders";
    static constexpr const char* kSafeItemInfoKey = "safeItemInfo";

private:
    void read();
    const std::vector<std::string>& protectedPaths() const;
    void storeList(const char* key, std::vector<std::string>& field, std::vector<std::string> value,
                   Field which);
    void writeSafeItemInfo(bool changed);
    // The edit answers whether it changed the list it was given; so does the call, for its first
    // making. Either edit may be made again later, on another thread (see UserDefaults::change).
    using ListEdit = std::function<bool(std::vector<std::string>&)>;
    bool changeList(const char* key, std::vector<std::string>& field, Field which, ListEdit edit);
    // Sets the record of id, or removes it when none is given.
    void changeSafeItemInfo(const std::string& id, std::optional<SafeItemInfo> record);
    std::vector<std::string>
    rootsIn(const std::optional<platform::UserDefaults::Value>& value) const;
    void notify(Field field) const;

    platform::UserDefaults& m_defaults;
    std::string m_home;
    Clock m_clock;
    std::vector<std::string> m_scanRoots;
    std::vector<std::string> m_safeItems;
    std::vector<std::string> m_safeFolders;
    SafeItemInfoMap m_safeItemInfo;
    mutable std::optional<std::vector<std::string>> m_protectedCache;
    ChangeHandler m_changed;
    // How often the defaults had read their file when this store last read them.
    int m_timesRead = 0;
};

} // namespace tarvik::services
