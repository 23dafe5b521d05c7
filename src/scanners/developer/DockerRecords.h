#pragma once
// What the docker command line prints, read into records: JSON lines, the volume array, docker's
// human-readable sizes and creation times, and the shapes of identifiers passed back to docker.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::scanners::DockerRecords {

// Every field is docker's text. A required key that is missing or null, or any named key whose
// value is not a string, makes the record fail to decode; an optional field is empty when its
// key is missing or null. Other keys are ignored.

// One line of the stopped-container list.
struct Container {
    std::string ID;
    std::string Names;
    std::string Image;
    std::string Status;
    std::optional<std::string> Size;
    friend bool operator==(const Container&, const Container&) = default;
};

// One line of the image list.
struct Image {
    std::string ID;
    std::string Repository;
    std::string Tag;
    std::optional<std::string> Size;
    std::optional<std::string> CreatedSince;
    std::optional<std::string> CreatedAt;
    friend bool operator==(const Image&, const Image&) = default;
};

// One element of the volume array of the verbose disk-usage command.
struct Volume {
    std::string Name;
    std::optional<std::string> Links;
    std::optional<std::string> Size;
    std::optional<std::string> Labels;
    friend bool operator==(const Volume&, const Volume&) = default;
};

// One line of the disk-usage summary; TypeName is read from the key "Type".
struct DiskUsageRow {
    std::string TypeName;
    std::optional<std::string> Size;
    std::optional<std::string> Reclaimable;
    friend bool operator==(const DiskUsageRow&, const DiskUsageRow&) = default;
};

// The non-empty lines of text, split at every line break (LF, CR, CR LF, VT, FF, U+0085,
// U+2028, U+2029), untrimmed.
std::vector<std::string> lines(std::string_view text);

// The records decoded from the lines of text, in line order; lines that don't decode are
// skipped.
std::vector<Container> containers(std::string_view text);
std::vector<Image> images(std::string_view text);
std::vector<DiskUsageRow> diskUsageRows(std::string_view text);

// The whole text as one JSON array of volumes; nothing when any part of it doesn't decode.
std::optional<std::vector<Volume>> volumes(std::string_view text);

// Bytes of a size text such as "1.2GB", "512kB" or "1.5KiB": only the first space-separated word
// counts, decimal and binary units are known, any other unit counts as bytes, any fraction of a
// byte is dropped, a text without a leading number gives 0, and a size beyond the 64-bit range
// gives the largest 64-bit count.
std::int64_t parseSize(std::string_view text);

// The moment in the first 25 characters of a creation time such as
// "2024-01-15 10:30:45 +0000 UTC"; nothing when the text is missing, shorter, or laid out
// differently.
std::optional<std::chrono::system_clock::time_point> date(const std::optional<std::string>& text);

// Shapes of identifiers that go back to docker as arguments. A value of any other shape is never
// offered, so it can't become an option or a second operand.
bool isContainerID(std::string_view text); // 64 lower-case hexadecimal digits
bool isImageID(std::string_view text);     // "sha256:" and 64 lower-case hexadecimal digits
bool isVolumeName(std::string_view text);  // docker's own rule: [a-zA-Z0-9][a-zA-Z0-9_.-]+
// "repository:tag": a repository of letters, digits and "._/:-" that starts with a letter or
// digit, and a tag as docker allows it ([A-Za-z0-9_][A-Za-z0-9_.-], at most 128 characters).
bool isReference(std::string_view text);

} // namespace tarvik::scanners::DockerRecords
