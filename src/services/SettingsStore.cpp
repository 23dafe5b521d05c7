#include "services/SettingsStore.h"

#include "platform/PathText.h"
#include "services/StoredJson.h"

#include <algorithm>
#include <memory>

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

std::vector<std::string> listIn(const std::optional<platform::UserDefaults::Value>& value) {
    const auto* list = value ? std::get_if<platform::StringList>(&*value) : nullptr;
    return list ? *list : std::vector<std::string>{};
}

// A safe folder as the file holds it, in the form the tests below compare ("/h/keep/",
// "/h/./keep" and "//h/keep" are "/h/keep"); empty for one that is not an absolute path, which
// protects nothing.
std::string standardFolder(const std::string& entry) {
    return platform::standardizedPath(entry);
}

// The safe folders that protect something, in their standard form, each once.
std::vector<std::string> standardFolders(const std::vector<std::string>& entries) {
    std::vector<std::string> folders;
    for (const std::string& entry : entries) {
        std::string folder = standardFolder(entry);
        if (!folder.empty() && !contains(folders, folder)) {
            folders.push_back(std::move(folder));
        }
    }
    return folders;
}

// The stored records of the safe items: those that can be read, and the others as they are,
// so that a change of one record never drops another that this version can't read.
struct StoredInfo {
    SettingsStore::SafeItemInfoMap records;
    Json unreadable = Json::object();
};

StoredInfo storedInfoOf(const Json& document) {
    StoredInfo stored;
    if (!document.is_object()) {
        return stored;
    }
    for (const auto& [id, record] : document.items()) {
        if (auto info = decodeInfo(record)) {
            stored.records.emplace(id, std::move(*info));
        } else {
            stored.unreadable[id] = record;
        }
    }
    return stored;
}

StoredInfo storedInfoIn(const std::optional<platform::UserDefaults::Value>& value) {
    const auto* bytes = value ? std::get_if<platform::Bytes>(&*value) : nullptr;
    return storedInfoOf(bytes ? StoredJson::decode(*bytes) : Json());
}

SettingsStore::SafeItemInfoMap infoIn(const std::optional<platform::UserDefaults::Value>& value) {
    return storedInfoIn(value).records;
}

Json encodedInfo(const SettingsStore::SafeItemInfo& record) {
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
    return object;
}

} // namespace

SettingsStore::SettingsStore(platform::UserDefaults& defaults, std::string home, Clock clock)
    : m_defaults(defaults), m_home(std::move(home)),
      m_clock(clock ? std::move(clock) : [] { return std::chrono::system_clock::now(); }) {
    read();
}

std::vector<std::string>
SettingsStore::rootsIn(const std::optional<platform::UserDefaults::Value>& value) const {
    std::vector<std::string> roots = listIn(value);
    return roots.empty() ? std::vector<std::string>{m_home} : roots;
}

void SettingsStore::read() {
    // Counted first: a write by another thread meanwhile is then read by the next look.
    m_timesRead = m_defaults.timesRead();
    m_scanRoots = rootsIn(m_defaults.value(kScanRootsKey));
    m_safeItems = listIn(m_defaults.value(kSafeItemsKey));
    m_safeFolders = standardFolders(listIn(m_defaults.value(kSafeFoldersKey)));
    m_safeItemInfo = infoIn(m_defaults.value(kSafeItemInfoKey));
    m_protectedCache.reset();
}

// A write (this store's or another's, such as the size filter's) that found the settings file
// replaced (the user edited it while Tarvik runs) read it again: what it holds now is shown and
// built on, so that no later change writes it over.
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

void SettingsStore::readAgainIfChanged() {
    m_defaults.readAgainIfChanged();
    readAgainIfReplaced();
}

void SettingsStore::notify(Field field) const {
    if (m_changed) {
        m_changed(field);
    }
}

