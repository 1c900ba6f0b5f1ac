#pragma once
// The editor's command line:
// plotwell [-h|--help] [--version] [--review] [--] [SITE_FOLDER]

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace plotwell {

struct EditorArguments {
    enum class Action { open, help, version, usage_error };
    Action action = Action::open;
    std::optional<std::string> site_folder; // for open, when one is named
    std::string error;                      // for usage_error
    bool review = false;                    // for open: the review view alone, no editor
};

// Reads the arguments after the program name. "-h"/"--help" and "--version"
// win over everything before "--" (the first of them seen); "--" ends the
// options, so a folder may begin with '-'; a lone "-" is a folder name.
// "--review" (before "--") opens the review view of the site alone. Any
// other option, a second folder or an empty one is wrong usage.
EditorArguments parse_editor_arguments(std::span<const char* const> args);

} // namespace plotwell
