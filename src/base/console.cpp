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

void write_stderr_line(std::string_view line) {
    write_line(stderr, line);
}

} // namespace plotwell
