/*
 * Runs the local HTTPS server that the update tests talk to. The constructor makes a self-signed
 * certificate, writes empty routes, starts the Python server script, and polls until the script
 * writes its port. setRoutes later rewrites the routes file the script reads, and the destructor
 * stops the process and reaps it. sharedUpdateServer hands out one instance per test process.
 */
#include "services/UpdateServer.h"

#include "model/ProcessRunner.h"
#include "platform/FileWriting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace tarvik::testing {

UpdateServer::UpdateServer(std::string folder)
    : m_root(std::move(folder)), m_certificate(m_root + "/server.crt") {
    using namespace std::chrono_literals;
    platform::makeFolders(m_root);
    const std::string key = m_root + "/server.key";
    const auto made = model::ProcessRunner::run(
        "/usr/bin/openssl",
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", key, "-out", m_certificate, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
         "subjectAltName=IP:127.0.0.1,DNS:localhost"},
        60s, {}, std::stop_token());
    const auto* output = std::get_if<model::ProcessRunner::Output>(&made);
    if (!output || output->status != 0) {
        ADD_FAILURE() << "openssl req failed: " << (output ? output->errorOutput : "not started");
        return;
    }
    // The routes are written before the server starts, so a routes file exists from the first
    // request on.
    setRoutes("{}");
    const std::string portFile = m_root + "/port";
    const std::string script = TARVIK_UPDATE_SERVER_SCRIPT;
    std::vector<std::string> arguments = {"/usr/bin/python3", script, m_root,
                                          m_certificate,      key,    portFile};
    std::vector<char*> argv;
    // argv points into the buffers of arguments, so arguments must outlive posix_spawn.
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        m_pid = -1;
        ADD_FAILURE() << "python3 could not be started";
        return;
    }
    // Until the server says its port or ends: python starts slowly on a busy machine.
    while (m_port == 0) {
        std::ifstream in(portFile);
        if (in >> m_port) {
            break;
        }
        // A failed read leaves m_port at 0, so the loop keeps waiting.
        m_port = 0;
        int status = 0;
        // WNOHANG checks, without blocking, whether the script has already exited. m_pid is
        // cleared so that the destructor sends no signal.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            ADD_FAILURE() << "the update server ended before it listened";
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
}

UpdateServer::~UpdateServer() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

std::string UpdateServer::host() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

services::HttpClient::Options UpdateServer::clientOptions() const {
    return {m_certificate};
}

void UpdateServer::setRoutes(const std::string& json) const {
    std::string text = json;
    // Each PORT becomes the real port number. The search resumes at the inserted digits, which
    // can't match PORT again.
    for (auto at = text.find("PORT"); at != std::string::npos; at = text.find("PORT", at)) {
        text.replace(at, 4, std::to_string(m_port));
    }
    const std::string part = m_root + "/routes.json.part";
    // The text goes to a side file that is then renamed over routes.json, so the server reads
    // either the old routes or the new ones, never half a file.
    std::ofstream(part) << text;
    std::rename(part.c_str(), (m_root + "/routes.json").c_str());
}

const UpdateServer& sharedUpdateServer() {
    const char* temporary = std::getenv("TMPDIR");
    // As a static local, the server is started once, at the first call, and is destroyed when the
    // process exits.
    static const UpdateServer server(std::string(temporary ? temporary : "/tmp") +
                                     "/update-server");
    return server;
}

} // namespace tarvik::testing
