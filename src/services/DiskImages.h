#pragma once
// The update's image: a tar archive of "Tarvik.app/" named ".dmg". Attaching unpacks it,
// read-only, into a new folder; detaching removes that folder. Behind this seam so that tests
// can stand in a failing, slow or missing one.

#include "model/ProcessRunner.h"

#include <chrono>
#include <memory>
#include <string>
#include <variant>

namespace tarvik::services {

class DiskImages {
public:
    // The archive holds an entry that is never unpacked: an absolute name, "..", a hard link,
    // a device or other special file, a link that leads outside the archive.
    struct Unsafe {
        std::string reason;
        friend bool operator==(const Unsafe&, const Unsafe&) = default;
    };
    // Like a tool's run: an Output (status 0 when attached; else the reason, or the time-out),
    // a Failure when the unpacker can't start, or Unsafe.
    using AttachResult =
        std::variant<model::ProcessRunner::Output, model::ProcessRunner::Failure, Unsafe>;

    virtual ~DiskImages() = default;

    // Unpacks image into mountPoint, which must not exist yet (created with mode 0700); every
    // unpacked file and folder loses its write bits. Gives up after timeout.
    virtual AttachResult attach(const std::string& image, const std::string& mountPoint,
                                std::chrono::milliseconds timeout) const;
    // Removes mountPoint with everything in it. Nothing is reported.
    virtual void detach(const std::string& mountPoint, std::chrono::milliseconds timeout) const;
};

} // namespace tarvik::services
