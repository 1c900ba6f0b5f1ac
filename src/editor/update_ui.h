#pragma once
// Starting the update check from the editor window.

#include <functional>
#include <string>

#include "base/console.h"
#include "update/update_settings.h"

class QDialog;
class QUrl;
class QWidget;

namespace plotwell {

// What the worker hands to the user-interface thread when a newer version
// exists. Runs on the user-interface thread.
using UpdateFound = std::function<void(const std::string& version, const std::string& notes)>;

// Prints "[Update] Starting background update check..." and starts the
// background worker; returns at once. When the worker finds a newer version it
// posts `found` to `window`'s thread; if `window` is gone by then the check
// ends with "Update check failed: {error}". The worker never keeps the
// program alive. An empty `found` opens the update dialog on `window`.
// `out` is called from the worker thread and must be safe for that
// (stdout_sink() is).
void start_update_check(QWidget* window, const UpdateSettings& settings, const LineSink& out,
                        UpdateFound found);

// Opens the update dialog (non-modal child of `window`).
void show_update_dialog(QWidget* window, const UpdateSettings& settings, const std::string& version,
                        const std::string& notes);

// Opens a URL in the user's web browser.
using UrlOpener = std::function<void(const QUrl& url)>;

// The same dialog with the browser behind a seam; gives the dialog, which
// deletes itself when closed.
QDialog* show_update_dialog(QWidget* window, const UpdateSettings& settings,
                            const std::string& version, const std::string& notes,
                            UrlOpener open_url);

} // namespace plotwell
