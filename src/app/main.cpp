// Plotwell: the Configuration Editor of one site folder.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "base/console.h"
#include "widgets/dialogs.h"
#include "app/display.h"
#include "base/exit_request.h"
#include "app/fatal_error.h"
#include "base/site_context.h"
#include "config/startup.h"
#include "editor/config_ui.h"

int main(int argc, char** argv) {
    using namespace plotwell;

    SiteContext site;
    try {
        site = site_context_for(get_base_path());
    } catch (...) {
        write_stderr_line(error_report(std::current_exception()));
        return 1;
    }

    // Without a display Qt would abort inside QApplication; the start-up
    // steps still run then, and the failure to open the window is reported
    // on standard error.
    std::unique_ptr<QApplication> app;
    if (display_available())
        app = std::make_unique<QApplication>(argc, argv);

    Dialogs& dialogs = qt_dialogs();
    const LineSink out = stdout_sink();
    const int status = run_guarded(
        [&]() -> int {
            if (auto error = ensure_config_exists(site, out)) {
                const std::string text = config_error_text(*error, site);
                if (!show_owned_error(dialogs, "Configuration Error", text))
                    throw std::runtime_error(text);
                throw ExitRequest{1};
            }
            update_locators(site, out);
            if (!app)
                throw std::runtime_error("could not connect to display");
            ConfigUI window(site, dialogs);
            window.show();
            return app->exec();
        },
        [&](const std::string& report) { return show_fatal_dialog(dialogs, report); });

    // The update check may still wait on the network; it must neither keep
    // the program alive nor run while the process tears down.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
