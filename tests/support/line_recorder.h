/*
 * Collects console lines in memory so that a test can look at them during or after the work; one
 * mutex guards every access to the list.
 */
#pragma once
// A console sink that several threads may write to at once.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"

namespace plotwell::test {

class LineRecorder {
public:
    // The returned function keeps a pointer to this recorder, which must outlive it.
    LineSink sink() {
        return [this](std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        };
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool has_line_starting(std::string_view prefix) const {
        std::lock_guard lock(mutex_);
        for (const auto& line : lines_)
            if (line.starts_with(prefix))
                return true;
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace plotwell::test
