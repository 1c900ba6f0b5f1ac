#pragma once
// Console lines: every part of the program reports progress as whole lines.
// A LineSink receives one line without its line break; the standard sink
// writes it to standard output, adds the line break and flushes at once, so a
// log shows progress live even when standard output is a pipe or a file.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plotwell {

using LineSink = std::function<void(std::string_view line)>;

// Writes each line to standard output and flushes it. Safe to call from
// several threads: whole lines never interleave.
LineSink stdout_sink();

// Writes one line to standard error (with its line break) and flushes.
void write_stderr_line(std::string_view line);

// A sink that appends every line to a string vector; for tests and for
// collecting output before printing it.
struct LineCollector {
    std::vector<std::string> lines;
    LineSink sink() {
        return [this](std::string_view l) { lines.emplace_back(l); };
    }
};

} // namespace plotwell
