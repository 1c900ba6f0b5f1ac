#pragma once
// Console lines: every part of the program reports progress as whole lines.
// A LineSink receives one line without its line break; the standard sink
// writes it to standard output, adds the line break and flushes at once, so a
// log shows progress live even when standard output is a pipe or a file.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace plotwell {

using LineSink = std::function<void(std::string_view line)>;

// Writes each line to standard output and flushes it. Safe to call from
// several threads: whole lines never interleave.
LineSink stdout_sink();

// Writes one line to standard error (with its line break) and flushes.
void write_stderr_line(std::string_view line);

// What a console line of a run reports. The kind travels beside the text,
// so that whoever shows the lines (the editor's result box, plotwell-run's
// --quiet and --json) never reads it out of the text.
enum class LineKind {
    Information, // progress: folders made, codes found, renames, copies, headings
    Skipped,     // an item passed over on purpose (a link out of the site, no decoder)
    ItemError,   // one item failed (a folder, a read, a rename, a copy, a file written)
    Deferred,    // an item left for the next run (a photo changed during the run)
    RunError,    // the run could not run (no config.json, not JSON, site busy)
    Summary,     // the closing line of a run ("Site check: ...", "Dry run of ...")
};

// A stable name of the kind, e.g. "item-error".
std::string_view line_kind_name(LineKind kind);

// Receives each line with its kind. Made from a function of (kind, line) or,
// for callers that only want the text, from a LineSink.
class KindedSink {
public:
    KindedSink() = default;
    KindedSink(std::nullptr_t) {}
    template <typename F>
    requires std::is_invocable_v<F&, LineKind, std::string_view> KindedSink(F f) {
        if constexpr (std::is_constructible_v<bool, const F&>)
            if (!static_cast<bool>(f))
                return;
        sink_ = std::move(f);
    }
    template <typename F>
    requires(!std::is_invocable_v<F&, LineKind, std::string_view> &&
             std::is_invocable_v<F&, std::string_view>) KindedSink(F f) {
        if constexpr (std::is_constructible_v<bool, const F&>)
            if (!static_cast<bool>(f))
                return;
        sink_ = [f = std::move(f)](LineKind, std::string_view line) mutable { f(line); };
    }

    explicit operator bool() const { return static_cast<bool>(sink_); }
    void operator()(LineKind kind, std::string_view line) const {
        if (sink_)
            sink_(kind, line);
    }

private:
    std::function<void(LineKind, std::string_view)> sink_;
};

// A sink that appends every line to a string vector; for tests and for
// collecting output before printing it.
struct LineCollector {
    std::vector<std::string> lines;
    std::vector<LineKind> kinds; // filled by kinded_sink() only
    LineSink sink() {
        return [this](std::string_view l) { lines.emplace_back(l); };
    }
    KindedSink kinded_sink() {
        return [this](LineKind kind, std::string_view l) {
            kinds.push_back(kind);
            lines.emplace_back(l);
        };
    }
};

} // namespace plotwell
