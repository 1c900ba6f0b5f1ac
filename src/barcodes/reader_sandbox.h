#pragma once
// The filter a reader process puts on itself once its libraries are ready:
// from then on it cannot open a file, make or reach a socket other than the
// one it was given, run a program or trace another process.

#include "base/result.h"

namespace plotwell {

// Sets PR_SET_NO_NEW_PRIVS and loads the seccomp filter; the refused calls
// fail with EPERM. An error when the kernel refuses it: the process then
// runs unfiltered.
Result<void> enter_reader_sandbox();

} // namespace plotwell
