#include "script/leftovers.h"

#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include "base/file_replace.h"
#include "base/fs_ops.h"

namespace plotwell {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kShadowStart = "plotwell-dry-run-";

// The process id in a dry-run shadow's name, or nothing for any other name.
std::optional<pid_t> shadow_owner(std::string_view name) {
    if (!name.starts_with(kShadowStart))
        return std::nullopt;
    name.remove_prefix(kShadowStart.size());
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || name.size() != dash + 7 ||
        name.substr(0, dash).find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return static_cast<pid_t>(std::stol(std::string(name.substr(0, dash))));
}

void remove_dead_shadows() {
    const fs::path parent = dry_run_parent();
    const Result<std::vector<FolderEntry>> entries = list_folder(parent);
    if (!entries)
        return;
    for (const FolderEntry& entry : *entries) {
        if (entry.kind != FolderEntry::Kind::Folder)
            continue;
        const std::optional<pid_t> owner = shadow_owner(entry.name);
        if (owner && !process_alive(*owner)) {
            std::error_code ignored;
            fs::remove_all(parent / entry.name, ignored); // removes links, never what they lead to
        }
    }
}

} // namespace

fs::path dry_run_parent() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? fs::path(tmp) : fs::path("/tmp");
}

std::string dry_run_shadow_pattern() {
    return std::string(kShadowStart) + std::to_string(::getpid()) + "-XXXXXX";
}

void remove_leftovers(const fs::path& base_dir) {
    remove_dead_temporaries(base_dir);
    remove_dead_shadows();
}

} // namespace plotwell
