/*
 * Settles where the editor's site comes from at start-up. invoked_program_path turns argv[0] into
 * the path the program was started by, which belongs in LaunchFacts::program_path. plan_site then
 * takes the first rule that fits and leaves asking the user to its caller.
 */
#include "base/site_launch.h"

#include <array>
#include <system_error>

#include <unistd.h>

#include "base/fs_ops.h"
#include "base/site_context.h"

namespace plotwell {

namespace fs = std::filesystem;

namespace {

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // Links are followed on both sides; a path that does not exist counts as different instead of
    // throwing.
    return fs::equivalent(a, b, ec) && !ec;
}

bool is_executable_file(const fs::path& path) {
    std::error_code ec;
    // Folders can pass the X_OK test as well, so the file type has to be checked too.
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

fs::path absolute_against(const fs::path& path, const fs::path& cwd) {
    // ".." is folded by text alone: "../p" against "/home/u" is "/home/p". Links stay unresolved.
    return (path.is_absolute() ? path : cwd / path).lexically_normal();
}

// The first executable `name` on the PATH list, or an empty path.
fs::path path_lookup(std::string_view name, std::string_view path_list, const fs::path& cwd) {
    std::size_t start = 0;
    // The "<=" lets an empty last entry take part: "/bin:" tries "/bin", then "" at position 5,
    // which stands for `cwd`. An empty list likewise tries `cwd` once.
    while (start <= path_list.size()) {
        std::size_t end = path_list.find(':', start);
        if (end == std::string_view::npos)
            end = path_list.size();
        const fs::path folder(path_list.substr(start, end - start));
        const fs::path candidate = absolute_against(folder / fs::path(name), cwd);
        if (is_executable_file(candidate))
            return candidate;
        start = end + 1;
    }
    return {};
}

} // namespace

fs::path invoked_program_path(std::string_view argv0, std::string_view path_list,
                              const fs::path& cwd, const fs::path& real_exe) {
    if (argv0.empty())
        return real_exe;
    const fs::path invoked = argv0.find('/') != std::string_view::npos
                                 ? absolute_against(fs::path(argv0), cwd)
                                 : path_lookup(argv0, path_list, cwd);
    if (!invoked.empty() && same_file(invoked, real_exe))
        return invoked;
    return real_exe;
}

bool is_install_folder(const fs::path& folder, const fs::path& install_bin) {
    const std::array<fs::path, 3> program_folders = {install_bin, "/usr/bin", "/usr/local/bin"};
    for (const fs::path& p : program_folders) {
        // An empty install_bin is skipped. The comparison by text also matches folders that do not
        // exist, where same_file gives false.
        if (!p.empty() &&
            (folder.lexically_normal() == p.lexically_normal() || same_file(folder, p)))
            return true;
    }
    return false;
}

bool folder_can_hold_site(const fs::path& folder) {
    return entry_exists(folder / "config.json") ||
           (is_folder(folder) && ::access(folder.c_str(), W_OK) == 0);
}

fs::path build_install_bin_folder() {
    return PLOTWELL_INSTALL_BINDIR;
}

SitePlan plan_site(const LaunchFacts& facts) {
    if (facts.site_argument)
        return {SiteSource::argument, *facts.site_argument};
    const fs::path program_folder = facts.program_path.parent_path();
    // This must come before the writability test: a user who may write to /usr/local/bin would
    // otherwise get a site there.
    if (is_install_folder(program_folder, facts.install_bin))
        return {SiteSource::user_choice, {}};
    const fs::path site = base_path_for(program_folder, facts.is_macos);
    if (!facts.can_hold_site(site))
        return {SiteSource::user_choice, {}};
    return {SiteSource::program_folder, site};
}

} // namespace plotwell
