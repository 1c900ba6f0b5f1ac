#pragma once
// What start-up hands to the editor window besides the site context.

#include "base/console.h"
#include "update/update_settings.h"

namespace plotwell {

class PhotoCache;

struct EditorOptions {
    // Start the update check this many milliseconds after construction;
    // negative = never (tests).
    int update_delay_ms = 2000;
    UpdateSettings update;
    LineSink out = stdout_sink();
    // What photos gave in earlier runs, kept for the whole process by its
    // owner (main); null: every run reads and hashes every photo.
    PhotoCache* cache = nullptr;
};

} // namespace plotwell