void SettingsStore::storeList(const char* key, std::vector<std::string>& field,
                              std::vector<std::string> value, Field which) {
    std::vector<std::string> shown = which == Field::safeFolders ? standardFolders(value) : value;
    const bool changed = field != shown;
    field = std::move(shown);
    if (which != Field::scanRoots) {
        m_protectedCache.reset();
    }
    m_defaults.setValue(key, std::move(value));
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

// The defaults make an edit again later, on a thread of their own, when another process held the
// settings file (on top of the file as it is then): so every edit below owns what it uses, and
// only its first answer, given during the call, is taken.
bool SettingsStore::changeList(const char* key, std::vector<std::string>& field, Field which,
                               ListEdit edit) {
    struct Answer {
        bool isGiven = false;
        bool isChanged = false;
        std::vector<std::string> list;
    };
    const auto answer = std::make_shared<Answer>();
    std::optional<std::string> home;
    if (which == Field::scanRoots) {
        home = m_home;
    }
    m_defaults.change(
        key,
        [answer, edit = std::move(edit), home](std::optional<platform::UserDefaults::Value> current)
            -> std::optional<platform::UserDefaults::Value> {
            std::vector<std::string> list = listIn(current);
            if (home && list.empty()) {
                list = {*home};
            }
            const bool changed = edit(list);
            if (!answer->isGiven) {
                *answer = {true, changed, list};
            }
            if (!changed) {
                return std::nullopt;
            }
            return list;
        });
    // The other fields as the file holds them now; this one as edited (a change that couldn't
    // be saved is kept for this process, as the defaults keep it).
    readAgainIfReplaced();
    std::vector<std::string> shown =
        which == Field::safeFolders ? standardFolders(answer->list) : answer->list;
    const bool changed = field != shown;
    field = std::move(shown);
    if (which != Field::scanRoots) {
        m_protectedCache.reset();
    }
    if (changed) {
        notify(which);
    }
    return answer->isChanged;
}

// A map that can't be encoded leaves the stored value as it was and lives in memory only.
void SettingsStore::changeSafeItemInfo(const std::string& id, std::optional<SafeItemInfo> record) {
    struct Answer {
        bool isGiven = false;
        SafeItemInfoMap info;
    };
    const auto answer = std::make_shared<Answer>();
    m_defaults.change(kSafeItemInfoKey,
                      [answer, id, record = std::move(record)](
                          std::optional<platform::UserDefaults::Value> current)
                          -> std::optional<platform::UserDefaults::Value> {
                          StoredInfo stored = storedInfoIn(current);
                          stored.unreadable.erase(id);
                          if (record) {
                              stored.records[id] = *record;
                          } else {
                              stored.records.erase(id);
                          }
                          Json document = std::move(stored.unreadable);
                          for (const auto& [key, kept] : stored.records) {
                              document[key] = encodedInfo(kept);
                          }
                          auto bytes = StoredJson::encode(document);
                          if (!answer->isGiven) {
                              *answer = {true, std::move(stored.records)};
                          }
                          if (bytes) {
                              return std::move(*bytes);
                          }
                          return std::nullopt;
                      });
    readAgainIfReplaced();
    const bool changed = m_safeItemInfo != answer->info;
    m_safeItemInfo = answer->info;
    m_protectedCache.reset();
    if (changed) {
        notify(Field::safeItemInfo);
    }
}

const std::vector<std::string>& SettingsStore::protectedPaths() const {
    if (m_protectedCache) {
        return *m_protectedCache;
    }
    std::vector<std::string> paths = m_safeFolders;
    // Each in the form the paths of found items have; one that is not absolute protects nothing.
    const auto add = [&paths](const std::string& entry) {
        if (std::string path = standardFolder(entry); !path.empty()) {
            paths.push_back(std::move(path));
        }
    };
    for (const std::string& id : m_safeItems) {
        const auto record = m_safeItemInfo.find(id);
        if (record != m_safeItemInfo.end() && record->second.paths) {
            std::for_each(record->second.paths->begin(), record->second.paths->end(), add);
        } else if (record != m_safeItemInfo.end() && record->second.path) {
            add(*record->second.path);
        } else if (id.starts_with('/')) {
            add(id);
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
    const bool added = changeList(kSafeItemsKey, m_safeItems, Field::safeItems,
                                  [id = item.id](std::vector<std::string>& items) {
                                      if (contains(items, id)) {
                                          return false;
                                      }
                                      items.push_back(id);
                                      return true;
                                  });
    if (!added) {
        return;
    }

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
    changeSafeItemInfo(item.id, std::move(info));
}

void SettingsStore::removeSafeItem(const std::string& id) {
    changeList(kSafeItemsKey, m_safeItems, Field::safeItems, [id](std::vector<std::string>& items) {
        std::erase(items, id);
        return true;
    });
    changeSafeItemInfo(id, std::nullopt);
}

void SettingsStore::addSafeFolder(std::string_view path) {
    std::string folder = platform::standardizedPath(path);
    if (folder.empty() || folder == "/" || folder == m_home) {
        return;
    }
    changeList(kSafeFoldersKey, m_safeFolders, Field::safeFolders,
               [folder = std::move(folder)](std::vector<std::string>& folders) {
                   if (contains(standardFolders(folders), folder)) {
                       return false;
                   }
                   folders.push_back(folder);
                   return true;
               });
}

// The list shows each folder in its standard form: every entry written in another form of it
// goes too.
void SettingsStore::removeSafeFolder(const std::string& path) {
    changeList(kSafeFoldersKey, m_safeFolders, Field::safeFolders,
               [path](std::vector<std::string>& folders) {
                   std::erase_if(folders, [&](const std::string& entry) {
                       return entry == path || standardFolder(entry) == path;
                   });
                   return true;
               });
}

void SettingsStore::addRoot(const std::string& path) {
    changeList(kScanRootsKey, m_scanRoots, Field::scanRoots,
               [path](std::vector<std::string>& roots) {
                   if (contains(roots, path)) {
                       return false;
                   }
                   roots.push_back(path);
                   return true;
               });
}

// Decided within the edit, so that it holds for the list the file holds when it is saved.
void SettingsStore::removeRoot(const std::string& path) {
    changeList(kScanRootsKey, m_scanRoots, Field::scanRoots,
               [path, home = m_home](std::vector<std::string>& roots) {
                   std::erase(roots, path);
                   if (roots.empty()) {
                       roots.push_back(home);
                   }
                   return true;
               });
}

std::optional<SettingsStore::SafeItemInfoMap>
SettingsStore::decodeSafeItemInfo(const platform::Bytes& bytes) {
    const Json document = StoredJson::decode(bytes);
    if (!document.is_object()) {
        return std::nullopt;
    }
    return storedInfoOf(document).records;
}

std::optional<platform::Bytes> SettingsStore::encodeSafeItemInfo(const SafeItemInfoMap& info) {
    Json document = Json::object();
    for (const auto& [id, record] : info) {
        document[id] = encodedInfo(record);
    }
    return StoredJson::encode(document);
}

} // namespace tarvik::services
