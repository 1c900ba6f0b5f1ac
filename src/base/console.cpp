/*
 * Writes whole lines to standard output or standard error. Both go through write_line and one
 * shared mutex, so lines from several threads come out one after the other even when the two
 * streams lead to the same terminal.
 */
#include "base/console.h"

#include <cstdio>
#include <mutex>

namespace plotwell {

namespace {
std::mutex& console_mutex() {
    static std::mutex m;
    return m;
}

void write_line(std::FILE* f, std::string_view line) {
    std::lock_guard lock(console_mutex());
    std::fwrite(line.data(), 1, line.size(), f);
    std::fputc('\n', f);
    std::fflush(f);
}
} // namespace

LineSink stdout_sink() {
    return [](std::string_view line) { write_line(stdout, line); };
}

std::string_view line_kind_name(LineKind kind) {
    switch (kind) {
    case LineKind::Information:
        return "information";
    case LineKind::Skipped:
        return "skipped";
    case LineKind::ItemError:
        return "item-error";
    case LineKind::Deferred:
        return "deferred";
    case LineKind::RunError:
        return "run-error";
    case LineKind::Summary:
        return "summary";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "";
}

void write_stderr_line(std::string_view line) {
    write_line(stderr, line);
}

} // namespace plotwell
