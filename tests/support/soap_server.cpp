/*
 * Runs a Python SOAP server as a child process for one test and reads back the requests it
 * recorded. The constructor makes a temporary folder, creates a certificate there if TLS is
 * wanted, spawns the server and waits until it prints its port. With recording on, the server is
 * given that folder, and the request methods read numbered files from it. The destructor stops the
 * child and removes the folder.
 */
#include "support/soap_server.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace soaptrees {

namespace {

// A file that cannot be opened gives an empty string, not an error.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Collects the command's standard output and throws when its exit status is not zero.
std::string output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) throw std::runtime_error("cannot run " + command);
    std::array<char, 4096> buf;
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;) out.append(buf.data(), n);
    if (pclose(p) != 0) throw std::runtime_error(command + " failed");
    return out;
}

} // namespace

SoapServer::SoapServer(const std::string& answers, bool tls, bool record) {
    char dir[] = "/tmp/soap-server-XXXXXX";
    if (!mkdtemp(dir)) throw std::runtime_error("cannot make a temporary folder");
    m_dir = dir;
    std::vector<std::string> args{"/usr/bin/python3", TELOK_SOAP_SERVER, "--answers", answers};
    if (record) args.insert(args.end(), {"--record", m_dir});
    if (tls) {
        m_cert = m_dir + "/cert.pem";
        const std::string key = m_dir + "/key.pem";
        output("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
               "subjectAltName=IP:127.0.0.1 -keyout " +
               key + " -out " + m_cert + " 2>&1");
        args.insert(args.end(), {"--tls", m_cert, key});
    }
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, over which it reports its port.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    // These pointers refer to the strings in args, which must not change until the spawn is done.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to close its copy of the write end; otherwise the read below would never see
    // end of file if the child exited without printing a line.
    close(pipeFds[1]);
    m_out = pipeFds[0];
    if (rc != 0) throw std::runtime_error("cannot start the SOAP server");
    std::string line;
    char c;
    while (read(m_out, &c, 1) == 1 && c != '\n') line += c;
    // An empty or non-numeric line gives 0, which the next check turns into an exception.
    m_port = std::atoi(line.c_str());
    if (m_port <= 0) throw std::runtime_error("the SOAP server did not start");
}

SoapServer::~SoapServer() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        // Waiting reaps the child and ensures it is gone before its folder is removed.
        waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) close(m_out);
    // With an error code, remove_all reports file system errors there instead of throwing out of
    // the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

std::string SoapServer::url(const std::string& path) const {
    return std::string(m_cert.empty() ? "http" : "https") + "://127.0.0.1:" + std::to_string(m_port) + "/" +
           path;
}

int SoapServer::requestCount() const {
    int n = 0;
    while (std::filesystem::exists(m_dir + "/" + std::to_string(n + 1) + ".head")) ++n;
    return n;
}

SoapServer::Request SoapServer::request(int n) const {
    const std::string base = m_dir + "/" + std::to_string(n);
    return {slurp(base + ".head"), slurp(base + ".body"), slurp(base + ".c14n")};
}

// Names match without regard to case and the first match wins. For "Content-Type", the line
// "content-type: text/xml" has its colon at index 12, and the value comes back without the leading
// space or trailing carriage return. A header that is absent gives an empty string.
std::string SoapServer::Request::header(const std::string& name) const {
    std::istringstream lines(head);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > name.size() && line[name.size()] == ':' &&
            strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
            std::string v = line.substr(name.size() + 1);
            while (!v.empty() && (v.front() == ' ')) v.erase(0, 1);
            while (!v.empty() && (v.back() == '\r' || v.back() == ' ')) v.pop_back();
            return v;
        }
    }
    return {};
}

std::string SoapServer::canonicalFile(const std::string& path) {
    return output("/usr/bin/python3 " TELOK_SOAP_SERVER " --canonical '" + path + "'");
}

} // namespace soaptrees
