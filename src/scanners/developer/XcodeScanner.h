#pragma once
// The Xcode category: the data Xcode and its simulators rebuild or download again, the app
// archives relabelled from their property lists, and the other copies of Xcode in the
// applications folder.

#include "model/Scanner.h"
#include "platform/ToolPaths.h"

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::scanners {

class XcodeScanner final : public model::Scanner {
public:
    std::vector<model::CategoryID> categories() const override {
        return {model::CategoryID::xcode};
    }

    // The known Xcode locations of the home folder, then every application bundle named
    // "Xcode*.app" directly in the first applications folder of the context whose bundle
    // identifier is Xcode's, except the selected one and links; a running copy is locked.
    model::ScanResults scan(const model::ScanContext& context, std::stop_token stop) const override;

    // The application that xcode-select points to ("/Applications/Xcode-beta.app"); nothing when
    // the tool fails, times out (10 seconds) or names a folder outside any application. When it
    // couldn't start for want of resources, *wasShort (if given) is set: nothing is known then.
    static std::optional<std::string> selectedXcode(const platform::ToolPaths& tools,
                                                    std::stop_token stop, bool* wasShort = nullptr);
};

} // namespace tarvik::scanners
