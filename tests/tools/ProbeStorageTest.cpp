// Black-box check of `tarvik-probe storage`: the program runs as a separate process on a fixture.

#include "support/FixtureTree.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <string>

#include <sys/stat.h>

namespace {

using tarvik::testing::FixtureTree;

// st_blocks counts 512-byte units, so this gives the space allocated on disk; lstat looks at a
// symlink itself, not at its target.
std::int64_t allocatedOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_blocks * 512;
}

// The probe's standard output; the fixture paths hold no character a shell would read.
std::string probeOutput(const std::string& arguments) {
    std::string output;
    // The command is built unquoted, which is why the paths may hold no shell characters.
    FILE* pipe = ::popen((std::string(TARVIK_PROBE) + " " + arguments).c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "popen";
        return output;
    }
    std::array<char, 4096> buffer{};
    // The loop ends when fread returns 0, at end of output or on an error.
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        output.append(buffer.data(), n);
    }
    // pclose gives the child's wait status; 0 means it exited with code 0.
    EXPECT_EQ(::pclose(pipe), 0);
    return output;
}

TEST(ProbeStorage, PrintsTheReportAsOneJsonLine) {
    FixtureTree tree;
    const auto photo = tree.file("home/Pictures/Trip/IMG_1.JPG", 1'200'000);
    const auto app = tree.file("apps/Tool.app/Contents/MacOS/Tool", 20'000);
    tree.folder("home/Library/Mail");
    const auto mail = tree.file("home/Library/Mail/inbox", 10);

    const std::string out =
        probeOutput("storage --home " + tree.path("home") + " --full-disk-access no --path " +
                    "applications=" + tree.path("apps"));
    // The only newline is the last character, so the report is exactly one line.
    ASSERT_EQ(out.find('\n'), out.size() - 1) << out;
    const auto json = nlohmann::json::parse(out);
    // The whole object is compared, so any extra category, mail among them, fails the check.
    EXPECT_EQ(json.at("totals"),
              (nlohmann::json{{"photos", allocatedOf(photo)}, {"apps", allocatedOf(app)}}))
        << "Mail is not walked without Full Disk Access";
    // measured is the sum of the two totals.
    EXPECT_EQ(json.at("measured"), allocatedOf(photo) + allocatedOf(app));
    EXPECT_GE(json.at("diskUsed").get<std::int64_t>(), 0);
    EXPECT_EQ(json.at("measuredWithFullDiskAccess"), false);
    EXPECT_EQ(json.at("notes").size(), 1U);
    EXPECT_EQ(json.at("largeFolders"), nlohmann::json::array());

    // The photo's folder, Trip, is listed with its one file and no subfolders.
    const auto& photos = json.at("folders").at("photos").at(0);
    EXPECT_EQ(photos.at("path"), tree.path("home/Pictures/Trip"));
    EXPECT_EQ(photos.at("bytes"), allocatedOf(photo));
    EXPECT_EQ(photos.at("files"),
              (nlohmann::json::array({{{"path", photo}, {"bytes", allocatedOf(photo)}}})));
    EXPECT_EQ(photos.at("subfolders"), nlohmann::json::array());
    EXPECT_EQ(json.at("folders").at("apps").at(0).at("path"), tree.path("apps/Tool.app"));

    // The same run with access granted must count the mail file and give no notes.
    const auto full = nlohmann::json::parse(probeOutput("storage --home " + tree.path("home") +
                                                        " --full-disk-access yes --path " +
                                                        "applications=" + tree.path("apps")));
    EXPECT_EQ(full.at("totals").at("mail"), allocatedOf(mail));
    EXPECT_EQ(full.at("notes"), nlohmann::json::array());
}

} // namespace
