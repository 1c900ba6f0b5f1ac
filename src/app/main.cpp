// Plotwell: the Configuration Editor of one site folder.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>

#include "app/display.h"
#include "app/fatal_error.h"
#include "app/site_start.h"
#include "barcodes/reader_pool.h"
#include "base/console.h"
#include "base/editor_arguments.h"
#include "base/exit_request.h"
#include "base/fs_ops.h"
#include "base/recent_sites.h"
#include "base/site_context.h"
#include "base/site_launch.h"
#include "base/version.h"
#include "config/startup.h"
#include "editor/config_ui.h"
#include "editor/review_window.h"
#include "script/check_only.h"
#include "script/photo_cache.h"
#include "update/update_settings.h"
#include "widgets/dialogs.h"
#include "widgets/site_chooser.h"

namespace {

constexpr const char* kUsage = "Usage: plotwell [SITE_FOLDER]";

// Printed unchanged by --help. The exit statuses it promises are the ones main returns, so a
// change to either has to be made in both.
constexpr const char* kHelp =
    "Usage: plotwell [SITE_FOLDER]\n"
    "\n"
    "Opens the Plotwell Configuration Editor on a site folder: its config.json\n"
    "with the site's rooms, desks, pods and equipment, and \"Save & Run Script\",\n"
    "which builds the site's folder tree, reads the barcodes in its desk photos\n"
    "into room_manifest.csv and gathers its photos in \"All Photos\".\n"
    "\n"
    "The site folder is SITE_FOLDER when it is given. Otherwise it is the folder\n"
    "that holds the program as it was started: a copy of plotwell, or a link to\n"
    "it, placed in a site folder serves that folder. Started from where it is\n"
    "installed (as the desktop menu does), or from a folder that cannot hold a\n"
    "site, plotwell asks for the site folder with a folder dialog, which offers\n"
    "the last sites chosen there.\n"
    "\n"
    "At every start a missing config.json is written with twelve default rooms,\n"
    "and the first part of every locator is set to the site folder's name.\n"
    "Progress and problems are printed on standard output.\n"
    "\n"
    "Exit status: 0 when the window is closed or the folder dialog cancelled,\n"
    "1 after an error, 2 on wrong usage.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this text and exit\n"
    "      --version  show the version and exit\n"
    "      --review   open the site's review view alone, titled \"Review Desks -\n"
    "                 {site name}\": its desk and equipment folders, the codes typed\n"
    "                 or scanned by hand, saved to site_review.json at once\n"
    "  --             end of options (for a folder whose name begins with -)\n"
    "\n"
    "Files:\n"
    "  SITE_FOLDER/config.json              the site's configuration\n"
    "  $XDG_CONFIG_HOME/plotwell/recent-sites\n"
    "                                       the sites last chosen in the folder\n"
    "                                       dialog (default ~/.config/plotwell)\n"
    "  $XDG_CONFIG_HOME/plotwell/no-update-check\n"
    "                                       while this file (any content) exists,\n"
    "                                       the editor does not look for updates\n"
    "                                       at its start\n"
    "  $XDG_CACHE_HOME/plotwell/photos.sqlite\n"
    "                                       what each photo gave in earlier runs,\n"
    "                                       shared with plotwell-run (default\n"
    "                                       ~/.cache/plotwell)\n";

// Uses the overload that reports through an error code: if the current folder has been deleted,
// for example, the result is an empty path and not an exception.
std::filesystem::path current_folder() {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path() : cwd;
}

// Where this start's site comes from, or nullopt after reporting a site
// folder argument that is no folder.
std::optional<plotwell::SitePlan> plan_this_start(const char* argv0,
                                                  const std::optional<std::string>& argument) {
    using namespace plotwell;
    // Everything that plan_site decides on is collected here first: the argument, the program's
    // path, the install folder and the platform.
    LaunchFacts facts;
    if (argument) {
        const std::filesystem::path folder = site_folder_from_argument(*argument);
        // The argument is checked before any other fact is gathered. The nullopt returned here
        // means that the message is already out, and main then only returns 1.
        if (!is_folder(folder)) {
            write_stderr_line("plotwell: not a folder: '" + folder.string() + "'");
            return std::nullopt;
        }
        facts.site_argument = folder;
    }
    // PATH may be unset and argv[0] may be null, so both get a replacement before they are passed
    // on as text.
    const char* path_list = std::getenv("PATH");
    facts.program_path = invoked_program_path(argv0 != nullptr ? argv0 : "",
                                              path_list != nullptr ? path_list : "/usr/bin:/bin",
                                              current_folder(), running_executable_path());
    facts.install_bin = build_install_bin_folder();
#if defined(__APPLE__)
    facts.is_macos = true;
#endif
    return plan_site(facts);
}

} // namespace

