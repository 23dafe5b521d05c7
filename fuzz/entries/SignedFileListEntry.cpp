#include "FuzzTargets.h"

#include "services/BundleSignature.h"

#include <string>

namespace tarvik::fuzz {

// The signed file list of an update bundle ("signature.json") and the key text beside it.
void signedFileList(std::string_view input) {
    namespace Signature = services::BundleSignature;
    if (const auto contents = Signature::fromJson(input)) {
        // What is read back is what was written: the checks compare the bundle with it.
        const auto again = Signature::fromJson(Signature::toJson(*contents));
        expect(again.has_value() && *again == *contents, "the list survives writing and reading");
    }
    if (const auto key = Signature::publicKeyFromHex(input)) {
        expect(key->size() == 32, "a key is 32 bytes");
    }
}

} // namespace tarvik::fuzz
