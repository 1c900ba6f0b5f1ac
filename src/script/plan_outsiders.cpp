/*
 * Finds photos in folders under the sections that the plan does not name, and turns them into
 * records for the site check. The first pass gathers the usable section folders and the planned
 * folders in them, walks the section folders and keeps the unplanned ones that hold photos. The
 * second pass takes those records, lists each folder anew and joins every photo to its digest by
 * path and to its scan by file status. Planned and walked folders are matched as path text, so the
 * plan's paths are cleaned first.
 */
#include "script/plan_outsiders.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/fs_ops.h"
#include "config/readings.h"
#include "script/photo_files.h"
#include "script/site_bounds.h"
#include "script/site_walk.h"

namespace plotwell {

namespace fs = std::filesystem;

namespace {

// Absolute, normalised, without a trailing separator, as the walk wants it.
fs::path clean(const fs::path& path) {
    fs::path p = fs::absolute(path).lexically_normal();
    // "/site/Hall/" has no file name after normalising and becomes "/site/Hall"; "/" has no
    // relative part and stays as it is.
    if (!p.has_filename() && p.has_relative_path())
        p = p.parent_path();
    return p;
}

// The section pointer refers to the caller's plan, which must outlive the roots.
struct Root {
    fs::path path;
    const SectionPlan* section;
};

// The deepest section folder holding `folder`: a section folder inside
// another's belongs to its own section.
const Root* owning_root(const std::vector<Root>& roots, const fs::path& folder) {
    const Root* best = nullptr;
    for (const Root& root : roots) {
        const fs::path relative = folder.lexically_relative(root.path);
        // The section folder itself gives "." and counts as held. Going by path parts keeps
        // "/s/Hall 2" out of "/s/Hall": the relative path is "../Hall 2", which begins with "..".
        if (relative.empty() || *relative.begin() == "..")
            continue;
        // Both roots hold the folder, so the longer path is the deeper one: for "/s/A/B/x",
        // "/s/A/B" wins over "/s/A".
        if (best == nullptr || root.path.native().size() > best->path.native().size())
            best = &root;
    }
    return best;
}

std::vector<std::string> photo_names(const fs::path& folder) {
    std::vector<std::string> names;
    // A folder that cannot be listed gives no names, and so no record of the check.
    if (Result<std::vector<FolderEntry>> entries = list_folder(folder))
        for (FolderEntry& entry : *entries)
            if (is_photo_name(entry.name))
                names.push_back(std::move(entry.name));
    // Sorting makes the order of the photos independent of the order in which the directory lists
    // them.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::vector<DeskRecord> find_outside_plan_folders(const fs::path& base_dir,
                                                  const FolderPlan& plan) {
    const fs::path site = clean(base_dir);
    std::vector<Root> roots;
    std::unordered_set<std::string> planned;
    for (const SectionPlan& section : plan.sections) {
        // The test for an empty list must stay ahead of the front() call below.
        if (section.refusal != SectionPlan::Refusal::None || section.folders.empty())
            continue;
        const fs::path root = clean(section.folders.front().path);
        if (leads_outside_site(site, root))
            continue;
        roots.push_back({root, &section});
        // Starts at 1 because entry 0 is the section folder: left out of `planned`, it is reported
        // when photos lie loose in it.
        for (std::size_t i = 1; i < section.folders.size(); ++i)
            planned.insert(clean(section.folders[i].path).native());
    }
    std::vector<fs::path> root_paths;
    for (const Root& root : roots)
        root_paths.push_back(root.path);

    std::vector<DeskRecord> outside;
    get_walk_stream(root_paths, [&](const WalkFolder& folder) {
        if (planned.count(folder.path.native()) > 0)
            return;
        // Only names directly in this folder count; photos deeper down are judged when the walk
        // reaches their own folder.
        if (std::none_of(folder.other_names.begin(), folder.other_names.end(),
                         [](const std::string& name) { return is_photo_name(name); }))
            return;
        const Root* root = owning_root(roots, folder.path);
        if (root == nullptr)
            return;
        DeskRecord record;
        record.folder = root->section->folder_name;
        const fs::path below = folder.path.lexically_relative(root->path);
        record.desk = below == "." ? std::string() : below.generic_string();
        record.path = folder.path;
        record.type = kOutsidePlanKind;
        record.section = root->section->key;
        outside.push_back(std::move(record));
    });
    return outside;
}

std::vector<CheckFolder>
gather_outside_plan_folders(const fs::path& base_dir, const std::vector<DeskRecord>& folders,
                            const ScanRecorder& scans,
                            const std::vector<PhotoDigestRecord>& digests) {
    std::unordered_map<std::string, std::string> digest_of;
    digest_of.reserve(digests.size());
    // When a path occurs twice, emplace keeps the first digest.
    for (const PhotoDigestRecord& d : digests)
        digest_of.emplace(d.photo.lexically_normal().native(), d.digest);
    const fs::path site = clean(base_dir);

    std::vector<CheckFolder> result;
    for (const DeskRecord& record : folders) {
        CheckFolder folder;
        folder.room = display_name(record.section);
        folder.room_folder = record.folder;
        folder.folder = record.path.lexically_relative(site).generic_string();
        folder.kind = kOutsidePlanKind;
        for (std::string& name : photo_names(record.path)) {
            CheckPhoto photo;
            photo.name = std::move(name);
            // Built from photo.name, since `name` has just been moved from.
            const fs::path path = record.path / photo.name;
            if (const auto it = digest_of.find(path.lexically_normal().native());
                it != digest_of.end())
                photo.digest = it->second;
            // The scan was made beneath the site folder; the entry itself
            // (never a link's target) finds it again.
            struct stat entry;
            if (::lstat(path.c_str(), &entry) == 0 && S_ISREG(entry.st_mode))
                if (const PhotoScan* scan = scans.find(entry))
                    add_photo_scan(folder, photo, *scan);
            // A photo with neither digest nor scan is still added, so the check knows that it is
            // there.
            folder.photos.push_back(std::move(photo));
        }
        // The folder is listed again here, so its photos may have gone since the walk; a folder
        // without any is dropped.
        if (!folder.photos.empty())
            result.push_back(std::move(folder));
    }
    return result;
}

} // namespace plotwell
