/*
 * Turns scan findings into single-line JSON for the probe's output. categoryJson wraps every item
 * of a ScanOutput through itemJson, which nests removalJson for the item's Removal variant.
 * removalJson names the variant's alternative, lists its paths, and adds whatever identifies a
 * docker object, simulator device or runtime. Unset optionals become null instead of being
 * dropped, so an item object always carries the same keys except "sizeUnknown". line dumps any of
 * these objects compactly for one output line.
 */
#include "ItemJson.h"

#include <chrono>
#include <type_traits>
#include <variant>

namespace tarvik::probe {

namespace {

// A set optional is converted by Json's own constructor for T; an empty one yields null, so the
// key is still written.
template <typename T> Json optionalJson(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// The three enumerators map to their own spellings; the trailing "unknown" is returned only for a
// value outside them, such as one cast from an integer.
std::string_view safetyName(model::Safety safety) {
    switch (safety) {
    case model::Safety::safe:
        return "safe";
    case model::Safety::askAI:
        return "askAI";
    case model::Safety::risky:
        return "risky";
    }
    return "unknown";
}

// Writes "operation" and the fields of the docker alternative into json, which removalJson has
// already given "kind" and "paths".
void addDockerOperation(const model::DockerOperation& operation, Json& json) {
    std::visit(
        [&](const auto& docker) {
            using T = std::decay_t<decltype(docker)>;
            if constexpr (std::is_same_v<T, model::DockerContainer>) {
                json["operation"] = "container";
                json["id"] = docker.id;
            } else if constexpr (std::is_same_v<T, model::DockerImage>) {
                json["operation"] = "image";
                json["id"] = docker.id;
                json["stoppedContainers"] = docker.stoppedContainers;
                json["references"] = docker.references;
            } else if constexpr (std::is_same_v<T, model::DockerVolume>) {
                json["operation"] = "volume";
                json["name"] = docker.name;
                json["created"] = docker.created;
            } else {
                // The else branch may only ever see DockerBuildCache, so a new alternative in
                // DockerOperation stops compilation here instead of being printed as a build
                // cache.
                static_assert(std::is_same_v<T, model::DockerBuildCache>);
                json["operation"] = "buildCache";
            }
        },
        operation);
}

} // namespace

Json removalJson(const model::Removal& removal) {
    Json json = Json::object();
    std::visit(
        [&](const auto& kind) {
            using T = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<T, model::TrashRemoval>) {
                json["kind"] = "trash";
            } else if constexpr (std::is_same_v<T, model::DockerRemoval>) {
                json["kind"] = "docker";
            } else if constexpr (std::is_same_v<T, model::SimulatorDevice>) {
                json["kind"] = "simulatorDevice";
            } else if constexpr (std::is_same_v<T, model::SimulatorRuntime>) {
                json["kind"] = "simulatorRuntime";
            } else {
                // Same guard for Removal: any new alternative must be named above before this
                // compiles.
                static_assert(std::is_same_v<T, model::EmptyTrash>);
                json["kind"] = "emptyTrash";
            }
        },
        removal);
    // Json is ordered_json, so keys keep insertion order: "kind", then "paths", then the extras
    // below.
    json["paths"] = model::removalPaths(removal);
    // Only these three alternatives carry identifying fields; trash and emptyTrash removals stop
    // at kind and paths.
    if (const auto* docker = std::get_if<model::DockerRemoval>(&removal)) {
        addDockerOperation(docker->operation, json);
    } else if (const auto* device = std::get_if<model::SimulatorDevice>(&removal)) {
        json["udid"] = device->udid;
        json["lastUsed"] = optionalJson(device->lastUsed);
    } else if (const auto* runtime = std::get_if<model::SimulatorRuntime>(&removal)) {
        json["id"] = runtime->id;
    }
    return json;
}

Json itemJson(const model::CleanupItem& item, const std::string& home) {
    Json json = Json::object();
    json["id"] = item.id;
    json["title"] = item.title;
    json["badge"] = optionalJson(item.badge);
    json["detail"] = item.detail;
    json["size"] = item.size;
    // Written only when true, so a reader treats a missing key as false.
    if (item.isSizeUnknown) {
        json["sizeUnknown"] = true;
    }
    // Safety is derived here from the item and the home folder on every call, not read from the
    // item.
    json["safety"] = safetyName(model::safetyFor(item, home));
    json["locked"] = optionalJson(item.lockedReason);
    json["removal"] = removalJson(item.removal);
    json["duplicateGroup"] = optionalJson(item.duplicateGroup);
    // Whole seconds since the epoch; floor rounds toward negative infinity, so a date 1.5 s before
    // the epoch prints -2, not -1.
    if (item.date) {
        const auto seconds =
            std::chrono::floor<std::chrono::seconds>(item.date->time_since_epoch());
        json["date"] = seconds.count();
    } else {
        json["date"] = nullptr;
    }
    return json;
}

Json categoryJson(model::CategoryID category, const model::ScanOutput& output,
                  const std::string& home) {
    Json items = Json::array();
    for (const auto& item : output.items) {
        items.push_back(itemJson(item, home));
    }
    Json json = Json::object();
    json["category"] = model::rawValue(category);
    json["items"] = std::move(items);
    json["notes"] = output.notes;
    json["summary"] = optionalJson(output.summary);
    return json;
}

std::string line(const Json& value) {
    // An indent of -1 means no newlines at all, and the replace handler substitutes bad bytes
    // instead of throwing, so one dump is one output line.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace tarvik::probe
