/*
 * Fetches one HTTPS address into memory with a libcurl easy handle made for that request. While
 * curl_easy_perform runs, libcurl passes the data to on_body and on_header, which gather it in a
 * Transfer on the caller's stack. http_get then turns the size limit, a transfer error or the HTTP
 * status into an Error, in that order, or returns the body. The global setup is shared by all
 * requests and done once.
 */
#include "update/http_get.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string_view>

namespace plotwell {

namespace {

// Written inside call_once and read only after init_http_client has returned, so it needs no lock
// of its own. A failed setup is kept and reported by every later request.
CURLcode global_init_result = CURLE_FAILED_INIT;
std::once_flag global_init_once;

// Reaches the callbacks as their user pointer. max_bytes must be set before the transfer starts,
// as 0 would refuse any body that is not empty.
struct Transfer {
    std::string body;
    std::size_t max_bytes = 0;
    bool too_large = false;
    std::string status_line; // of the last response, after redirects
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    // Compares with the room left instead of adding, so the sum cannot overflow; the body never
    // grows past max_bytes, so the subtraction cannot wrap. With a limit of 10 and 8 bytes held, a
    // piece of 3 is refused and a piece of 2 fits.
    if (length > transfer->max_bytes - transfer->body.size()) {
        transfer->too_large = true;
        return 0; // anything short of `length` ends the transfer with an error
    }
    transfer->body.append(data, length);
    return length;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    std::string_view line(data, length);
    // Headers arrive line by line for every response, redirects included, so each new status line
    // replaces the one before.
    if (line.starts_with("HTTP/")) {
        // The line end comes with the header and would otherwise end up in the error text.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        transfer->status_line = std::string(line);
    }
    return length;
}

// "HTTP/1.1 404 Not Found" -> "Not Found"; HTTP/2 carries no reason.
std::string reason_phrase(std::string_view status_line) {
    // The first space ends the protocol, the second the code. In the example they are at 8 and 12,
    // so the reason starts at 13.
    const std::size_t code = status_line.find(' ');
    if (code == std::string_view::npos)
        return {};
    const std::size_t reason = status_line.find(' ', code + 1);
    if (reason == std::string_view::npos)
        return {};
    return std::string(status_line.substr(reason + 1));
}

std::string too_large_error(std::size_t max_bytes) {
    return "response body larger than " + std::to_string(max_bytes) + " bytes";
}

// Lets unique_ptr release the handle on each way out of http_get.
struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

} // namespace

void init_http_client() {
    std::call_once(global_init_once,
                   [] { global_init_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpGetResult http_get(const std::string& url, const HttpGetOptions& options) {
    // Covers callers that have not prepared the client themselves.
    init_http_client();
    if (global_init_result != CURLE_OK)
        return Error{curl_easy_strerror(global_init_result)};
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl)
        return Error{"could not start an HTTP request"};
    CURL* h = curl.get();
    Transfer transfer;
    transfer.max_bytes = options.max_body_bytes;
    // libcurl keeps this pointer and writes to it during the transfer. The array starts empty, so
    // an empty text afterwards means there is no detail.
    char error_buffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.ca_file.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, options.ca_file.c_str());
    if (!options.user_agent.empty())
        curl_easy_setopt(h, CURLOPT_USERAGENT, options.user_agent.c_str());
    // Keeps libcurl from using signals for its timeouts, which does not go with requests on
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, options.timeout_seconds);
    // Gives up when the speed stays below 1 byte per second for timeout_seconds. There is no limit
    // on the total time: a slow transfer that keeps moving goes on.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, options.timeout_seconds);
    // Refuses a body whose announced length is too large; on_body catches one that announces no
    // length.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_body_bytes));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);

    const CURLcode code = curl_easy_perform(h);
    // Looked at before the general errors, because a stop by on_body comes back as a plain write
    // error that would hide the reason.
    if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED)
        return Error{too_large_error(options.max_body_bytes)};
    if (code != CURLE_OK) {
        std::string error = curl_easy_strerror(code);
        // The detail is added only when it says more than the general text.
        if (error_buffer[0] != '\0' && error != error_buffer)
            error += std::string(": ") + error_buffer;
        return Error{std::move(error)};
    }
    // libcurl counts a 404 as a completed transfer, so the status has to be checked separately.
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        std::string error = "HTTP Error " + std::to_string(status);
        if (const std::string reason = reason_phrase(transfer.status_line); !reason.empty())
            error += ": " + reason;
        return Error{std::move(error)};
    }
    return std::move(transfer.body);
}

} // namespace plotwell
