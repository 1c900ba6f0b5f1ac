#pragma once
// HTTPS GET requests of the update check (libcurl).

#include <cstddef>
#include <string>

#include "base/result.h"

namespace plotwell {

// Bodies above this size are a failure of the request.
inline constexpr std::size_t kMaxResponseBytes = 10 * 1024 * 1024;

struct HttpGetOptions {
    std::string user_agent;   // empty: the client's default headers only
    std::string ca_file;      // extra PEM bundle to trust; empty: the system's store
    long timeout_seconds = 5; // for connecting, and for each stall of the transfer
    std::size_t max_body_bytes = kMaxResponseBytes;
};

// The body received, or what went wrong.
using HttpGetResult = Result<std::string>;

// Prepares the HTTP client for the whole process. Call once on the main thread
// before the first request on another thread; later calls do nothing.
void init_http_client();

// GET over HTTPS only (redirects too, at most 10), with certificate and host
// verification. Any status outside 200-299 at the end of the redirects is a
// failure described as "HTTP Error {code}: {reason}".
HttpGetResult http_get(const std::string& url, const HttpGetOptions& options);

} // namespace plotwell
