/*
 * Builds the platform's process-based list of running applications, filling each application's
 * identifier and name from its bundle's Info.plist.
 */
#include "model/RunningApplications.h"

#include "model/PropertyList.h"

namespace tarvik::model {

std::shared_ptr<const platform::RunningApps> systemRunningApps() {
    return std::make_shared<platform::ProcRunningApps>(
        [](const std::string& bundlePath, platform::RunningApp& app) {
            const auto info = PropertyList::read(bundlePath + "/Contents/Info.plist");
            // An unreadable or unparsable Info.plist leaves the app's fields untouched.
            if (!info) {
                return;
            }
            app.bundleIdentifier = info->stringAt("CFBundleIdentifier").value_or("");
            // The display name is preferred, then CFBundleName, then an empty string.
            app.name = info->stringAt("CFBundleDisplayName")
                           .value_or(info->stringAt("CFBundleName").value_or(""));
        });
}

} // namespace tarvik::model
