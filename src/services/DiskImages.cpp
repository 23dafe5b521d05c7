/*
 * Unpacks a tar update archive, plain or compressed with gzip, xz, zstd or bzip2, into a fresh
 * folder using libarchive's disk writer, and refuses entries whose kind or name could put data
 * outside that folder. attach creates the folder, resolves its real path and hands it to an
 * Extraction. The Extraction reads headers in order, checks and renames each entry in unpackEntry,
 * and streams file data through copyData; both share one running byte total and one deadline.
 * Links are checked twice: by name while reading, and on disk with openat2 after the writer
 * closes. Only when every check passes are the write bits removed and a zero-status Output
 * returned.
 */
#include "services/DiskImages.h"

#include "model/Text.h"
#include "platform/ErrorText.h"
#include "platform/UniqueFd.h"
#include "services/UpdateFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarvik::services {

namespace {

// These are caps on the number of entries and on bytes counted; the byte cap is 8 × 1024³, or 8
// GiB.
constexpr std::size_t kMaxEntries = 200'000;
constexpr std::int64_t kMaxUnpackedBytes = std::int64_t{8} * 1024 * 1024 * 1024;

using Output = model::ProcessRunner::Output;

// These owners free the reader and the disk writer on every one of run's many early returns.
struct ReadDeleter {
    void operator()(archive* handle) const { archive_read_free(handle); }
};
struct WriteDeleter {
    void operator()(archive* handle) const { archive_write_free(handle); }
};

// Builds a failed run in the shape of a tool's output, with status 1 and the reason as its error
// text.
Output failure(const std::string& message) {
    Output output;
    output.status = 1;
    output.errorOutput = message;
    return output;
}

// Splits at slashes and drops empty pieces, so "a//b/" gives {"a","b"}, and "" or "/" gives
// nothing. The pieces "." and ".." are kept for the callers to judge. The loop runs while start <=
// size so that a last piece without a trailing slash is still taken.
std::vector<std::string> pieces(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) {
            parts.emplace_back(path.substr(start, end - start));
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return parts;
}

// The name without "./" pieces ("" for the archive's top folder itself), or nothing when it is
// absolute, empty or holds "..".
std::optional<std::string> safeName(const char* raw) {
    if (raw == nullptr || raw[0] == '\0' || raw[0] == '/') {
        return std::nullopt;
    }
    std::string name;
    for (const std::string& part : pieces(raw)) {
        if (part == "..") {
            return std::nullopt;
        }
        if (part != ".") {
            // Pieces are joined again with single slashes, so "./a//b/" becomes "a/b" and "./"
            // becomes "".
            name += name.empty() ? part : "/" + part;
        }
    }
    return name;
}

// Whether target, read from the folder that holds name, stays inside the archive on paper.
bool staysInside(const std::string& name, const char* target) {
    if (target == nullptr || target[0] == '\0' || target[0] == '/') {
        return false;
    }
    // name comes from safeName and is not empty here, so it has at least one piece, and pop_back
    // leaves only the folders above the link.
    std::vector<std::string> position = pieces(name);
    position.pop_back();
    for (const std::string& part : pieces(target)) {
        // Each ".." climbs one folder, and climbing above the top refuses the link. For a link
        // "a/b" pointing at "../../x": position starts as {a}, the first ".." empties it, and the
        // second ".." returns false.
        if (part == "..") {
            if (position.empty()) {
                return false;
            }
            position.pop_back();
        } else if (part != ".") {
            position.push_back(part);
        }
    }
    // Only names are judged here; a target that passes through another link is checked on disk
    // later by resolvesBeneath.
    return true;
}

// Whether the link at name resolves beneath root on disk (links through links included); a
// link to nothing inside counts as inside.
bool resolvesBeneath(int root, const std::string& name) {
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    // RESOLVE_BENEATH makes openat2 fail when any step of the resolution, links included, would
    // leave root. O_PATH opens the file without reading it.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, root, name.c_str(), &how, sizeof(how));
    if (fd >= 0) {
        close(static_cast<int>(fd));
        return true;
    }
    // A missing target, or a non-folder in the middle of the path, counts as inside. Any other
    // error, including the one for leaving root, counts as outside.
    return errno == ENOENT || errno == ENOTDIR;
}

// One refusal serves every cap: the entry count, the byte total and a negative block offset.
DiskImages::Unsafe tooLarge() {
    return DiskImages::Unsafe{
        model::Text::localized("The update archive is larger than an application can be.",
                               "Why an update archive was refused")};
}

// The file system's own words for a failed write ("No space left on device"), else the
// unpacker's.
Output writeFailure(archive* writer) {
    // archive_errno carries the errno of the failed system call when there is one, which gives the
    // file system's wording.
    const int error = archive_errno(writer);
    if (error > 0) {
        return failure(platform::errorText(error));
    }
    return failure(archive_error_string(writer) ? archive_error_string(writer)
                                                : platform::errorText(EIO));
}

std::string unsafe(const std::string& what, const std::string& name) {
    return model::Text::localized("The update archive holds %@: %@",
                                  "Why an update archive was refused; a kind of entry, a name",
                                  {what, name});
}

// Holds the state of one attach: the real mount point, the deadline, the links seen so far (in
// order for the on-disk check, and as a set for the path check), and the bytes counted against the
// cap.
class Extraction {
public:
    Extraction(std::string mountPoint, std::chrono::steady_clock::time_point deadline)
        : m_mountPoint(std::move(mountPoint)), m_deadline(deadline) {}

