#include "scanners/developer/DuplicateFinder.h"

#include "model/Concurrency.h"
#include "model/PathDisplay.h"
#include "model/ScanProgress.h"
#include "model/Text.h"
#include "platform/DescriptorBudget.h"
#include "platform/Timestamps.h"
#include "platform/UniqueFd.h"

#include <openssl/evp.h>
#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::scanners::DuplicateFinder {

namespace {

using model::Clock;

constexpr std::int64_t kPartialLimit = 65'536;
constexpr std::size_t kReadChunk = 1'048'576;
constexpr std::int64_t kHashGroupsAtOnce = 4;

using Group = std::vector<File>;

// A buffer for reads, one per transform, never initialised.
using ReadBuffer = std::unique_ptr<unsigned char[]>;

struct DigestContext {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free};
};

std::string hex(const unsigned char* bytes, unsigned int length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(static_cast<std::size_t>(length) * 2, '0');
    for (unsigned int i = 0; i < length; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return text;
}

// A file the walk saw that can't be read now, though it is still there.
bool isUnreadable(int error) {
    return error != ENOENT && error != ENOTDIR && error != ELOOP;
}

// SHA-256 of the file's first limit bytes (all of it without a limit), as 64 lowercase hex
// digits; nothing when it is no longer the regular file the walk saw, can't be read (then
// unreadable is set), or the stop was requested. Waits for a descriptor when the process is out
// of them.
std::optional<std::string> digest(const File& file, std::optional<std::int64_t> limit,
                                  unsigned char* buffer, EVP_MD_CTX* context,
                                  const std::stop_token& stop, bool& unreadable) {
    const platform::UniqueFd fd(platform::DescriptorBudget::openToRead(file.path.c_str(), stop));
    if (!fd) {
        unreadable = !stop.stop_requested() && isUnreadable(errno);
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        !file.device.isDeviceOf(status) ||
        static_cast<std::uint64_t>(status.st_ino) != file.inode) {
        return std::nullopt;
    }
    std::int64_t left = limit.value_or(std::numeric_limits<std::int64_t>::max());
    if (!limit) {
        ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
        return std::nullopt;
    }
    while (left > 0) {
        if (stop.stop_requested()) {
            return std::nullopt;
        }
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(left, kReadChunk));
        const ssize_t count = ::read(fd.get(), buffer, wanted);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            unreadable = true;
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        if (EVP_DigestUpdate(context, buffer, static_cast<std::size_t>(count)) != 1) {
            return std::nullopt;
        }
        left -= count;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> result{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, result.data(), &length) != 1) {
        return std::nullopt;
    }
    return hex(result.data(), length);
}

// Files keyed by digest, the lists in the order their first file was added.
class DigestLists {
public:
    void add(std::string key, const File& file) {
        const auto [found, inserted] = m_index.try_emplace(std::move(key), m_lists.size());
        if (inserted) {
            m_lists.emplace_back();
        }
        m_lists[found->second].push_back(file);
    }
    std::vector<Group>& lists() { return m_lists; }

private:
    std::unordered_map<std::string, std::size_t> m_index;
    std::vector<Group> m_lists;
};

// The identical sets of one size group, and its files that couldn't be read.
struct Compared {
    std::vector<Group> sets;
    std::int64_t unreadable = 0;
};

// One pass over files: each that still hashes goes under its digest.
DigestLists hashAll(const Group& files, std::optional<std::int64_t> limit, unsigned char* buffer,
                    EVP_MD_CTX* context, const std::stop_token& stop, std::int64_t& unreadable) {
    DigestLists lists;
    for (const File& file : files) {
        if (stop.stop_requested()) {
            continue;
        }
        bool isUnreadable = false;
        if (auto key = digest(file, limit, buffer, context, stop, isUnreadable)) {
            lists.add(std::move(*key), file);
        } else if (isUnreadable) {
            ++unreadable;
        }
    }
    return lists;
}

// The sets of identical files within one size group.
Compared identicalSets(const Group& group, model::ScanProgress* progress,
                       const std::stop_token& stop) {
    Compared compared;
    std::vector<Group>& sets = compared.sets;
    const DigestContext digestContext;
    const ReadBuffer buffer(new unsigned char[kReadChunk]);
    if (digestContext.context != nullptr) {
        auto* context = digestContext.context.get();
        DigestLists partials =
            hashAll(group, kPartialLimit, buffer.get(), context, stop, compared.unreadable);
        for (Group& partial : partials.lists()) {
            if (partial.size() < 2) {
                continue;
            }
            if (partial.front().size <= kPartialLimit) {
                // The first 64 KiB were the whole file.
                sets.push_back(std::move(partial));
                continue;
            }
            DigestLists fulls =
                hashAll(partial, std::nullopt, buffer.get(), context, stop, compared.unreadable);
            for (Group& full : fulls.lists()) {
                if (full.size() >= 2) {
                    sets.push_back(std::move(full));
                }
            }
        }
    }
    if (progress != nullptr) {
        progress->addEntries(static_cast<std::int64_t>(group.size()));
    }
    return compared;
}

// Canonically composed form for ordering; the bytes themselves when they are not valid UTF-8.
std::string composed(const std::string& text) {
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        return text;
    }
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> nfc(
        utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(text.c_str())), &std::free);
    return nfc ? std::string(reinterpret_cast<const char*>(nfc.get())) : text;
}

