#include "services/SettingsStore.h"

#include "platform/PathText.h"
#include "services/StoredJson.h"

#include <algorithm>

namespace tarvik::services {

namespace {

using StoredJson::Json;

bool isAtOrUnder(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path[folder.size()] == '/' && path.starts_with(folder));
}

bool isStrictlyUnder(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path[folder.size()] == '/' && path.starts_with(folder);
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::optional<SettingsStore::SafeItemInfo> decodeInfo(const Json& object) {
    auto title = StoredJson::string(object, "title");
    auto category = StoredJson::string(object, "category");
    auto detail = StoredJson::string(object, "detail");
    auto path = StoredJson::optionalString(object, "path");
    auto paths = StoredJson::optionalStrings(object, "paths");
    const auto size = StoredJson::integer(object, "size");
    const auto added = object.contains("added") ? StoredJson::date(object["added"]) : std::nullopt;
    if (!title || !category || !detail || !path || !paths || !size || !added) {
        return std::nullopt;
    }
    return SettingsStore::SafeItemInfo{std::move(*title),
                                       std::move(*category),
                                       std::move(*detail),
                                       std::move(*path),
                                       std::move(*paths),
                                       *size,
                                       *added};
}

} // namespace

SettingsStore::SettingsStore(platform::UserDefaults& defaults, std::string home, Clock clock)
    : m_defaults(defaults), m_home(std::move(home)),
      m_clock(clock ? std::move(clock) : [] { return std::chrono::system_clock::now(); }) {
    read();
}

void SettingsStore::read() {
    m_scanRoots = m_defaults.stringList(kScanRootsKey).value_or(std::vector<std::string>{});
    if (m_scanRoots.empty()) {
        m_scanRoots = {m_home};
    }
    m_safeItems = m_defaults.stringList(kSafeItemsKey).value_or(std::vector<std::string>{});
    m_safeFolders = m_defaults.stringList(kSafeFoldersKey).value_or(std::vector<std::string>{});
    m_safeItemInfo.clear();
    if (const auto bytes = m_defaults.bytes(kSafeItemInfoKey)) {
        m_safeItemInfo = decodeSafeItemInfo(*bytes).value_or(SafeItemInfoMap{});
    }
    m_protectedCache.reset();
    m_timesRead = m_defaults.timesRead();
}

// A write that found the settings file replaced (the user edited it while Tarvik runs) read it
// again: what it holds now is shown and built on, so that no later change writes it over.
void SettingsStore::readAgainIfReplaced() {
    if (m_defaults.timesRead() != m_timesRead) {
        readAgain();
    }
}

void SettingsStore::readAgain() {
    const auto roots = m_scanRoots;
    const auto items = m_safeItems;
    const auto folders = m_safeFolders;
    const auto info = m_safeItemInfo;
    read();
    for (const auto& [changed, field] : {std::pair{roots != m_scanRoots, Field::scanRoots},
                                         std::pair{items != m_safeItems, Field::safeItems},
                                         std::pair{folders != m_safeFolders, Field::safeFolders},
                                         std::pair{info != m_safeItemInfo, Field::safeItemInfo}}) {
        if (changed) {
            notify(field);
        }
    }
}

void SettingsStore::notify(Field field) const {
    if (m_changed) {
        m_changed(field);
    }
}

void SettingsStore::storeList(const char* key, std::vector<std::string>& field,
                              std::vector<std::string> value, Field which) {
    const bool changed = field != value;
    field = std::move(value);
    if (which != Field::scanRoots) {
        m_protectedCache.reset();
    }
    m_defaults.setValue(key, field);
    readAgainIfReplaced();
    if (changed) {
        notify(which);
    }
}

void SettingsStore::setScanRoots(std::vector<std::string> roots) {
    storeList(kScanRootsKey, m_scanRoots, std::move(roots), Field::scanRoots);
}

void SettingsStore::setSafeItems(std::vector<std::string> items) {
    storeList(kSafeItemsKey, m_safeItems, std::move(items), Field::safeItems);
}

void SettingsStore::setSafeFolders(std::vector<std::string> folders) {
    storeList(kSafeFoldersKey, m_safeFolders, std::move(folders), Field::safeFolders);
}

void SettingsStore::setSafeItemInfo(SafeItemInfoMap info) {
    const bool changed = m_safeItemInfo != info;
    m_safeItemInfo = std::move(info);
    writeSafeItemInfo(changed);
}

// A map that can't be encoded (text that is not UTF-8) leaves the stored value as it was.
void SettingsStore::writeSafeItemInfo(bool changed) {
    m_protectedCache.reset();
    if (const auto bytes = encodeSafeItemInfo(m_safeItemInfo)) {
        m_defaults.setValue(kSafeItemInfoKey, *bytes);
        readAgainIfReplaced();
    }
    if (changed) {
        notify(Field::safeItemInfo);
    }
}

const std::vector<std::string>& SettingsStore::protectedPaths() const {
    if (m_protectedCache) {
        return *m_protectedCache;
    }
    std::vector<std::string> paths = m_safeFolders;
    for (const std::string& id : m_safeItems) {
        const auto record = m_safeItemInfo.find(id);
        if (record != m_safeItemInfo.end() && record->second.paths) {
            paths.insert(paths.end(), record->second.paths->begin(), record->second.paths->end());
        } else if (record != m_safeItemInfo.end() && record->second.path) {
            paths.push_back(*record->second.path);
        } else if (id.starts_with('/')) {
            paths.push_back(id);
        }
    }
    m_protectedCache = std::move(paths);
    return *m_protectedCache;
}

bool SettingsStore::isSafe(const model::CleanupItem& item) const {
    if (contains(m_safeItems, item.id)) {
        return true;
    }
    const std::vector<std::string>& protectedList = protectedPaths();
    const std::vector<std::string> removal = model::removalPaths(item.removal);
    const auto touches = [&](const std::string& candidate) {
        return std::any_of(
            protectedList.begin(), protectedList.end(),
            [&](const std::string& guarded) { return isAtOrUnder(candidate, guarded); });
    };
    if (item.projectPath && touches(*item.projectPath)) {
        return true;
    }
    if (std::any_of(removal.begin(), removal.end(), touches)) {
        return true;
    }
    // The item holds a protected path inside it.
    return std::any_of(removal.begin(), removal.end(), [&](const std::string& path) {
        return std::any_of(
            protectedList.begin(), protectedList.end(),
            [&](const std::string& guarded) { return isStrictlyUnder(guarded, path); });
    });
}

void SettingsStore::addSafeItem(const model::CleanupItem& item) {
    if (contains(m_safeItems, item.id)) {
        return;
    }
    std::vector<std::string> items = m_safeItems;
    items.push_back(item.id);
    setSafeItems(std::move(items));

    std::vector<std::string> removal = model::removalPaths(item.removal);
    SafeItemInfo info;
    info.title = item.title;
    info.category = std::string(model::rawValue(item.category));
    info.detail = item.detail;
    info.size = item.size;
    info.added = m_clock();
    if (!removal.empty()) {
        info.path = removal.front();
    }
    if (item.category == model::CategoryID::apps && removal.size() > 1) {
        removal.resize(1);
    }
    info.paths = std::move(removal);
    m_safeItemInfo[item.id] = std::move(info);
    writeSafeItemInfo(true);
}

void SettingsStore::removeSafeItem(const std::string& id) {
    std::vector<std::string> items = m_safeItems;
    std::erase(items, id);
    setSafeItems(std::move(items));
    const bool removed = m_safeItemInfo.erase(id) > 0;
    writeSafeItemInfo(removed);
}

void SettingsStore::addSafeFolder(std::string_view path) {
    const std::string folder = platform::standardizedPath(path);
    if (folder.empty() || folder == "/" || folder == m_home || contains(m_safeFolders, folder)) {
        return;
    }
    std::vector<std::string> folders = m_safeFolders;
    folders.push_back(folder);
    setSafeFolders(std::move(folders));
}

void SettingsStore::removeSafeFolder(const std::string& path) {
    std::vector<std::string> folders = m_safeFolders;
    std::erase(folders, path);
    setSafeFolders(std::move(folders));
}

void SettingsStore::addRoot(const std::string& path) {
    if (contains(m_scanRoots, path)) {
        return;
    }
    std::vector<std::string> roots = m_scanRoots;
    roots.push_back(path);
    setScanRoots(std::move(roots));
}

void SettingsStore::removeRoot(const std::string& path) {
    std::vector<std::string> roots = m_scanRoots;
    std::erase(roots, path);
    setScanRoots(std::move(roots));
    if (m_scanRoots.empty()) {
        setScanRoots({m_home});
    }
}

std::optional<SettingsStore::SafeItemInfoMap>
SettingsStore::decodeSafeItemInfo(const platform::Bytes& bytes) {
    const Json document = StoredJson::decode(bytes);
    if (!document.is_object()) {
        return std::nullopt;
    }
    SafeItemInfoMap map;
    for (const auto& [id, value] : document.items()) {
        auto info = decodeInfo(value);
        if (!info) {
            return std::nullopt;
        }
        map.emplace(id, std::move(*info));
    }
    return map;
}

std::optional<platform::Bytes> SettingsStore::encodeSafeItemInfo(const SafeItemInfoMap& info) {
    Json document = Json::object();
    for (const auto& [id, record] : info) {
        Json object = Json::object();
        object["title"] = record.title;
        object["category"] = record.category;
        object["detail"] = record.detail;
        if (record.path) {
            object["path"] = *record.path;
        }
        if (record.paths) {
            object["paths"] = *record.paths;
        }
        object["size"] = record.size;
        object["added"] = StoredJson::date(record.added);
        document[id] = std::move(object);
    }
    return StoredJson::encode(document);
}

} // namespace tarvik::services
