#pragma once
// One Docker object that docker itself removes.

#include <string>
#include <variant>
#include <vector>

namespace tarvik::model {

struct DockerContainer {
    std::string id;
    friend bool operator==(const DockerContainer&, const DockerContainer&) = default;
};

struct DockerImage {
    std::string id;
    std::vector<std::string> stoppedContainers; // removed with the image
    std::vector<std::string> references;        // the names the image carried at scan time
    friend bool operator==(const DockerImage&, const DockerImage&) = default;
};

struct DockerVolume {
    std::string name;
    std::string created; // as docker reported it
    friend bool operator==(const DockerVolume&, const DockerVolume&) = default;
};

struct DockerBuildCache {
    friend bool operator==(const DockerBuildCache&, const DockerBuildCache&) = default;
};

using DockerOperation = std::variant<DockerContainer, DockerImage, DockerVolume, DockerBuildCache>;

} // namespace tarvik::model
