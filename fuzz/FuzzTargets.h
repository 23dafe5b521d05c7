#pragma once
// The fuzz targets' entry points: each feeds one input to the parsers of one kind of outside
// data and stops the process (abort) when a result breaks what the parser promises. The fuzzers
// and the regression replay call the same functions.

#include <ostream>
#include <string_view>
#include <vector>

namespace tarvik::fuzz {

void propertyList(std::string_view input);
void dockerRecords(std::string_view input);
void simulatorLists(std::string_view input);
void editorFiles(std::string_view input);
void agentFolders(std::string_view input);
void gitOutput(std::string_view input);
void updateManifest(std::string_view input);
void updateArchive(std::string_view input);
void signedFileList(std::string_view input);

struct Target {
    std::string_view name; // its folder under fuzz/corpus and tests/fuzz-regressions
    void (*run)(std::string_view input);
};

// Its name, for test output.
inline void PrintTo(const Target& target, std::ostream* stream) {
    *stream << target.name;
}

// Every target, by name.
const std::vector<Target>& targets();

// Stops the process with what broke when condition is false: a finding for the fuzzer, a
// failure for the replay test.
void expect(bool condition, const char* what);

} // namespace tarvik::fuzz
