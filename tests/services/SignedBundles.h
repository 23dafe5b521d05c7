#pragma once
// Application bundles for the update tests: written in the bundle layout, signed with a key
// pair made for the test, and packed into the tar archive an update image is.

#include "services/BundleSignature.h"

#include <cstdint>
#include <string>

namespace tarvik::testing {

// An Ed25519 key pair made for one test run.
class SigningKey {
public:
    SigningKey();
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    // The 32 raw bytes of the public key.
    const std::string& publicKey() const { return m_publicKey; }
    std::string sign(const std::string& message) const;

private:
    void* m_key = nullptr; // EVP_PKEY
    std::string m_publicKey;
};

struct BundleSpec {
    std::string bundleIdentifier = "com.tarvik.app";
    std::string team = "TEAM123456";
    std::int64_t build = 5;
    std::string version = "1.0";
};

// Writes the bundle at path (Info.plist, program, a resource, a library with a link to it);
// not signed.
void writeBundle(const std::string& path, const BundleSpec& spec);

// Signs the bundle at path as it is now, naming spec's identifier, team and build.
void signBundle(const std::string& path, const BundleSpec& spec, const SigningKey& key);

// Packs folder/Tarvik.app into a tar archive at archive; false on failure.
bool packImage(const std::string& folder, const std::string& archive);

} // namespace tarvik::testing
