#pragma once
// Reading small files that other programs wrote (property lists, JSON, git's own files) from
// folders the user or a repository controls: a link, a FIFO or a huge file must never redirect,
// hang or exhaust the scan.

#include <cstddef>
#include <optional>
#include <string>

namespace tarvik::platform {

inline constexpr std::size_t kDefaultReadCap = 4 * 1024 * 1024;

// The whole content of the regular file at path, opened with O_NOFOLLOW|O_NONBLOCK|O_CLOEXEC
// (a final symbolic link is refused), waiting for a descriptor when the process is out of them
// (DescriptorBudget::openToRead). Nothing when it can't be opened, is not a regular file, or holds
// more than cap bytes.
std::optional<std::string> readSmallFile(const std::string& path,
                                         std::size_t cap = kDefaultReadCap);

} // namespace tarvik::platform
