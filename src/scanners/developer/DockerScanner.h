#pragma once
// The Docker category: stopped containers, images no running container uses, unused volumes and
// the build cache of the local Docker daemon, with a one-line summary of Docker's disk use. It
// only lists and inspects; docker itself removes what the user picks later.

#include "model/Scanner.h"
#include "scanners/developer/DockerScanState.h"

#include <memory>
#include <stop_token>
#include <vector>

namespace tarvik::scanners {

class DockerScanner final : public model::Scanner {
public:
    // state receives the host and time of each scan that reaches a daemon; the removal engine
    // reads the same object. A null state gets a private one.
    explicit DockerScanner(std::shared_ptr<DockerScanState> state);

    std::vector<model::CategoryID> categories() const override {
        return {model::CategoryID::docker};
    }

    // Runs docker's commands one after another, each bounded by its time-out; a stop ends the
    // running command and the scan finishes with what the stopped commands returned. Reads the
    // context's docker candidates, home folder (for the disk image) and now (for ages).
    model::ScanResults scan(const model::ScanContext& context, std::stop_token stop) const override;

    const std::shared_ptr<DockerScanState>& state() const { return m_state; }

private:
    model::ScanOutput scanDocker(const model::ScanContext& context, std::stop_token stop) const;

    std::shared_ptr<DockerScanState> m_state;
};

} // namespace tarvik::scanners
