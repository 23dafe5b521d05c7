/*
 * Writes each input as a disk image into a per-process temporary workspace, attaches it at a mount
 * point beside the image, and checks that nothing escapes. Links in a mounted tree must resolve
 * under the mount, the workspace must hold only its work folder, and work may hold only the image
 * and the mount point. After the image is detached and unlinked, work must be empty. workspace()
 * creates the folder once and registers its removal at exit; names() and linksStayInside() walk
 * the folders.
 */
#include "FuzzTargets.h"

#include "services/DiskImages.h"
#include "services/UpdateFiles.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::fuzz {

namespace {

// One folder per process under TMPDIR: "work" holds the image and the mount point; nothing
// else may ever appear in either.
// (Never destroyed, so that the exit handler that removes it can still name it.)
const std::string& workspace() {
    static const std::string* const root = [] {
        const char* tmp = std::getenv("TMPDIR");
        auto* pattern =
            new std::string(std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") +
                            "/tarvik-fuzz-archive-XXXXXX");
        // mkdtemp fills in the trailing XXXXXX inside the string's own buffer, so afterwards
        // pattern names the folder it created.
        expect(mkdtemp(pattern->data()) != nullptr, "a workspace can be made");
        expect(mkdir((*pattern + "/work").c_str(), 0700) == 0, "a workspace can be made");
        return pattern;
    }();
    // Kept in a static so the exit handler is registered once per process; a failed registration
    // is ignored.
    static const bool removedAtExit =
        std::atexit([] { services::UpdateFiles::removeTree(*root); }) == 0;
    static_cast<void>(removedAtExit);
    return *root;
}

std::set<std::string> names(const std::string& folder) {
    std::set<std::string> found;
    DIR* listing = opendir(folder.c_str());
    expect(listing != nullptr, "the workspace stays readable");
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            found.insert(name);
        }
    }
    closedir(listing);
    return found;
}

// This compares text, not files: /a/mountx is not beneath /a/mount, while /a/mount and /a/mount/b
// are.
bool beneath(const std::string& path, const std::string& root) {
    return path == root || path.starts_with(root + "/");
}

// Every link in the unpacked tree resolves inside it (or to nothing).
void linksStayInside(const std::string& folder, const std::string& root) {
    for (const std::string& name : names(folder)) {
        const std::string path = folder + "/" + name;
        struct stat status {};
        // An entry that vanished or can't be examined is skipped.
        if (lstat(path.c_str(), &status) != 0) {
            continue;
        }
        if (S_ISLNK(status.st_mode)) {
            char* real = realpath(path.c_str(), nullptr);
            if (real != nullptr) {
                expect(beneath(real, root), "an unpacked link leads inside the mount point");
                std::free(real);
            }
        } else if (S_ISDIR(status.st_mode)) {
            // lstat doesn't follow links, so only real folders are entered; a link to a folder is
            // judged by its target and is not walked.
            linksStayInside(path, root);
        } else {
            expect(S_ISREG(status.st_mode), "only files, folders and links are unpacked");
        }
    }
}

} // namespace

// The update image: unpacked into a fresh folder of a temporary workspace, which must hold
// nothing but the image and that folder afterwards.
void updateArchive(std::string_view input) {
    const std::string root = workspace();
    const std::string work = root + "/work";
    const std::string image = work + "/Tarvik.dmg";
    const std::string mount = work + "/mount";
    {
        // O_TRUNC replaces the previous input's image; a short write fails the check below.
        const int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        expect(fd >= 0, "the image can be written");
        expect(write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size()),
               "the image can be written");
        close(fd);
    }
    const services::DiskImages images;
    const auto result = images.attach(image, mount, std::chrono::milliseconds(500));
    // Links are compared against the resolved mount path, because realpath resolves their targets
    // too; if mount doesn't exist, the literal text is used.
    char* realMount = realpath(mount.c_str(), nullptr);
    const std::string mounted = realMount != nullptr ? realMount : mount;
    std::free(realMount);
    const auto* output = std::get_if<model::ProcessRunner::Output>(&result);
    // Links are checked only when attach's process ran and exited with status 0.
    if (output != nullptr && output->status == 0) {
        linksStayInside(mounted, mounted);
    }
    expect(names(root) == std::set<std::string>{"work"}, "nothing lands beside the work folder");
    const auto inWork = names(work);
    expect(inWork == std::set<std::string>{"Tarvik.dmg", "mount"} ||
               inWork == std::set<std::string>{"Tarvik.dmg"},
           "nothing lands beside the mount point");
    // Detach runs whether or not attach succeeded.
    images.detach(mount, std::chrono::milliseconds(500));
    unlink(image.c_str());
    expect(names(work).empty(), "detaching removes everything unpacked");
}

} // namespace tarvik::fuzz
