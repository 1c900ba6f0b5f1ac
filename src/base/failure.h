#pragma once
// The exception that ends a run of the site script; what() is the {error} of
// "Failed to run script: {error}".

#include <stdexcept>

namespace plotwell {

struct ScriptFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace plotwell
