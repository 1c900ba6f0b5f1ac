/*
 * Turns an exception that escapes the program's body into a text, one attempt to show it and an
 * exit status. run_guarded runs the body, lets error_report build the text and offers it to the
 * presenter; if that declines or throws, the text goes to standard error. show_fatal_dialog can
 * serve as the presenter and rests on show_owned_error, which refuses unless a QApplication
 * exists.
 */
#include "app/fatal_error.h"

#include <cxxabi.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "base/console.h"
#include "base/exit_request.h"
#include "widgets/dialogs.h"

namespace plotwell {

namespace {

std::string demangle(const char* name) {
    int status = 0;
    // __cxa_demangle allocates with malloc, hence std::free as the deleter. If it fails, the
    // mangled name is used.
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                               std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}

} // namespace

// Rethrows to recover the exception's dynamic type, so `error` must not be null.
std::string error_report(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return demangle(typeid(e).name()) + ": " + e.what() + "\n";
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        return (type ? demangle(type->name()) : std::string("unknown")) + ": unexpected error\n";
    }
}

int run_guarded(const std::function<int()>& body, const FatalPresenter& present) {
    std::string report;
    try {
        return body();
    } catch (const ExitRequest& request) {
        // Must be caught ahead of the catch-all, or a requested exit would be reported as a
        // failure.
        return request.status;
    } catch (...) {
        report = error_report(std::current_exception());
    }
    bool shown = false;
    try {
        shown = present && present(report);
    } catch (...) {
        shown = false;
    }
    if (!shown) {
        // The report ends with a line break; one more follows it.
        write_stderr_line(report);
    }
    return 1;
}

bool show_owned_error(Dialogs& dialogs, const std::string& title, const std::string& text) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return false;
    auto owner = std::make_unique<QWidget>();
    owner->hide();
    dialogs.error(owner.get(), QString::fromStdString(title), QString::fromStdString(text));
    owner.reset();
    return true;
}

bool show_fatal_dialog(Dialogs& dialogs, const std::string& report) {
    return show_owned_error(dialogs, "Critical Application Error",
                            "An unexpected error occurred:\n\n" + report);
}

} // namespace plotwell