struct Copy {
    File file;
    std::optional<Clock::time_point> created;
    std::string sortKey;
};

bool isUnchanged(const File& file) {
    struct stat status {};
    return ::lstat(file.path.c_str(), &status) == 0 && status.st_size == file.stamp.size &&
           platform::saturatingNanoseconds(status.st_mtim) == file.stamp.modified &&
           file.device.isDeviceOf(status) &&
           static_cast<std::uint64_t>(status.st_ino) == file.inode;
}

model::CleanupItem row(const Copy& copy, const std::string& group, bool oldest,
                       Clock::time_point now) {
    model::FileTarget target;
    target.path = copy.file.path;
    target.device = copy.file.device;
    target.inode = copy.file.inode;
    target.content = copy.file.stamp;

    model::CleanupItem item;
    item.id = copy.file.path;
    item.category = model::CategoryID::duplicates;
    item.title = model::PathDisplay::abbreviated(copy.file.path);
    if (oldest) {
        item.badge =
            model::Text::localized("Oldest copy", "Badge of the oldest copy among duplicates");
    }
    if (copy.created) {
        item.detail = model::Text::localized(
            "created %@",
            "Fact in a Duplicates row's detail line; %@ is a relative date like '3 months ago'",
            {model::relativeDescription(*copy.created, now)});
    }
    item.size = copy.file.allocated;
    item.removal = model::TrashRemoval{{std::move(target)}};
    item.date = copy.created;
    item.duplicateGroup = group;
    item.isOldestCopy = oldest;
    return item;
}

// The rows of one set of identical files, oldest copy first; none when fewer than two copies
// are still as the walk saw them.
void appendRows(const Group& set, const platform::FileFacts& facts, Clock::time_point now,
                std::vector<model::CleanupItem>& rows) {
    std::vector<Copy> copies;
    copies.reserve(set.size());
    for (const File& file : set) {
        copies.push_back({file, facts.creationTime(file.path), composed(file.path)});
    }
    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
        if (a.created != b.created) {
            // A missing date sorts after every date.
            return b.created ? (a.created && *a.created < *b.created) : true;
        }
        return a.sortKey < b.sortKey;
    });
    std::erase_if(copies, [](const Copy& copy) { return !isUnchanged(copy.file); });
    if (copies.size() < 2) {
        return;
    }
    const std::string group = copies.front().file.path;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        rows.push_back(row(copies[i], group, i == 0, now));
    }
}

struct DeviceInode {
    platform::DeviceID device;
    std::uint64_t inode;
    friend auto operator<=>(const DeviceInode&, const DeviceInode&) = default;
};

// Size groups of two or more distinct files that are not clones, largest length first.
std::vector<Group> sizeGroups(const std::vector<File>& files, const platform::FileFacts& facts,
                              const std::stop_token& stop) {
    std::set<DeviceInode> seen;
    std::unordered_map<std::int64_t, Group> bySize;
    for (const File& file : files) {
        if (seen.insert({file.device, file.inode}).second) {
            bySize[file.size].push_back(file);
        }
    }
    std::vector<Group> groups;
    for (auto& [size, group] : bySize) {
        if (group.size() < 2) {
            continue;
        }
        // The clone check opens the file: after a stop no candidate is opened any more (the
        // groups still count towards progress, and no group is hashed).
        std::erase_if(group, [&](const File& file) {
            return !stop.stop_requested() && facts.mayShareBlocks(file.path);
        });
        if (group.size() >= 2) {
            groups.push_back(std::move(group));
        }
    }
    // Most bytes first, so that the four hashing threads end close together.
    const auto work = [](const Group& group) {
        return group.front().size * static_cast<std::int64_t>(group.size());
    };
    std::sort(groups.begin(), groups.end(),
              [&](const Group& a, const Group& b) { return work(a) > work(b); });
    return groups;
}

} // namespace

model::ScanOutput items(const std::vector<File>& files, model::ScanProgress* progress,
                        std::stop_token stop, const platform::FileFacts& facts,
                        Clock::time_point now) {
    const std::vector<Group> groups = sizeGroups(files, facts, stop);
    if (groups.empty()) {
        return {};
    }
    const std::vector<Compared> hashed =
        model::Concurrency::map(groups, kHashGroupsAtOnce, stop, [&](const Group& group) {
            return identicalSets(group, progress, stop);
        });
    model::ScanOutput output;
    std::int64_t unreadable = 0;
    for (const Compared& compared : hashed) {
        for (const Group& set : compared.sets) {
            appendRows(set, facts, now, output.items);
        }
        unreadable += compared.unreadable;
    }
    if (unreadable > 0) {
        // The list would otherwise pass for complete.
        output.notes.push_back(unreadableFilesNote(unreadable));
    }
    return output;
}

std::string unreadableFilesNote(std::int64_t count) {
    return model::Text::localizedCount(
        "%lld files couldn't be read, so they weren't compared.",
        "%lld file couldn't be read, so it wasn't compared.",
        "Note above the Duplicates list; %lld is the number of large files that couldn't be read "
        "to compare their contents",
        count, {count});
}

} // namespace tarvik::scanners::DuplicateFinder
