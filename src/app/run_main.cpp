// plotwell-run: runs the site script on one site folder without the editor,
// for batch use on servers and for benchmarks.

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include <QCoreApplication>

#include "base/console.h"
#include "script/site_script.h"

namespace {

constexpr const char* USAGE = "Usage: plotwell-run SITE_FOLDER";

constexpr const char* HELP =
    "Usage: plotwell-run SITE_FOLDER\n"
    "\n"
    "Runs the Plotwell site script on SITE_FOLDER, as \"Save & Run Script\" does\n"
    "in the editor, using the folder's config.json as it is on disk:\n"
    "  1. creates the folders of every available section, with its desk,\n"
    "     equipment and feature folders;\n"
    "  2. reads the barcodes in the photos of every desk folder and writes\n"
    "     room_manifest.csv;\n"
    "  3. gives every photo under the section folders its normalised name;\n"
    "  4. copies each distinct photo into \"All Photos\".\n"
    "Progress is printed on standard output.\n"
    "\n"
    "Exit status: 0 when the run did its work; 1 when the run fails, when\n"
    "another run holds the site folder, and when config.json is missing,\n"
    "unreadable or not JSON (after its line); 2 on wrong usage.\n"
    "\n"
    "Options:\n"
    "  -h, --help  show this text and exit\n"
    "  --          end of options (for a folder whose name begins with -)\n";

std::filesystem::path site_folder_argument(std::string_view text) {
    std::filesystem::path path = std::filesystem::absolute(std::string(text)).lexically_normal();
    if (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    return path;
}

} // namespace

int main(int argc, char** argv) {
    std::string_view folder;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!options_done && (arg == "-h" || arg == "--help")) {
            std::fputs(HELP, stdout);
            return 0;
        }
        if (!options_done && arg == "--") {
            options_done = true;
            continue;
        }
        if ((!options_done && arg.size() > 1 && arg.front() == '-') || !folder.empty() ||
            arg.empty()) {
            plotwell::write_stderr_line(USAGE);
            return 2;
        }
        folder = arg;
    }
    if (folder.empty()) {
        plotwell::write_stderr_line(USAGE);
        return 2;
    }

    // The same Qt set-up as in the editor (locale, plug-in paths).
    QCoreApplication app(argc, argv);
    try {
        if (!plotwell::run_script_logic(site_folder_argument(folder)))
            return 1;
    } catch (const std::exception& e) {
        plotwell::write_stderr_line(std::string("Failed to run script: ") + e.what());
        return 1;
    }
    return 0;
}
