/*
 * Turns the editor's arguments into one EditorArguments value in a single pass. The first wrong
 * argument is remembered and not returned at once, because a later --help or --version still wins
 * over it.
 */
#include "base/editor_arguments.h"

namespace plotwell {

EditorArguments parse_editor_arguments(std::span<const char* const> args) {
    EditorArguments result;
    std::optional<std::string> error;
    bool options_done = false;
    for (const char* raw : args) {
        const std::string_view arg = raw;
        if (!options_done) {
            if (arg == "-h" || arg == "--help")
                return {EditorArguments::Action::help, std::nullopt, {}};
            if (arg == "--version")
                return {EditorArguments::Action::version, std::nullopt, {}};
            if (arg == "--review") {
                result.review = true;
                continue;
            }
            if (arg == "--") {
                options_done = true;
                continue;
            }
            // A lone "-" has size 1, so it falls through and is taken as a folder.
            if (arg.size() > 1 && arg.front() == '-') {
                if (!error)
                    error = "unknown option '" + std::string(arg) + "'";
                continue;
            }
        }
        // After an error no folder is taken in, yet the loop goes on: "a b --help" gives help,
        // while "a b -- --help" gives the error about two folders.
        if (error)
            continue;
        if (arg.empty())
            error = "the site folder is empty";
        else if (result.site_folder)
            error = "only one site folder can be opened, got '" + *result.site_folder + "' and '" +
                    std::string(arg) + "'";
        else
            result.site_folder = std::string(arg);
    }
    if (error)
        return {EditorArguments::Action::usage_error, std::nullopt, *error};
    return result;
}

} // namespace plotwell
