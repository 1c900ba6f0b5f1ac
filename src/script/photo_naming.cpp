#include "script/photo_naming.h"

#include <cerrno>
#include <cstdint>
#include <unordered_set>

#include "base/fs_ops.h"
#include "script/cached_reads.h"
#include "script/naming_plan.h"
#include "script/photo_files.h"
#include "script/photo_open.h"

#include "script/site_bounds.h"
#include "script/site_walk.h"
#include <sys/stat.h>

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

// The site prefix; for a site folder without a last component (the file
// system's root), the folder's whole path.
std::string root_name(const SiteContext& site) {
    return site.site_prefix.empty() ? site.base_dir.string() : site.site_prefix;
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

std::vector<fs::path> normalize_photo_names(const SiteContext& site_context,
                                            const std::vector<std::string>& folder_names,
                                            RunContext& run) {
    const fs::path& base_dir = site_context.base_dir;
    run.phase_started(ScriptPhase::Naming);
    run.line("\nScanning for image files under " + base_dir.string() + " to normalize names...");

    const fs::path site = clean_absolute(base_dir);
    const std::string root = root_name(site_context);
    std::vector<fs::path> roots;
    roots.reserve(folder_names.size());
    for (const std::string& name : folder_names)
        roots.push_back(clean_absolute(site / name));

    std::vector<fs::path> named;
    // A section folder that is a link out of the site is not walked.
    for (auto it = roots.begin(); it != roots.end();) {
        if (leads_outside_site(site, *it)) {
            run.line(LineKind::Skipped, outside_link_line(*it));
            it = roots.erase(it);
        } else {
            ++it;
        }
    }
    // The whole walk comes first, so that the number of photos to name is
    // known before the first rename.
    std::vector<WalkFolder> folders;
    std::vector<std::vector<std::string>> photos_by_folder;
    std::size_t total = 0;
    get_walk_stream(
        roots,
        [&](const WalkFolder& folder) {
            std::vector<std::string>& photos = photos_by_folder.emplace_back();
            for (std::size_t i = 0; i < folder.other_names.size(); ++i) {
                if (!is_photo_name(folder.other_names[i]))
                    continue;
                photos.push_back(folder.other_names[i]);
                if (S_ISREG(folder.other_status[i].st_mode))
                    run.ledger().first_seen(folder.other_status[i]);
            }
            total += photos.size();
            folders.push_back(folder);
        },
        run.site());
    run.set_total(total);

    for (std::size_t f = 0; f < folders.size(); ++f) {
        const WalkFolder& folder = folders[f];
        const std::vector<std::string>& photos = photos_by_folder[f];
        const std::string base = folder_base(root, folder.path, site);
        run.set_folder(folder.path);
        const std::unordered_set<std::string> sub_folders(folder.folder_names.begin(),
                                                          folder.folder_names.end());
        // Opened again now: the folder may have been swapped for a link
        // since the walk, and a link is not followed.
        const Result<SiteDir> dir = open_run_folder(run, folder.path);
        for (const PlannedName& planned : plan_folder_names(base, photos, sub_folders)) {
            const fs::path photo = folder.path / planned.from;
            if (!dir) {
                run.item_failed("Error renaming " + photo.string() + ": " + dir.error(),
                                photo.string(), dir.error());
                run.item_done();
                continue;
            }
            if (const auto st = dir->entry_status(planned.from);
                st && S_ISREG(st->st_mode) && run.ledger().changed_since_seen(*st)) {
                run.item_deferred(changed_photo_line(photo), photo.string());
                run.item_done();
                continue;
            }
            if (planned.to == planned.from) {
                named.push_back(photo);
                run.item_done();
                continue;
            }
            // Only a change made by someone else meanwhile can take the
            // planned name; the photo then takes the next free number.
            fs::path candidate = folder.path / planned.to;
            int error = 0;
            const std::optional<FileStamp> stamp =
                run.options().cache ? file_stamp(photo) : std::nullopt;
            const std::string_view extension = name_extension(planned.from);
            for (std::int64_t n = planned.number;
                 (error = dir->rename_no_replace(planned.from, candidate.filename().string())) ==
                 EEXIST;)
                candidate = folder.path / normalized_photo_name(base, ++n, extension);
            if (error != 0) {
                run.item_failed("Error renaming " + photo.string() + ": " +
                                    os_error_text(error, photo),
                                photo.string(), os_error_text(error, photo));
            } else {
                record_own_rename(run.options().cache, stamp, candidate);
                run.line("Renamed: " + photo.string() + " -> " + candidate.string());
                named.push_back(candidate);
            }
            run.item_done();
        }
    }
    return named;
}

} // namespace plotwell
