#pragma once
// Installer files (disk images, installer packages, xip archives, Linux packages and AppImages)
// in the user's Downloads and Desktop folders, as the desktop names them, and one folder level
// below them.

#include "model/Scanner.h"
#include "platform/FileFacts.h"

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::scanners {

class InstallersScanner final : public model::Scanner {
public:
    // The platform's file facts.
    InstallersScanner();
    // Facts given by the caller (tests inject "date added" values).
    explicit InstallersScanner(std::shared_ptr<const platform::FileFacts> facts);

    std::vector<model::CategoryID> categories() const override {
        return {model::CategoryID::installers};
    }
    // Lower-case extensions of installer files: macOS disk images and packages, Linux packages,
    // AppImages, Flatpak bundles and references, snaps, and disk images. Never large-file rows.
    static constexpr std::array<std::string_view, 11> kExtensions = {
        "dmg", "pkg",     "mpkg",       "xip",  "deb",     "rpm",
        "iso", "flatpak", "flatpakref", "snap", "appimage"};

    // One output, under installers: a row per installer, largest first (Downloads before
    // Desktop at equal size), and a note when some folder couldn't be read or a root was passed
    // over (userFolder). Links, hidden folders and folders whose name ends in ".app" are never
    // entered, nor other disks; a file both roots reach is listed once.
    model::ScanResults scan(const model::ScanContext& context, std::stop_token stop) const override;

    // Lower-case extensions of installer files.
    static const std::set<std::string>& extensions();

    // Whether the name's extension (after its last ".", not a leading one), lower-cased, is an
    // installer's.
    static bool hasInstallerExtension(std::string_view name);

    // When the entry was added to its folder, else its modification time in whole seconds (links
    // not followed); nothing when neither can be read.
    static std::optional<std::chrono::system_clock::time_point>
    addedDate(const std::string& path, const platform::FileFacts& facts);

private:
    std::shared_ptr<const platform::FileFacts> m_facts;
};

} // namespace tarvik::scanners
