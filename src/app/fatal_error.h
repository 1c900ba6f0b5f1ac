#pragma once
// The last line of defence at start-up: any unexpected failure becomes one
// "Critical Application Error" dialog (or a report on standard error when no
// dialog can be shown) and exit status 1.

#include <exception>
#include <functional>
#include <string>

namespace plotwell {

class Dialogs;

// "{kind}: {message}\n" for the exception, kind being its demangled type.
std::string error_report(std::exception_ptr error);

// Shows the report; returns false when no dialog can be shown.
using FatalPresenter = std::function<bool(const std::string& report)>;

// Runs `body` and returns its status. An ExitRequest passes through with its
// own status. Any other failure is reported through `present`, or on standard
// error when that fails, and gives status 1.
int run_guarded(const std::function<int()>& body, const FatalPresenter& present);

// The dialog form of the report: a hidden owner window and a modal error box
// titled "Critical Application Error". False when no application with a
// display exists.
bool show_fatal_dialog(Dialogs& dialogs, const std::string& report);

// Shows `title`/`text` as a modal error box owned by a hidden top-level
// window that is destroyed afterwards. False when no dialog can be shown.
bool show_owned_error(Dialogs& dialogs, const std::string& title, const std::string& text);

} // namespace plotwell
