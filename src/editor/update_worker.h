#pragma once
// The background worker of the update check and its hand-over to the
// user-interface thread.

#include <functional>
#include <thread>

#include "editor/update_ui.h"
#include "update/update_check.h"

class QWidget;

namespace plotwell {

// The worker's body; hands a found update over through its argument.
using UpdateWorkerBody = std::function<void(const OfferHandOver& hand_over)>;

// Call on `window`'s thread. Starts a thread that runs `body`. An offer that
// `body` hands over is posted to `window`'s thread as one task that calls
// `found` there; if `window` has been destroyed before the hand-over (or is
// null), the hand-over fails with "main window no longer exists". The thread
// never touches a widget. The caller joins or detaches it.
std::thread launch_update_worker(QWidget* window, UpdateFound found, UpdateWorkerBody body);

} // namespace plotwell
