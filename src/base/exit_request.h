#pragma once
// An orderly request to end the program with a status. Not an error: the
// fatal error handler lets it pass with its own status and no dialog.

namespace plotwell {

struct ExitRequest {
    int status = 0;
};

} // namespace plotwell
