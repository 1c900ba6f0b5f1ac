#pragma once
// What the phases of one run share: the console and the progress callback.

#include <cstddef>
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
        report();
    }
    void item_done() {
        ++done_;
        report();
    }
    // Worker threads for photo decoding and hashing (at least 1).
    unsigned threads() const;
    const ScriptOptions& options() const { return options_; }

private:
    void report() const {
        if (options_.progress)
            options_.progress(phase_, done_);
    }

    const ScriptOptions& options_;
    ScriptPhase phase_ = ScriptPhase::Folders;
    std::size_t done_ = 0;
};

} // namespace plotwell
