#pragma once
// What start-up hands to the editor window besides the site context.

#include "base/console.h"
#include "update/update_settings.h"

namespace plotwell {

struct EditorOptions {
    // Start the update check this many milliseconds after construction;
    // negative = never (tests).
    int update_delay_ms = 2000;
    UpdateSettings update;
    LineSink out = stdout_sink();
};

} // namespace plotwell
