#pragma once
// A real HTTPS server on loopback for the update check tests: a Python
// process serving a temporary folder, with a certificate made for the run
// and trusted only through UpdateSettings::ca_file.

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "update/update_settings.h"

namespace plotwell::test {

class TestHttpsServer {
public:
    // Makes the certificates and starts the server; throws when it cannot.
    TestHttpsServer();
    ~TestHttpsServer();
    TestHttpsServer(const TestHttpsServer&) = delete;
    TestHttpsServer& operator=(const TestHttpsServer&) = delete;

    // "https://127.0.0.1:{port}/{path}".
    std::string url(std::string_view path = {}) const;
    // The same on the port where the TLS handshake never completes.
    std::string stall_url(std::string_view path = {}) const;

    // Settings for a check against `path` (a folder, ending in '/').
    UpdateSettings settings(std::string_view path) const;

    // Writes a file under the served folder, creating its folders.
    void write_file(const std::string& relative, std::string_view bytes) const;

    // The requests received so far: "<path>\t<User-Agent or ->".
    std::vector<std::string> requests() const;

    const std::filesystem::path& ca_file() const { return cert_; }
    // A self-signed certificate that did not sign the server's.
    const std::filesystem::path& other_ca_file() const { return other_cert_; }

private:
    std::filesystem::path dir_;
    std::filesystem::path root_;
    std::filesystem::path cert_;
    std::filesystem::path other_cert_;
    std::filesystem::path log_;
    pid_t pid_ = -1;
    int port_ = 0;
    int stall_port_ = 0;
};

// Makes requests to loopback go straight to the server, whatever proxy the
// environment names.
void bypass_proxies();

} // namespace plotwell::test
