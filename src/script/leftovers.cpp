/*
 * Names dry-run shadow folders after the process that makes them, and clears away those whose
 * process is gone. dry_run_shadow_pattern writes the process id and start ticks into the name, and
 * shadow_owner reads them back, so the two must change together. Both sides take the parent folder
 * from dry_run_parent.
 */
#include "script/leftovers.h"

#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "base/file_replace.h"
#include "base/fs_ops.h"

namespace plotwell {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kShadowStart = "plotwell-dry-run-";

// The writer in a dry-run shadow's name, "{pid}-{start ticks}-XXXXXX" (or
// "{pid}-XXXXXX" as older versions named it), or nothing for any other name.
std::optional<TemporaryWriter> shadow_owner(std::string_view name) {
    constexpr std::size_t kRandomPart = 7; // "-XXXXXX", made by mkdtemp
    // The shortest name accepted is the 17-character prefix, one digit and the 7-character random
    // part, which keeps both removals below within bounds.
    if (!name.starts_with(kShadowStart) || name.size() < kShadowStart.size() + kRandomPart + 1 ||
        name[name.size() - kRandomPart] != '-')
        return std::nullopt;
    name.remove_prefix(kShadowStart.size());
    name.remove_suffix(kRandomPart);
    // "plotwell-dry-run-4321-98765-aB3xYz" is "4321-98765" by now, giving pid 4321 and start
    // 98765. A further dash ends up in start and fails the digit check.
    const std::size_t dash = name.find('-');
    const std::string_view pid = name.substr(0, dash);
    const std::string_view start =
        dash == std::string_view::npos ? std::string_view() : name.substr(dash + 1);
    // The length limits keep stol and stoull from throwing: 9 digits fit a 32-bit pid, 19 digits
    // an unsigned 64-bit count.
    const auto digits = [](std::string_view text, std::size_t most) {
        return !text.empty() && text.size() <= most &&
               text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(pid, 9) || (dash != std::string_view::npos && !digits(start, 19)))
        return std::nullopt;
    TemporaryWriter writer{static_cast<pid_t>(std::stol(std::string(pid)))};
    if (dash != std::string_view::npos)
        writer.start_ticks = std::stoull(std::string(start));
    return writer;
}

void remove_dead_shadows() {
    const fs::path parent = dry_run_parent();
    const Result<std::vector<FolderEntry>> entries = list_folder(parent);
    if (!entries)
        return;
    for (const FolderEntry& entry : *entries) {
        if (entry.kind != FolderEntry::Kind::Folder)
            continue;
        const std::optional<TemporaryWriter> owner = shadow_owner(entry.name);
        struct stat st;
        if (owner && ::lstat((parent / entry.name).c_str(), &st) == 0 &&
            temporary_writer_gone(*owner, st.st_mtime)) {
            // A folder that cannot be removed stays, and the loop goes on with the next.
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
    const TemporaryWriter writer = this_writer();
    std::string pattern = std::string(kShadowStart) + std::to_string(writer.pid) + "-";
    // Without known start ticks the name takes the shorter form, which shadow_owner reads as well.
    if (writer.start_ticks)
        pattern += std::to_string(*writer.start_ticks) + "-";
    return pattern + "XXXXXX";
}

void remove_leftovers(const fs::path& base_dir) {
    remove_dead_temporaries(base_dir);
    remove_dead_shadows();
}

} // namespace plotwell
