// Reading config.json from disk and replacing it atomically.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_replace.h"
#include "base/fs_ops.h"
#include "base/utf8.h"
#include "config/json_document.h"

namespace plotwell {

namespace {

// "[Errno 13] Permission denied: '/site/config.json'"
std::string os_error(int err, const std::filesystem::path& path) {
    return "[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + path.string() +
           "'";
}

ConfigRead failed(ReadFailure failure, std::string error) {
    return ConfigRead(failure, std::move(error));
}

// Reads the whole file into `out`; returns 0 or the errno of the failure.
int read_all(int fd, std::string& out) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    return read_chunks(fd, buffer, [&out](std::string_view piece) {
        out.append(piece);
        return 0;
    });
}

// Text-mode reading turns CR LF and lone CR into LF; error positions are
// counted in that text, so do the same (it changes nothing else: a raw line
// break is never part of a valid string).
std::string normalise_newlines(std::string text) {
    if (text.find('\r') == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

} // namespace

ConfigRead read_config(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            return failed(ReadFailure::Absent, os_error(ENOENT, path));
        return failed(ReadFailure::Unreadable, os_error(err, path));
    }
    FileDescriptor file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return failed(ReadFailure::Unreadable, os_error(errno, path));
    if (S_ISDIR(st.st_mode))
        return failed(ReadFailure::Unreadable, os_error(EISDIR, path));
    if (!S_ISREG(st.st_mode))
        return failed(ReadFailure::Unreadable, "Not a regular file: '" + path.string() + "'");
    std::string bytes;
    try {
        if (const int err = read_all(fd, bytes))
            return failed(ReadFailure::Unreadable, os_error(err, path));
    } catch (const std::bad_alloc&) {
        return failed(ReadFailure::Unreadable, os_error(ENOMEM, path));
    }
    file.close();
    if (auto bad = utf8::validation_error(bytes))
        return failed(ReadFailure::Unreadable, *bad);
    const std::string text = normalise_newlines(std::move(bytes));
    std::string error;
    std::optional<Json> doc = parse_json(text, &error);
    if (!doc)
        return failed(ReadFailure::NotJson, error);
    return ConfigRead(std::move(*doc));
}

Result<void> write_config(const std::filesystem::path& path, const Json& doc) {
    std::string text;
    try {
        text = dump_json(doc);
    } catch (const std::exception& e) {
        return Error{e.what()};
    }
    // A link is written through to its file; owner, group and mode are kept.
    const std::optional<ReplaceFailure> failure = replace_file_content(
        path, [&text](const auto& out) { out(text); }, {.through_links = true, .keep_owner = true});
    if (!failure)
        return {};
    if (failure->error_number == 0)
        return Error{path_error_text(failure->description(), path)};
    return Error{os_error(failure->error_number, path)};
}

} // namespace plotwell
