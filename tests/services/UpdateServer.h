#pragma once
// A local HTTPS server for the update tests: a certificate made for it, a free port, answers
// read from a routes file the test writes.

#include "services/HttpClient.h"

#include <string>

#include <sys/types.h>

namespace tarvik::testing {

class UpdateServer {
public:
    // Starts the server with a fresh certificate in folder and waits until it listens; fails the
    // test when it ends before that.
    explicit UpdateServer(std::string folder);
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    bool isListening() const { return m_port > 0; }
    // "127.0.0.1:PORT".
    std::string host() const;
    // Trusts this server's certificate only.
    services::HttpClient::Options clientOptions() const;
    const std::string& root() const { return m_root; }

    // Replaces the routes (a JSON object, see update-server.py); "PORT" stands for the port.
    void setRoutes(const std::string& json) const;

private:
    std::string m_root;
    std::string m_certificate;
    pid_t m_pid = -1;
    int m_port = 0;
};

// One server for the whole test process, started at first use in $TMPDIR.
const UpdateServer& sharedUpdateServer();

} // namespace tarvik::testing
