// Placeholder until the update check lands; replaced by the real worker.
#include "update/update_ui.h"

namespace plotwell {

void start_update_check(QWidget*, const UpdateSettings&, const LineSink& out, UpdateFound) {
    out("[Update] Starting background update check...");
}

void show_update_dialog(QWidget*, const UpdateSettings&, const std::string&, const std::string&) {}

} // namespace plotwell
