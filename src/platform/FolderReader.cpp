/*
 * Lists a folder's names by reading raw dirent64 records with getdents64 into one buffer and
 * handing them out one at a time, skipping "." and "..". close hands the buffer back, and it can
 * be passed to a new reader, so a walk reuses one allocation. readFolderNames opens the folder,
 * reads every name, and reports the open error, the read error and whether the list is whole.
 */
#include "platform/FolderReader.h"

#include "platform/DescriptorBudget.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace tarvik::platform {

namespace {

bool isDotEntry(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

int openFlags(FolderReader::FinalLink link) {
    // O_NONBLOCK: should a FIFO be swapped in, O_DIRECTORY refuses it without waiting.
    const int flags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;
    return link == FolderReader::FinalLink::refuse ? flags | O_NOFOLLOW : flags;
}

FolderNames namesOf(FolderReader& reader) {
    FolderNames result;
    result.openError = reader.openError();
    if (!reader.isOpen()) {
        return result;
    }
    while (const char* name = reader.nextName()) {
        result.names.emplace_back(name);
    }
    // The list is whole only when the read reached its end with no getdents64 error and no bad
    // record. A broken list keeps the names read before the fault.
    result.isWhole = !reader.isBroken();
    result.readError = reader.readError();
    return result;
}

} // namespace

FolderReader::FolderReader(UniqueFd folder, std::unique_ptr<std::byte[]> buffer)
    : m_fd(std::move(folder)), m_buffer(std::move(buffer)) {
    // A buffer is allocated only for an open folder. A failed reader has none, and nextName never
    // touches it because the descriptor is invalid.
    if (m_fd.isValid() && !m_buffer) {
        m_buffer = std::make_unique_for_overwrite<std::byte[]>(kBufferSize);
    }
}

FolderReader FolderReader::open(const std::string& path, FinalLink link,
                                const std::stop_token& stop) {
    return openAt(AT_FDCWD, path.c_str(), link, stop);
}

FolderReader FolderReader::openAt(int parentFd, const char* name, FinalLink link,
                                  const std::stop_token& stop) {
    const int fd = DescriptorBudget::patiently(
        [&] { return ::openat(parentFd, name, openFlags(link)); }, stop);
    if (fd < 0) {
        // The reader returned for a failed open holds no descriptor, only the errno of the open.
        FolderReader failed;
        failed.m_openError = errno;
        return failed;
    }
    return FolderReader(UniqueFd(fd));
}

const char* FolderReader::nextName() {
    if (!m_fd.isValid()) {
        return nullptr;
    }
    for (;;) {
        if (m_position < m_used) {
            const std::byte* record = m_buffer.get() + m_position;
            unsigned short length = 0;
            std::memcpy(&length, record + offsetof(struct dirent64, d_reclen), sizeof length);
            // A zero length would never advance, and a length past the filled bytes would read
            // outside them. Either one ends the listing as broken, with EIO.
            if (length == 0 || length > m_used - m_position) {
                m_used = 0;
                m_atEnd = true;
                m_isBroken = true;
                m_readError = EIO;
                return nullptr;
            }
            // The position moves past the record before the name is returned. The pointer stays
            // valid only until a later fill overwrites the buffer.
            m_position += length;
            const char* name =
                reinterpret_cast<const char*>(record + offsetof(struct dirent64, d_name));
            if (!isDotEntry(name)) {
                return name;
            }
            continue;
        }
        if (m_atEnd || !fill()) {
            return nullptr;
        }
    }
}

std::unique_ptr<std::byte[]> FolderReader::close() {
    m_fd.reset();
    m_used = 0;
    m_position = 0;
    m_atEnd = true;
    return std::move(m_buffer);
}

bool FolderReader::fill() {
    ssize_t count = 0;
    do {
        count = ::getdents64(m_fd.get(), m_buffer.get(), kBufferSize);
    } while (count < 0 && errno == EINTR);
    // Zero bytes is the normal end of the folder. A negative count marks the listing broken and
    // keeps its errno.
    if (count <= 0) {
        m_atEnd = true;
        m_isBroken = count < 0;
        m_readError = count < 0 ? errno : 0;
        return false;
    }
    m_used = static_cast<std::size_t>(count);
    m_position = 0;
    return true;
}

FolderNames readFolderNames(const std::string& path, FolderReader::FinalLink link,
                            const std::stop_token& stop) {
    return readFolderNamesAt(AT_FDCWD, path.c_str(), link, stop);
}

FolderNames readFolderNamesAt(int parentFd, const char* name, FolderReader::FinalLink link,
                              const std::stop_token& stop) {
    FolderReader reader = FolderReader::openAt(parentFd, name, link, stop);
    return namesOf(reader);
}

} // namespace tarvik::platform
