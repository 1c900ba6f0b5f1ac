/*
 * Starts a Python HTTPS server as a child process and gives tests its addresses, settings, folder
 * and request log. The constructor makes the temporary folder and two certificates first, since
 * the server gets their paths on its command line, then waits for the line in which the child
 * reports its ports. Files written under root_ are what the server is told to serve, and
 * requests() reads the log file named to the child. The destructor stops the child before it
 * removes the folder.
 */
#include "test_https_server.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plotwell::test {

namespace {

// Runs a command to its end; throws when it fails.
void run(const std::vector<std::string>& command) {
    // The pointers borrow from command, which outlives the spawn; posix_spawnp needs the list to
    // end in a null pointer.
    std::vector<char*> argv;
    for (const auto& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // A failed spawn ends the condition early, so waitpid is not called with -1, which would wait
    // for any child.
    if (rc != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("command failed: " + command[0]);
}

void make_certificate(const std::filesystem::path& cert, const std::filesystem::path& key) {
    run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-days", "2", "-keyout", key.string(), "-out", cert.string(), "-subj",
         "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
}

// The quote before the name keeps port from matching inside stall_port. For port the offset is 4 +
// 3, past both quotes and the colon, and atoi skips a space before the digits.
int json_int(const std::string& line, const std::string& name) {
    const auto at = line.find("\"" + name + "\":");
    if (at == std::string::npos)
        throw std::runtime_error("server said: " + line);
    return std::atoi(line.c_str() + at + name.size() + 3);
}

} // namespace

// Changes the environment of the whole process, so it belongs before the start of threads that may
// read it.
void bypass_proxies() {
    for (const char* name :
         {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        unsetenv(name);
}

TestHttpsServer::TestHttpsServer() {
    bypass_proxies();
    std::string pattern = (std::filesystem::temp_directory_path() / "plotwell-https-XXXXXX");
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    root_ = dir_ / "www";
    std::filesystem::create_directories(root_);
    cert_ = dir_ / "cert.pem";
    other_cert_ = dir_ / "other-cert.pem";
    log_ = dir_ / "requests.log";
    make_certificate(cert_, dir_ / "key.pem");
    make_certificate(other_cert_, dir_ / "other-key.pem");

    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    const std::string script = UPDATE_TEST_SERVER_SCRIPT;
    std::vector<std::string> command = {
        "python3", script,         "--root", root_.string(),
        "--cert",  cert_.string(), "--key",  (dir_ / "key.pem").string(),
        "--log",   log_.string()};
    std::vector<char*> argv;
    for (auto& arg : command)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, read reports end of file if the child exits without
    // printing a line, instead of blocking.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        throw std::runtime_error("could not start python3");
    }
    std::string line;
    char c = 0;
    // Reading up to the newline also waits for the server, so both ports are known when the
    // constructor returns.
    while (read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(out[0]);
    port_ = json_int(line, "port");
    stall_port_ = json_int(line, "stall_port");
}

TestHttpsServer::~TestHttpsServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Waiting reaps the child, and ensures it no longer writes to the folder removed below.
        waitpid(pid_, &status, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string TestHttpsServer::url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/" + std::string(path);
}

std::string TestHttpsServer::stall_url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(stall_port_) + "/" + std::string(path);
}

UpdateSettings TestHttpsServer::settings(std::string_view path) const {
    UpdateSettings settings;
    settings.base_url = url(path);
    settings.app_version = "1.0.7";
    settings.ca_file = cert_.string();
    return settings;
}

void TestHttpsServer::write_file(const std::string& relative, std::string_view bytes) const {
    const auto path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads the log from the start on each call, so lines add up over the server's life; a log that
// does not exist yet gives an empty list.
std::vector<std::string> TestHttpsServer::requests() const {
    std::vector<std::string> lines;
    std::ifstream file(log_);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

} // namespace plotwell::test
