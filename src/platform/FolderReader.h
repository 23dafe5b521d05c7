#pragma once
// Reading the names in one folder: the one way every part of the engine lists a folder. Owns
// the folder's descriptor and its read buffer; "." and ".." are never shown.

#include "platform/UniqueFd.h"

#include <cstddef>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::platform {

class FolderReader {
public:
    // Whether a final symbolic link in the path is followed to the folder it names.
    enum class FinalLink { follow, refuse };

    // Bytes of one read of the listing, as large as the C library's own directory buffer.
    static constexpr std::size_t kBufferSize = 32 * 1024;

    // A reader of nothing: not open, at its end.
    FolderReader() = default;
    // Takes over an open folder descriptor; buffer (kBufferSize bytes) is allocated when empty.
    explicit FolderReader(UniqueFd folder, std::unique_ptr<std::byte[]> buffer = {});

    // Opens the folder at path (relative to parentFd when not absolute) for reading, never
    // anything else: a FIFO or device is refused without being opened for reading. When the
    // process is out of descriptors it waits for one (DescriptorBudget::Patience; a stop ends the
    // wait) and tries again; openError is then EMFILE or ENFILE when none came.
    static FolderReader open(const std::string& path, FinalLink link,
                             const std::stop_token& stop = {});
    static FolderReader openAt(int parentFd, const char* name, FinalLink link,
                               const std::stop_token& stop = {});

    FolderReader(FolderReader&&) noexcept = default;
    FolderReader& operator=(FolderReader&&) noexcept = default;
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    bool isOpen() const { return m_fd.isValid(); }
    int fd() const { return m_fd.get(); }
    // errno of the open that failed; 0 when it succeeded.
    int openError() const { return m_openError; }

    // The next name, or nullptr at the end of the listing or when it broke off. Valid until
    // the next call. A read interrupted by a signal is retried.
    const char* nextName();

    // The listing broke off before its end (a read error or a malformed record).
    bool isBroken() const { return m_isBroken; }
    // errno of the read that broke it off (EIO for a malformed record); 0 when it didn't.
    int readError() const { return m_readError; }

    // Closes the folder and hands back its buffer for another reader.
    std::unique_ptr<std::byte[]> close();

    // Hands over the folder's descriptor, for use after the listing; the reader is at its end.
    UniqueFd takeFolder() {
        m_atEnd = true;
        return std::move(m_fd);
    }

private:
    bool fill();

    UniqueFd m_fd;
    int m_openError = 0;
    std::unique_ptr<std::byte[]> m_buffer;
    std::size_t m_used = 0;
    std::size_t m_position = 0;
    bool m_atEnd = false;
    bool m_isBroken = false;
    int m_readError = 0;
};

// Every name of one folder at once.
struct FolderNames {
    std::vector<std::string> names; // in the order the file system lists them
    int openError = 0;              // errno of a failed open, else 0
    bool isWhole = false;           // opened and listed to its end
    int readError = 0;              // errno of the read that broke the listing off, else 0
};

// Opened as FolderReader::open does, waiting for a descriptor when the process is out of them.
FolderNames readFolderNames(const std::string& path, FolderReader::FinalLink link,
                            const std::stop_token& stop = {});
FolderNames readFolderNamesAt(int parentFd, const char* name, FolderReader::FinalLink link,
                              const std::stop_token& stop = {});

} // namespace tarvik::platform
