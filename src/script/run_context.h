#pragma once
// What the phases of one run share: the console and the progress callback.

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "script/site_script.h"

namespace plotwell {

class RunContext {
public:
    explicit RunContext(const ScriptOptions& options) : options_(options) {}

    void line(std::string_view text) const {
        if (options_.out)
            options_.out(text);
    }
    void phase_started(ScriptPhase phase) {
        phase_ = phase;
        done_ = 0;
        progress_ = RunProgress{phase, 0, 0, {}};
        report();
    }
    // Reports the item and, when a stop was asked for, ends the run here,
    // between this item and the next.
    void item_done() {
        ++done_;
        progress_.done = done_;
        report();
        stop_point();
    }
    // Ends the run here when a stop was asked for.
    void stop_point() const {
        if (options_.stop && options_.stop->load(std::memory_order_relaxed))
            throw RunStopped();
    }
    // The number of items of the phase, known before its first item.
    void set_total(std::size_t total) {
        progress_.total = total;
        if (options_.on_progress)
            options_.on_progress(progress_);
    }
    // The folder the next items belong to.
    void set_folder(const std::filesystem::path& folder) { progress_.folder = folder.string(); }
    // Worker threads for photo decoding and hashing (at least 1).
    unsigned threads() const;
    const ScriptOptions& options() const { return options_; }

private:
    void report() const {
        if (options_.progress)
            options_.progress(phase_, done_);
        if (options_.on_progress)
            options_.on_progress(progress_);
    }

    const ScriptOptions& options_;
    ScriptPhase phase_ = ScriptPhase::Folders;
    std::size_t done_ = 0;
    RunProgress progress_;
};

} // namespace plotwell
