#pragma once
// File work of an update: the checksum of the downloaded image, the build number and identifier
// of a bundle, exclusive renames and removing the update's own folders.

#include <cstdint>
#include <optional>
#include <string>

namespace tarvik::services::UpdateFiles {

// The SHA-256 of the file at path (links not followed) as 64 lower-case hexadecimal digits,
// read in pieces of 1 MiB; a read error ends the reading like the end of the file. Nothing when
// the file can't be opened.
std::optional<std::string> sha256(const std::string& path);

// "CFBundleVersion" of bundle/Contents/Info.plist parsed as a build number; nothing when the
// list can't be read or the value is missing, not text or not a number.
std::optional<std::int64_t> build(const std::string& bundle);

// "CFBundleIdentifier" of bundle/Contents/Info.plist when it is text.
std::optional<std::string> bundleIdentifier(const std::string& bundle);

// Renames from to to, failing with EEXIST when to exists (also where the file system can't
// rename exclusively). 0 on success, else the error number.
int renameExclusively(const std::string& from, const std::string& to);

// Removes the tree at path without following links, giving each folder owner rights first (an
// unpacked update is read-only). Only for the update's own folders; errors are ignored.
void removeTree(const std::string& path);

// Adds (or takes away) the write bits of every file and folder in the tree at path; links are
// left alone. False when some entry could not be changed.
bool addOwnerWriteBit(const std::string& path);
bool removeWriteBits(const std::string& path);

// A fresh random UUID in its upper-case text form (8-4-4-4-12 hexadecimal digits).
std::string uuidText();

} // namespace tarvik::services::UpdateFiles
