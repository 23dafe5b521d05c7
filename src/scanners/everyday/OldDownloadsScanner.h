#pragma once
// What the user put into Downloads (the folder the desktop names for downloads) more than 90
// days ago: each file or folder directly in it, leaving installers and large files to their own
// categories.

#include "model/Scanner.h"
#include "platform/FileFacts.h"

#include <cstdint>
#include <memory>
#include <stop_token>
#include <vector>

namespace tarvik::scanners {

class OldDownloadsScanner final : public model::Scanner {
public:
    static constexpr std::int64_t kAgeSeconds = 7'776'000;      // 90 days
    static constexpr std::int64_t kLargeFileSize = 200'000'000; // large files list these

    // The platform's file facts.
    OldDownloadsScanner();
    // Facts given by the caller (tests inject "date added" values).
    explicit OldDownloadsScanner(std::shared_ptr<const platform::FileFacts> facts);

    std::vector<model::CategoryID> categories() const override {
        return {model::CategoryID::oldDownloads};
    }
    // One output, under oldDownloads: the regular files and real folders directly in Downloads
    // added strictly more than 90 days before the scan, largest first, and a note when Downloads
    // exists but can't be listed. Installers, hidden entries, regular files of 200,000,000
    // bytes or more, folders holding anything unreadable and mount points (or entries where
    // that can't be told) are left out. A Downloads outside
    // the home folder or behind a symbolic link is passed over with a note (userFolder), as the
    // installers scan does.
    model::ScanResults scan(const model::ScanContext& context, std::stop_token stop) const override;

private:
    std::shared_ptr<const platform::FileFacts> m_facts;
};

} // namespace tarvik::scanners
