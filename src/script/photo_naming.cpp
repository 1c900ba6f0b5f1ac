#include "script/photo_naming.h"

#include <algorithm>
#include <cstdint>

#include "base/fs_ops.h"
#include "script/photo_files.h"
#include "script/site_walk.h"

namespace plotwell {

namespace fs = std::filesystem;

namespace {

// Absolute, normalised, without a trailing separator.
fs::path clean_absolute(const fs::path& path) {
    fs::path p = fs::absolute(path).lexically_normal();
    if (!p.has_filename() && p.has_relative_path())
        p = p.parent_path();
    return p;
}

std::string root_name(const fs::path& base_dir) {
    const std::string last = base_dir.filename().string();
    return last.empty() ? base_dir.string() : last;
}

std::string folder_base(const std::string& root, const fs::path& folder, const fs::path& site) {
    std::string base = root;
    for (const fs::path& part : folder.lexically_relative(site)) {
        base += " - ";
        base += part.string();
    }
    return base;
}

} // namespace

std::string normalized_photo_name(const std::string& base, std::int64_t n,
                                  std::string_view extension) {
    std::string name = base + " - " + std::to_string(n);
    name += extension;
    return name;
}

std::vector<fs::path> normalize_photo_names(const fs::path& base_dir,
                                            const std::vector<std::string>& folder_names,
                                            RunContext& run) {
    run.phase_started(ScriptPhase::Naming);
    run.line("\nScanning for image files under " + base_dir.string() + " to normalize names...");

    const fs::path site = clean_absolute(base_dir);
    const std::string root = root_name(base_dir);
    std::vector<fs::path> roots;
    roots.reserve(folder_names.size());
    for (const std::string& name : folder_names)
        roots.push_back(clean_absolute(site / name));

    std::vector<fs::path> named;
    get_walk_stream(roots, [&](const WalkFolder& folder) {
        std::vector<std::string> names = folder.other_names;
        std::sort(names.begin(), names.end());
        const std::string base = folder_base(root, folder.path, site);
        run.set_folder(folder.path);
        std::int64_t counter = 1;
        for (const std::string& name : names) {
            if (!is_photo_name(name))
                continue;
            const fs::path photo = folder.path / name;
            const std::string_view extension = name_extension(name);
            std::int64_t n = counter;
            fs::path candidate;
            for (;; ++n) {
                candidate = folder.path / normalized_photo_name(base, n, extension);
                if (candidate.native() == photo.native() || !entry_exists(candidate))
                    break;
            }
            counter = n + 1;
            if (candidate.native() == photo.native()) {
                named.push_back(photo);
            } else if (const auto error = rename_entry(photo, candidate)) {
                run.line("Error renaming " + photo.string() + ": " + *error);
            } else {
                run.line("Renamed: " + photo.string() + " -> " + candidate.string());
                named.push_back(candidate);
            }
            run.item_done();
        }
    });
    return named;
}

} // namespace plotwell
