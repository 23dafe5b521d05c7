#pragma once
// Putting a finished copy under its final name without ever replacing what lies there: an
// exclusive rename, or, where the file system refuses one, claiming the name first.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <variant>

namespace tarvik::services::MovePlacement {

// The copy now lies at the final path with this identity.
struct Placed {
    std::int32_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const Placed&, const Placed&) = default;
};
// A system error; reason is the system's text for it.
struct Failed {
    std::string reason;
    friend bool operator==(const Failed&, const Failed&) = default;
};
// The final name exists, or something else took it in between (and is left alone).
struct NameTaken {
    friend bool operator==(const NameTaken&, const NameTaken&) = default;
};
using Placement = std::variant<Placed, Failed, NameTaken>;

// Renames from to to unless to exists; 0 on success, else the errno.
using ExclusiveRename = std::function<int(const std::string& from, const std::string& to)>;

// renameat2 with RENAME_NOREPLACE.
int renameWithoutReplacing(const std::string& from, const std::string& to);

// Puts copy at final. When rename answers EINVAL, ENOTSUP or ENOSYS (the file system can't
// rename exclusively) the name is claimed first: a folder by an empty folder that a plain
// rename then replaces, a file by creating final exclusively and copying data, extended
// attributes, owner, mode and times into it (the copy itself stays where it is). A stop is
// seen only while such a file copy runs; it makes the placing fail and removes the claim.
Placement placeWithoutReplacing(const std::string& copy, const std::string& final,
                                const ExclusiveRename& rename, std::stop_token stop);

} // namespace tarvik::services::MovePlacement
