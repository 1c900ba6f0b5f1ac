#include <QPointer>
#include <QWidget>

#include "editor/update_ui.h"
#include "editor/update_worker.h"
#include "update/http_get.h"
#include "update/update_check.h"

namespace plotwell {

void start_update_check(QWidget* window, const UpdateSettings& settings, const LineSink& out,
                        UpdateFound found) {
    out("[Update] Starting background update check...");
    if (!found) {
        found = [window = QPointer<QWidget>(window), settings](const std::string& version,
                                                               const std::string& notes) {
            if (window)
                show_update_dialog(window, settings, version, notes);
        };
    }
    // The client's process-wide set-up is not safe to race with a request.
    init_http_client();
    std::thread worker = launch_update_worker(window, std::move(found),
                                              [settings, out](const OfferHandOver& hand_over) {
                                                  perform_update_check(settings, out, hand_over);
                                              });
    // Nobody waits for the worker: the program may end while it still waits
    // on the network.
    worker.detach();
}

} // namespace plotwell
