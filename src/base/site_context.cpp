/*
 * Finds the site folder and derives the paths that depend on it. get_base_path takes the
 * executable's path, then its parent, then applies the macOS bundle rule. That rule gets the
 * platform as an argument, so it behaves alike wherever it is compiled.
 */
#include "base/site_context.h"

#include <system_error>

#if defined(__APPLE__)
#include <climits>
#include <cstdlib>
#include <mach-o/dyld.h>
#include <vector>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace plotwell {

namespace fs = std::filesystem;

namespace {

// "/a/b/" -> "/a/b", but "/" stays "/".
fs::path without_trailing_separator(fs::path p) {
    // A path ending in a separator has no filename, and its parent is the same path without the
    // separator. The root is its own parent, so without the last test "/" would loop for ever.
    while (!p.empty() && !p.has_filename() && p != p.root_path())
        p = p.parent_path();
    return p;
}

} // namespace

fs::path running_executable_path() {
#if defined(__APPLE__)
    std::uint32_t size = 0;
    // This call has no buffer to fill; it only stores the needed size for the second one.
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buf(size + 1, '\0');
    if (_NSGetExecutablePath(buf.data(), &size) != 0)
        throw std::runtime_error("cannot determine the executable's path");
    char resolved[PATH_MAX];
    if (realpath(buf.data(), resolved) == nullptr)
        return fs::path(buf.data());
    return fs::path(resolved);
#elif defined(_WIN32)
    std::wstring buf(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0)
        throw std::runtime_error("cannot determine the executable's path");
    // The returned length leaves out the terminator, so this cuts the unused nulls off before the
    // text becomes a path.
    buf.resize(n);
    return fs::canonical(fs::path(buf));
#else
    return fs::read_symlink("/proc/self/exe");
#endif
}

fs::path base_path_for(const fs::path& exe_folder, bool is_macos) {
    if (is_macos && exe_folder.native().find("Contents/MacOS") != std::string::npos) {
        // "/s/App.app/Contents/MacOS" becomes "/s/": normalising away the ".." parts leaves a
        // trailing separator, which is then removed.
        fs::path up = fs::absolute(exe_folder / ".." / ".." / "..").lexically_normal();
        return without_trailing_separator(up);
    }
    return exe_folder;
}

fs::path get_base_path() {
#if defined(__APPLE__)
    constexpr bool is_macos = true;
#else
    constexpr bool is_macos = false;
#endif
    return base_path_for(running_executable_path().parent_path(), is_macos);
}

fs::path site_folder_from_argument(std::string_view text) {
    return without_trailing_separator(fs::absolute(fs::path(text)).lexically_normal());
}

SiteContext site_context_for(const fs::path& base_dir) {
    SiteContext ctx;
    ctx.base_dir = base_dir;
    ctx.config_path = base_dir / "config.json";
    // Without the trimming, "/a/b/" would give an empty prefix instead of "b".
    ctx.site_prefix = without_trailing_separator(base_dir).filename().string();
    return ctx;
}

} // namespace plotwell
