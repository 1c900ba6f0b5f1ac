#pragma once
// File-system steps of the site script, with the operating system's own
// descriptions of what went wrong.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/failure.h"

namespace plotwell {

// A path that the file system cannot take at all (it holds a NUL character).
struct InvalidPath : ScriptFailure {
    using ScriptFailure::ScriptFailure;
};

// "{description}: '{path}'", e.g. "File exists: '/site/Open Office'".
std::string os_error_text(int error_number, const std::filesystem::path& path);

// Creates the folder and any missing parents; an existing folder (or a link
// to one) is no error. Throws InvalidPath or ScriptFailure.
void make_folder(const std::filesystem::path& path);

// True when there is a directory entry at the path (a dangling link counts).
bool entry_exists(const std::filesystem::path& path);

// True when the path leads to something that exists (links followed).
bool target_exists(const std::filesystem::path& path);

// True when the path leads to an existing folder (links followed).
bool is_folder(const std::filesystem::path& path);

// Renames `from` to `to`; nullopt on success, else the error description.
std::optional<std::string> rename_entry(const std::filesystem::path& from,
                                        const std::filesystem::path& to);

// Writes the whole text to the file, creating it or emptying it first.
// nullopt on success, else the error description.
std::optional<std::string> write_whole_file(const std::filesystem::path& path,
                                            std::string_view text);

} // namespace plotwell
