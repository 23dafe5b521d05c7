/*
 * Builds throwaway macOS-style homes for the apps scanner tests. The two plist writers produce
 * Info.plist text or bytes, AppsHome places bundles and home files in a FixtureTree, and context()
 * gives a ScanContext whose system paths point at the fixture instead of the real machine. The
 * root Applications folders sit beside home, not inside it, so both bundle() and app() take paths
 * relative to the fixture root. Every other helper takes paths relative to home.
 */
#pragma once
// A fixture home in the macOS layout with its own applications folders and application bundles
// (XML or binary Info.plist), and a scan context pointed at it.

#include "model/ScanContext.h"
#include "platform/RunningApps.h"
#include "platform/SystemPaths.h"
#include "support/FixtureTree.h"

#include <cassert>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarvik::testing {

using PlistEntries = std::map<std::string, std::string>;

// An XML property list holding one dictionary of strings.
inline std::string xmlPlist(const PlistEntries& entries) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\"><dict>\n";
    // Entries come out in the map's key order. Keys and values are written as they are, with no
    // escaping.
    for (const auto& [key, value] : entries) {
        text += "<key>" + key + "</key><string>" + value + "</string>\n";
    }
    return text + "</dict></plist>\n";
}

// A binary property list ("bplist00") holding one dictionary of ASCII strings.
inline std::string binaryPlist(const PlistEntries& entries) {
    std::string body = "bplist00";
    std::vector<std::size_t> offsets;
    // Writes an object marker with its length. Lengths under 15 fit in the marker's low four bits.
    // Longer ones set those bits to 0x0F and follow with a one-byte integer object (0x10) that
    // holds the length; for example, a 20-character string gives 0x5F 0x10 0x14.
    const auto addLength = [&](unsigned char marker, std::size_t length) {
        if (length < 15) {
            body.push_back(static_cast<char>(marker | length));
        } else {
            assert(length < 256);
            body.push_back(static_cast<char>(marker | 0x0F));
            body.push_back(static_cast<char>(0x10));
            body.push_back(static_cast<char>(length));
        }
    };
    const std::size_t count = entries.size();
    // Object references are one byte and there are 1 + 2n objects (the dictionary, n keys, n
    // values), so that count must stay below 256.
    assert(2 * count + 1 < 256);
    // The dictionary is object 0 and goes first, which is why its references start at 1.
    offsets.push_back(body.size());
    addLength(0xD0, count);
    for (std::size_t index = 0; index < 2 * count; ++index) {
        body.push_back(static_cast<char>(index + 1)); // keys 1..n, then values n+1..2n
    }
    const auto addString = [&](const std::string& text) {
        offsets.push_back(body.size());
        addLength(0x50, text.size());
        body += text;
    };
    for (const auto& entry : entries) {
        addString(entry.first);
    }
    for (const auto& entry : entries) {
        addString(entry.second);
    }
    // The offset table follows the last object and gives each object's start as two big-endian
    // bytes, matching the offset size written in the trailer.
    const std::size_t tableOffset = body.size();
    for (const std::size_t offset : offsets) {
        body.push_back(static_cast<char>(offset >> 8));
        body.push_back(static_cast<char>(offset & 0xFF));
    }
    const auto addBigEndian64 = [&](std::uint64_t value) {
        for (int shift = 56; shift >= 0; shift -= 8) {
            body.push_back(static_cast<char>((value >> shift) & 0xFF));
        }
    };
    // The 32-byte trailer: six unused bytes, offset size, reference size, then object count, top
    // object (0, the dictionary) and offset table start as 64-bit big-endian values. With one
    // entry {"a","b"}, the objects start at 8, 11 and 13, and the table starts at 15.
    body.append(6, '\0');
    body.push_back(2); // offset size
    body.push_back(1); // object reference size
    addBigEndian64(offsets.size());
    addBigEndian64(0);
    addBigEndian64(tableOffset);
    return body;
}

enum class PlistFormat { xml, binary };

class AppsHome {
public:
    // m_tree is declared before m_home, so the tree exists when home is created in it. The two
    // application folders are made empty so that scans of them find folders even when no app is
    // installed.
    AppsHome() : m_home(m_tree.folder("home")) {
        m_tree.folder("Applications");
        m_tree.folder("System/Applications");
    }

    FixtureTree& tree() { return m_tree; }
    const std::string& home() const { return m_home; }
    // Builds the path only; nothing is created on disk.
    std::string path(const std::string& relative) const { return m_home + "/" + relative; }
    std::string library(const std::string& relative) const {
        return m_home + "/Library/" + relative;
    }
    std::string file(const std::string& relative, std::int64_t size = 10'000) {
        return m_tree.file("home/" + relative, size);
    }
    std::string folder(const std::string& relative) { return m_tree.folder("home/" + relative); }
    std::string write(const std::string& relative, const std::string& content) {
        return m_tree.fileWithContent("home/" + relative, content);
    }

    // A bundle at a fixture-relative path such as "Applications/Foo.app" or
    // "home/Applications/Foo.app", with an executable of the given size.
    std::string bundle(const std::string& relative, const PlistEntries& info,
                       PlistFormat format = PlistFormat::xml, std::int64_t size = 50'000) {
        m_tree.fileWithContent(relative + "/Contents/Info.plist",
                               format == PlistFormat::xml ? xmlPlist(info) : binaryPlist(info));
        m_tree.file(relative + "/Contents/MacOS/main", size);
        return m_tree.path(relative);
    }
    // The common case: an application in the fixture's /Applications.
    std::string app(const std::string& bundleName, const std::string& identifier,
                    PlistEntries more = {}) {
        // Sets the identifier last, so it replaces any CFBundleIdentifier passed in more.
        more["CFBundleIdentifier"] = identifier;
        return bundle("Applications/" + bundleName, more);
    }

    platform::SystemPaths systemPaths() const {
        platform::SystemPaths paths = platform::SystemPaths::standard(m_home);
        // Applications are searched in the fixture's root folder and in home/Applications, and
        // system applications in the fixture's System/Applications. This keeps the real machine's
        // apps out of every scan.
        paths.set(platform::SystemPaths::kApplications,
                  {m_tree.path("Applications"), m_home + "/Applications"});
        paths.set(platform::SystemPaths::kSystemApplications, {m_tree.path("System/Applications")});
        return paths;
    }

    // later moves "now" ahead of the real clock so that dates on disk can be made to look old.
    // Full Disk Access is on by default, and the running apps are exactly the given list.
    model::ScanContext context(std::chrono::system_clock::duration later = {},
                               std::vector<platform::RunningApp> running = {}) const {
        model::ScanContext context;
        context.home = m_home;
        context.roots = {m_home};
        context.progress = std::make_shared<model::ScanProgress>();
        context.now = std::chrono::system_clock::now() + later;
        context.fullDiskAccess = true;
        context.systemPaths = systemPaths();
        context.runningApps = std::make_shared<platform::FixedRunningApps>(std::move(running));
        return context;
    }

private:
    FixtureTree m_tree;
    std::string m_home;
};

} // namespace tarvik::testing
