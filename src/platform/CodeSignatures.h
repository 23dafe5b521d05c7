#pragma once
// What the code signature of an application or program entitles it to: the application groups
// whose shared containers ("~/Library/Group Containers/<group>") it may use.

#include <string>
#include <vector>

namespace tarvik::platform {

// The answers of this platform. Tests derive from it to inject groups; every call is safe from
// any thread.
class CodeSignatures {
public:
    virtual ~CodeSignatures() = default;

    // The application-group identifiers that the signature of the bundle or program at path
    // lists, in its order, duplicates kept; empty when it lists none or can't be read. Code is not
    // signed on this platform, so the answer here is always empty.
    virtual std::vector<std::string> applicationGroups(const std::string& /*path*/) const {
        return {};
    }
};

} // namespace tarvik::platform
