#include "scanners/everyday/WebCache.h"

#include <array>
#include <string_view>

namespace tarvik::scanners::WebCache {

namespace {

struct Folder {
    std::string_view name;    // the cache folder's own name
    std::string_view offered; // the part of it offered as a web cache; empty: none
};

// One row per cache folder, so that what is offered and what is never entered can't part ways.
constexpr std::array<Folder, 13> kFolders = {{
    {"Cache", "Cache"},
    {"Code Cache", "Code Cache"},
    {"GPUCache", "GPUCache"},
    {"DawnCache", "DawnCache"},
    {"DawnGraphiteCache", "DawnGraphiteCache"},
    {"DawnWebGPUCache", "DawnWebGPUCache"},
    {"GraphiteDawnCache", "GraphiteDawnCache"},
    {"ShaderCache", "ShaderCache"},
    {"Service Worker", "Service Worker/CacheStorage"},
    {"GrShaderCache", {}},
    {"component_crx_cache", {}},
    {"extensions_crx_cache", {}},
    {"Caches", {}},
}};

} // namespace

const std::set<std::string>& folderNames() {
    static const std::set<std::string> names = [] {
        std::set<std::string> all;
        for (const Folder& folder : kFolders) {
            all.emplace(folder.name);
        }
        return all;
    }();
    return names;
}

const std::vector<std::string>& offeredFolders() {
    static const std::vector<std::string> offered = [] {
        std::vector<std::string> all;
        for (const Folder& folder : kFolders) {
            if (!folder.offered.empty()) {
                all.emplace_back(folder.offered);
            }
        }
        return all;
    }();
    return offered;
}

} // namespace tarvik::scanners::WebCache