    DiskImages::AttachResult run(const std::string& image);

private:
    bool timedOut() const { return std::chrono::steady_clock::now() > m_deadline; }
    std::optional<DiskImages::AttachResult> unpackEntry(archive* reader, archive* writer,
                                                        archive_entry* entry);
    std::optional<DiskImages::AttachResult> copyData(archive* reader, archive* writer,
                                                     std::int64_t declared);

    std::string m_mountPoint;
    std::chrono::steady_clock::time_point m_deadline;
    std::vector<std::string> m_links;
    std::set<std::string> m_linkNames;
    std::int64_t m_bytes = 0;
};

std::optional<DiskImages::AttachResult> Extraction::copyData(archive* reader, archive* writer,
                                                             std::int64_t declared) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    // What this entry has counted against the cap so far: its declared size, grown to the end
    // of any block that reaches past it (holes of a sparse entry count too).
    std::int64_t counted = declared;
    for (;;) {
        // The deadline is checked before every data block as well as before every header, so a
        // large file cannot run past it unchecked.
        if (timedOut()) {
            Output output;
            output.status = 1;
            output.timedOut = true;
            return output;
        }
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF) {
            return std::nullopt;
        }
        // Warnings are accepted; only statuses below ARCHIVE_WARN end the run.
        if (status < ARCHIVE_WARN) {
            return failure(archive_error_string(reader) ? archive_error_string(reader) : "");
        }
        const std::int64_t end =
            static_cast<std::int64_t>(offset) + static_cast<std::int64_t>(size);
        // Only bytes beyond what is already counted are added. For example, with 100 declared, a
        // block at offset 90 of size 20 ends at 120, so 20 bytes join m_bytes and counted becomes
        // 120. A later block covering 0..50 then adds nothing.
        if (offset < 0 || end > counted) {
            m_bytes += end - counted;
            counted = end;
            if (offset < 0 || m_bytes > kMaxUnpackedBytes) {
                return tooLarge();
            }
        }
        // The disk writer answers a failed write (a full disk) with a mere warning.
        if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK) {
            return writeFailure(writer);
        }
    }
}

std::optional<DiskImages::AttachResult> Extraction::unpackEntry(archive* reader, archive* writer,
                                                                archive_entry* entry) {
    const char* rawName = archive_entry_pathname(entry);
    // Every later check and the written path use the cleaned name, never the raw one.
    const std::optional<std::string> name = safeName(rawName);
    if (!name) {
        return DiskImages::Unsafe{
            unsafe(model::Text::localized("an absolute name or \"..\"", "Kind of archive entry"),
                   rawName ? rawName : "")};
    }
    if (name->empty()) {
        // "./": the mount point itself, which already exists.
        if (archive_entry_filetype(entry) == AE_IFDIR) {
            return std::nullopt;
        }
        // Anything other than a folder named as the top itself is refused.
        return DiskImages::Unsafe{
            unsafe(model::Text::localized("a special file", "Kind of archive entry"), rawName)};
    }
    // Each leading folder of the name is looked up among links already unpacked. After a link
    // "lib", an entry "lib/x" is refused, so nothing is written through a link.
    for (auto slash = name->find('/'); slash != std::string::npos;
         slash = name->find('/', slash + 1)) {
        if (m_linkNames.contains(name->substr(0, slash))) {
            return DiskImages::Unsafe{
                unsafe(model::Text::localized("a name that passes through a link",
                                              "Kind of archive entry"),
                       *name)};
        }
    }
    if (archive_entry_hardlink(entry) != nullptr) {
        return DiskImages::Unsafe{
            unsafe(model::Text::localized("a hard link", "Kind of archive entry"), *name)};
    }
    const mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFLNK) {
        if (!staysInside(*name, archive_entry_symlink(entry))) {
            return DiskImages::Unsafe{unsafe(
                model::Text::localized("a link that leads outside it", "Kind of archive entry"),
                *name)};
        }
        // The link is kept twice: in the set for the path check above, and in the list for the
        // on-disk check after the writer closes.
        m_links.push_back(*name);
        m_linkNames.insert(*name);
    } else if (type == AE_IFREG || type == AE_IFDIR) {
        // Owner rights while unpacking; the write bits go when everything is in place.
        const mode_t mode = (archive_entry_perm(entry) & 0555) | (type == AE_IFDIR ? 0700 : 0600);
        // For example, a file with 0777 gets (0777 & 0555) | 0600 = 0755, and a folder with 0000
        // gets 0700.
        archive_entry_set_perm(entry, mode);
    } else {
        return DiskImages::Unsafe{
            unsafe(model::Text::localized("a special file", "Kind of archive entry"), *name)};
    }
    // A file counts with its declared (for a sparse file, logical) size before anything of it
    // is written.
    std::int64_t declared = 0;
    if (type == AE_IFREG && archive_entry_size_is_set(entry) != 0) {
        declared = std::max<std::int64_t>(archive_entry_size(entry), 0);
        // The test is written as a subtraction so the sum is never formed. m_bytes is at most the
        // cap here, because copyData ends the run when it goes over. With 7 GiB counted, a 2 GiB
        // file is refused.
        if (declared > kMaxUnpackedBytes - m_bytes) {
            return tooLarge();
        }
        m_bytes += declared;
    }
    const std::string target = m_mountPoint + "/" + *name;
    // The writer receives the absolute path under the real mount point in place of the archive's
    // name.
    archive_entry_copy_pathname(entry, target.c_str());
    if (archive_write_header(writer, entry) != ARCHIVE_OK) {
        return writeFailure(writer);
    }
    if (type == AE_IFREG) {
        // A value here is a time-out or a failure, and it ends the whole run.
        if (auto stopped = copyData(reader, writer, declared)) {
            return stopped;
        }
    }
    if (archive_write_finish_entry(writer) != ARCHIVE_OK) {
        return writeFailure(writer);
    }
    // The writer closes the file without looking at the answer: the size on disk must be the
    // one declared.
    if (type == AE_IFREG && archive_entry_size_is_set(entry) != 0) {
        struct stat written {};
        if (::lstat(target.c_str(), &written) != 0) {
            return failure(platform::errorText(errno));
        }
        // Any difference between the size on disk and the declared size, larger or smaller, is
        // reported with the text for EIO.
        if (written.st_size != declared) {
            return failure(platform::errorText(EIO));
        }
    }
    return std::nullopt;
}