int main(int argc, char** argv) {
    using namespace plotwell;

    const EditorArguments arguments =
        parse_editor_arguments(std::span<const char* const>(argv + 1, argv + argc));
    // Help, version and usage errors return from here, before the reader launcher is started and
    // before Qt is touched, so they also work without a display.
    switch (arguments.action) {
    case EditorArguments::Action::help:
        std::fputs(kHelp, stdout);
        return 0;
    case EditorArguments::Action::version:
        std::printf("plotwell %s\n", kAppVersion);
        return 0;
    case EditorArguments::Action::usage_error:
        write_stderr_line("plotwell: " + arguments.error);
        write_stderr_line(kUsage);
        write_stderr_line("Try 'plotwell --help' for more information.");
        return 2;
    case EditorArguments::Action::open:
        break;
    }

    // Photo readers are forked from a process made now, while this one has
    // no other thread.
    start_reader_launcher();

    // The plan is made outside run_guarded, before there is an application that could show a
    // dialog. Its failures therefore go straight to standard error, in the same form that
    // error_report gives later ones.
    std::optional<SitePlan> plan;
    try {
        plan = plan_this_start(argc > 0 ? argv[0] : nullptr, arguments.site_folder);
    } catch (...) {
        write_stderr_line(error_report(std::current_exception()));
        return 1;
    }
    if (!plan)
        return 1;

    // Without a display Qt would abort inside QApplication; the start-up
    // steps still run then, and the failure to open the window is reported
    // on standard error. Qt sees only the program name: the command line is
    // the editor's own.
    int qt_argc = 1;
    // Stays null when there is no display, and the code below tests it for that. QApplication
    // keeps a reference to qt_argc, so that variable must live as long as the application does.
    std::unique_ptr<QApplication> app;
    if (display_available())
        app = std::make_unique<QApplication>(qt_argc, argv);

    Dialogs& dialogs = qt_dialogs();
    const LineSink out = stdout_sink();
    // Whatever the body throws comes back as a status. Without an application show_fatal_dialog
    // returns false, so the same report then ends up on standard error.
    const int status = run_guarded(
        [&]() -> int {
            // Only a site that has to be asked for needs the display this early. With a folder
            // already known, the configuration steps below still run without one.
            if (plan->source == SiteSource::user_choice && !app)
                throw std::runtime_error("no site folder given and no display to ask for one; "
                                         "start it as 'plotwell SITE_FOLDER'");
            QtSiteChooser chooser;
            const std::filesystem::path config_folder =
                user_config_folder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
            const std::filesystem::path recent_file = recent_sites_file(config_folder);
            const std::optional<SiteContext> site =
                resolve_site(*plan, chooser, recent_file, &write_stderr_line);
            // No site means that the folder dialog was cancelled, which is a normal end and not an
            // error.
            if (!site)
                return 0;

            // The configuration must exist before update_locators works on it.
            if (const Result<void> ready = ensure_config_exists(*site, out); !ready) {
                const std::string text = config_error_text(ready.error(), *site);
                // Once the dialog has been shown, ExitRequest gives status 1 without a second
                // report. If it could not be shown, the same text is thrown as an ordinary error,
                // so that run_guarded brings it to standard error.
                if (!show_owned_error(dialogs, "Configuration Error", text))
                    throw std::runtime_error(text);
                throw ExitRequest{1};
            }
            update_locators(*site, out);
            // Comes after the configuration steps on purpose: a start without a display still
            // writes a missing config.json and updates the locators before it fails.
            if (!app)
                throw std::runtime_error("could not connect to display");
            EditorOptions options;
            // An empty config_folder is ruled out first, because joining it with "plotwell" would
            // give a path relative to the current folder.
            if (!config_folder.empty() && update_check_turned_off(config_folder / "plotwell"))
                options.update_delay_ms = -1; // never
            // One photo cache for every run of this window; a cache that
            // cannot be used gives one warning line, and runs go on without it.
            std::optional<PhotoCache> cache;
            // Declared ahead of both windows, so it is destroyed after them; options.cache points
            // into it. An unusable cache is not handed over, and the windows open without it.
            if (const std::filesystem::path folder = PhotoCache::default_folder();
                !folder.empty()) {
                cache.emplace(folder, &write_stderr_line);
                if (cache->usable())
                    options.cache = &*cache;
            }
            if (arguments.review) {
                // The review view alone: owned here, so that its check-only
                // run has ended before the cache goes.
                auto review = std::make_unique<ReviewWindow>(
                    *site, options.cache, [](const SiteContext& s, const ScriptOptions& o) {
                        return run_check_only(s, o);
                    });
                // The unique_ptr owns the window. If Qt also deleted it on close, it would be
                // destroyed twice.
                review->setAttribute(Qt::WA_DeleteOnClose, false);
                review->show();
                review->check_again();
                // Returns when the event loop ends. Only then is the review window destroyed, and
                // after it the cache.
                return app->exec();
            }
            // Moving the options is harmless to the cache pointer in them, since it refers to the
            // local cache above and not to anything inside the options.
            ConfigUI window(*site, dialogs, std::move(options));
            window.show();
            return app->exec();
        },
        [&](const std::string& report) { return show_fatal_dialog(dialogs, report); });

    // The update check may still wait on the network; it must neither keep
    // the program alive nor run while the process tears down.
    std::fflush(stdout);
    // _Exit does not flush the C streams, so output still in their buffers would be lost without
    // these two calls.
    std::fflush(stderr);
    // Has to be called by hand, as _Exit runs no destructors or exit handlers that could do it.
    stop_reader_launcher();
    // Ends the process at once with the status from run_guarded. The QApplication is not destroyed
    // either, so nothing may rely on its clean-up.
    std::_Exit(status);
}
