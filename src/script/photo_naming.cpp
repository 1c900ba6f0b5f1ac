#include "script/photo_naming.h"

#include <cerrno>
#include <climits>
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

// Whether the file system takes `name` in `folder`: a name of at most
// NAME_MAX bytes, a whole path shorter than PATH_MAX.
bool name_fits(const fs::path& folder, const std::string& name) {
    return name.size() <= NAME_MAX && folder.native().size() + 1 + name.size() < PATH_MAX;
}

// The index of the section folder (among `roots`) that holds `folder`.
std::size_t section_of(const std::vector<fs::path>& roots, const fs::path& folder) {
    std::size_t best = roots.size();
    std::size_t best_length = 0;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const std::string& root = roots[i].native();
        const std::string& path = folder.native();
        if (path.starts_with(root) && (path.size() == root.size() || path[root.size()] == '/') &&
            (best == roots.size() || root.size() > best_length)) {
            best = i;
            best_length = root.size();
        }
    }
    return best;
}

} // namespace

std::string name_too_long_text(const std::string& section) {
    return "Name too long for the file system: shorten the folder name of section '" + section +
           "'";
}

std::vector<fs::path> normalize_photo_names(const SiteContext& site_context,
                                            const std::vector<std::string>& folder_names,
                                            RunContext& run,
                                            const std::vector<std::string>& section_names) {
    const fs::path& base_dir = site_context.base_dir;
    run.phase_started(ScriptPhase::Naming);
    run.line("\nScanning for image files under " + base_dir.string() + " to normalize names...");

    const fs::path site = clean_absolute(base_dir);
    const std::string root = root_name(site_context);
    std::vector<fs::path> roots;
    std::vector<std::string> sections; // the name of each root's section, for findings
    roots.reserve(folder_names.size());
    for (std::size_t i = 0; i < folder_names.size(); ++i) {
        roots.push_back(clean_absolute(site / folder_names[i]));
        sections.push_back(i < section_names.size() ? section_names[i] : folder_names[i]);
    }

    std::vector<fs::path> named;
    // A section folder that is a link out of the site is not walked.
    for (auto it = roots.begin(); it != roots.end();) {
        if (leads_outside_site(site, *it)) {
            run.line(LineKind::Skipped, outside_link_line(*it));
            sections.erase(sections.begin() + (it - roots.begin()));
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
    // Sections whose photos' names the file system would not take, told once.
    std::vector<bool> too_long(roots.size(), false);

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
            // A name the file system would refuse is not tried: the photo
            // keeps its name and is gathered all the same; the folder name
            // of its section is the setting to shorten.
            if (!name_fits(folder.path, planned.to)) {
                const std::size_t section = section_of(roots, folder.path);
                if (section < roots.size() && !too_long[section]) {
                    too_long[section] = true;
                    const std::string text = name_too_long_text(sections[section]);
                    run.line(LineKind::Skipped, text);
                    Finding f;
                    f.kind = FindingKind::UnreadSetting;
                    f.room = sections[section];
                    f.folder_kind = "setting";
                    f.subject = "folder_name";
                    f.reason = text;
                    run.setting_to_fix(std::move(f));
                }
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
