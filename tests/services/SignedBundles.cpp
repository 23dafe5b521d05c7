/*
 * Builds signed application bundles on disk for the update tests. writeBundle lays out a bundle
 * from a BundleSpec. signBundle lists that bundle through BundleSignature, writes the listing as
 * JSON into the signature folder and signs those same bytes with a SigningKey. packImage then tars
 * the bundle. Signing has to follow every change to the bundle, since the listing is taken when
 * signBundle runs. SigningKey holds its OpenSSL key behind a void pointer, so its header needs no
 * OpenSSL types.
 */
#include "services/SignedBundles.h"

#include "model/ProcessRunner.h"
#include "platform/FileWriting.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::testing {

namespace {

// Makes the parent folders from the part before the last slash and truncates any earlier file. The
// mode is set only after writing, so a file ends with exactly the requested mode, such as 0755,
// whatever the process umask gave it on creation.
void writeFile(const std::string& path, const std::string& content, mode_t mode) {
    const auto slash = path.rfind('/');
    platform::makeFolders(path.substr(0, slash));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    chmod(path.c_str(), mode);
}

// Turns the void pointer kept in the header back into the OpenSSL key type.
EVP_PKEY* key(void* raw) {
    return static_cast<EVP_PKEY*>(raw);
}

} // namespace

// A failed key generation or public-key export is a non-fatal test failure, not an exception, so
// the test goes on and fails at its end. Ed25519 public keys are 32 bytes, which is why the buffer
// is sized before the export fills it.
SigningKey::SigningKey() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {
    std::size_t length = 32;
    m_publicKey.resize(length);
    if (m_key == nullptr ||
        EVP_PKEY_get_raw_public_key(
            key(m_key), reinterpret_cast<unsigned char*>(m_publicKey.data()), &length) != 1) {
        ADD_FAILURE() << "no Ed25519 key";
    }
}

SigningKey::~SigningKey() {
    EVP_PKEY_free(key(m_key));
}

// Ed25519 signs the whole message in one call, so EVP_DigestSign runs with no digest. The result
// is always a 64-byte string, left zero-filled if signing fails, and the context is freed on both
// paths.
std::string SigningKey::sign(const std::string& message) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    if (EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key(m_key)) != 1 ||
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1) {
        ADD_FAILURE() << "signing failed";
    }
    EVP_MD_CTX_free(context);
    return signature;
}

void writeBundle(const std::string& path, const BundleSpec& spec) {
    writeFile(path + "/Contents/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<plist version=\"1.0\"><dict>\n"
              "<key>CFBundleIdentifier</key><string>" +
                  spec.bundleIdentifier +
                  "</string>\n"
                  "<key>CFBundleVersion</key><string>" +
                  std::to_string(spec.build) +
                  "</string>\n"
                  "<key>CFBundleShortVersionString</key><string>" +
                  spec.version + "</string>\n</dict></plist>\n",
              0644);
    // The program is a shell script that prints its build number, so running it shows which build
    // of the bundle is in place.
    writeFile(path + "/Contents/MacOS/tarvik",
              "#!/bin/sh\necho build " + std::to_string(spec.build) + "\n", 0755);
    writeFile(path + "/Contents/Resources/notes.txt", "release " + spec.version + "\n", 0644);
    writeFile(path + "/Contents/Frameworks/libtarvik.so.1", "library", 0755);
    // The link is relative, so it resolves to the library beside it wherever the bundle is moved
    // or unpacked.
    symlink("libtarvik.so.1", (path + "/Contents/Frameworks/libtarvik.so").c_str());
}

void signBundle(const std::string& path, const BundleSpec& spec, const SigningKey& key) {
    const std::string folder = path + "/" + std::string(services::BundleSignature::kFolder);
    platform::makeFolders(folder);
    chmod(folder.c_str(), 0755);
    // The signature folder already exists when the listing is taken. On failure, ASSERT_TRUE
    // returns from this function, so no list or signature is written.
    const auto entries = services::BundleSignature::listing(path);
    ASSERT_TRUE(entries.has_value()) << path;
    const std::string list =
        services::BundleSignature::toJson({spec.bundleIdentifier, spec.team, spec.build, *entries});
    writeFile(folder + "/" + std::string(services::BundleSignature::kListName), list, 0644);
    // The signature covers exactly the JSON bytes written as the list.
    writeFile(folder + "/" + std::string(services::BundleSignature::kSignatureName), key.sign(list),
              0644);
}

bool packImage(const std::string& folder, const std::string& archive) {
    using namespace std::chrono_literals;
    const auto tar = model::ProcessRunner::firstExecutable({"/usr/bin/tar", "/bin/tar"});
    if (!tar) {
        return false;
    }
    // With -C, the archive's entries start at Tarvik.app instead of at folder's path. The run is
    // capped at 60 seconds, and a default-constructed stop_token can never be stopped.
    const auto result = model::ProcessRunner::run(
        *tar, {"--format=pax", "-C", folder, "-cf", archive, "Tarvik.app"}, 60s, {},
        std::stop_token());
    const auto* output = std::get_if<model::ProcessRunner::Output>(&result);
    // Only an Output result with exit status 0 that did not time out counts as success.
    return output && output->status == 0 && !output->timedOut;
}

} // namespace tarvik::testing