DiskImages::AttachResult Extraction::run(const std::string& image) {
    const std::unique_ptr<archive, ReadDeleter> reader(archive_read_new());
    const std::unique_ptr<archive, WriteDeleter> writer(archive_write_disk_new());
    if (!reader || !writer) {
        return model::ProcessRunner::Failure{platform::errorText(ENOMEM)};
    }
    // Only the tar format is read, with or without one of these four compressions.
    archive_read_support_format_tar(reader.get());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_filter_xz(reader.get());
    archive_read_support_filter_zstd(reader.get());
    archive_read_support_filter_bzip2(reader.get());
    // Permissions and times are restored. The writer also refuses links on the way and ".." names
    // on its own, and never replaces an existing file.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                     ARCHIVE_EXTRACT_NO_OVERWRITE);
    if (archive_read_open_filename(reader.get(), image.c_str(), 1024 * 1024) != ARCHIVE_OK) {
        return failure(archive_error_string(reader.get()) ? archive_error_string(reader.get())
                                                          : platform::errorText(EIO));
    }
    for (std::size_t count = 0;; ++count) {
        if (timedOut()) {
            Output output;
            output.status = 1;
            output.timedOut = true;
            return output;
        }
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        if (status < ARCHIVE_WARN) {
            return failure(archive_error_string(reader.get()) ? archive_error_string(reader.get())
                                                              : "");
        }
        // The cap is checked after each header is read and count starts at 0, so exactly
        // kMaxEntries entries pass and the next one is refused.
        if (count >= kMaxEntries) {
            return tooLarge();
        }
        if (auto stopped = unpackEntry(reader.get(), writer.get(), entry)) {
            return *stopped;
        }
    }
    // Closing lets the writer finish its deferred work, and a failure there is reported like a
    // failed write.
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        return writeFailure(writer.get());
    }
    const platform::UniqueFd root(
        open(m_mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    for (const std::string& link : m_links) {
        if (!root || !resolvesBeneath(root.get(), link)) {
            return DiskImages::Unsafe{unsafe(
                model::Text::localized("a link that leads outside it", "Kind of archive entry"),
                link)};
        }
    }
    // The write bits go only after every check has passed.
    if (!UpdateFiles::removeWriteBits(m_mountPoint)) {
        return failure(platform::errorText(errno));
    }
    return Output{};
}

} // namespace

DiskImages::AttachResult DiskImages::attach(const std::string& image, const std::string& mountPoint,
                                            std::chrono::milliseconds timeout) const {
    // mkdir fails when the folder already exists, so nothing is ever unpacked into an older
    // folder. Mode 0700 keeps the folder private to its owner while unpacking.
    if (mkdir(mountPoint.c_str(), 0700) != 0) {
        return failure(platform::errorText(errno));
    }
    // Names are checked here and joined to the mount point's real path, so that the unpacker's
    // own refusal of links on the way sees no link above the mount point.
    char* real = realpath(mountPoint.c_str(), nullptr);
    if (real == nullptr) {
        return failure(platform::errorText(errno));
    }
    const std::string root = real;
    std::free(real);
    // The deadline is fixed once here and covers reading, writing and checking together.
    Extraction extraction(root, std::chrono::steady_clock::now() + timeout);
    return extraction.run(image);
}

void DiskImages::detach(const std::string& mountPoint,
                        std::chrono::milliseconds /*timeout*/) const {
    UpdateFiles::removeTree(mountPoint);
}

} // namespace tarvik::services
