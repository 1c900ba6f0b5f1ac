#include "script/consolidation.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include <sys/stat.h>

#include "script/cached_reads.h"
#include "base/file_replace.h"
#include "base/fs_ops.h"
#include "script/ordered_pool.h"
#include "script/photo_copy.h"
#include "script/photo_files.h"
#include "script/site_bounds.h"

namespace plotwell {

namespace fs = std::filesystem;

namespace {

bool is_regular(const fs::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The regular files (links to files included) directly in the folder.
// Temporary files are never listed: they are no photos, and counting their
// content as known would keep that photo out of the folder for good. Those
// that a stopped run left behind are removed.
std::vector<fs::path> files_in(const fs::path& folder) {
    Result<std::vector<FolderEntry>> entries = list_folder(folder);
    if (!entries)
        throw ScriptFailure(entries.error());
    std::vector<fs::path> files;
    for (const FolderEntry& entry : *entries) {
        fs::path path = folder / entry.name;
        if (const std::optional<pid_t> writer = temporary_writer(entry.name)) {
            if (entry.kind == FolderEntry::Kind::File && !process_alive(*writer))
                ::unlink(path.c_str());
            continue;
        }
        if (is_regular(path))
            files.push_back(std::move(path));
    }
    return files;
}

struct PhotoDigest {
    bool regular = false;
    Result<std::string> digest = Error{}; // read for regular files only
};

// Digests of `paths`, computed on run.threads() threads, handed to `use` in order.
template <typename Use>
void with_digests(const std::vector<fs::path>& paths, RunContext& run, Use use) {
    OrderedPool<PhotoDigest> pool(
        paths.size(), run.threads(),
        [&paths, cache = run.options().cache]() -> OrderedPool<PhotoDigest>::ItemFunction {
            return [&paths, cache](std::size_t i) {
                PhotoDigest r;
                r.regular = is_regular(paths[i]);
                if (r.regular)
                    r.digest = cached_file_hash(paths[i], cache);
                return r;
            };
        },
        [](std::size_t, const std::exception& e) {
            return PhotoDigest{true, Error{e.what()}};
        });
    for (std::size_t i = 0; i < paths.size(); ++i)
        use(i, pool.take(i));
}

fs::path free_destination(const fs::path& folder, const std::string& name) {
    fs::path destination = folder / name;
    if (!entry_exists(destination))
        return destination;
    const std::string_view extension = name_extension(name);
    const std::string stem = name.substr(0, name.size() - extension.size());
    for (std::uint64_t c = 1;; ++c) {
        destination = folder / (stem + "_(" + std::to_string(c) + ")" + std::string(extension));
        if (!entry_exists(destination))
            return destination;
    }
}

} // namespace

std::vector<PhotoDigestRecord> consolidate_photos(const fs::path& base_dir,
                                                  std::vector<fs::path> photos, RunContext& run) {
    run.phase_started(ScriptPhase::Consolidation);
    const fs::path all_photos = base_dir / ALL_PHOTOS;
    if (leads_outside_site(base_dir, all_photos)) {
        run.line(outside_link_line(all_photos));
        return {};
    }
    make_folder(all_photos);
    run.line("\nScanning 'All Photos' for existing content...");

    std::unordered_set<std::string> known;
    with_digests(files_in(all_photos), run, [&known](std::size_t, const PhotoDigest& r) {
        if (r.digest)
            known.insert(*r.digest);
    });

    run.line("Consolidating photos into: " + all_photos.string());
    std::sort(photos.begin(), photos.end(),
              [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    run.set_total(photos.size());
    std::vector<PhotoDigestRecord> digests;
    with_digests(photos, run, [&](std::size_t i, const PhotoDigest& r) {
        const fs::path& photo = photos[i];
        run.set_folder(photo.parent_path());
        if (r.regular && r.digest)
            digests.push_back({photo, *r.digest});
        if (!r.regular) {
            run.item_done();
            return;
        }
        if (!r.digest) {
            run.line("Error copying " + photo.string() + ": " + r.digest.error());
        } else if (!known.contains(*r.digest)) {
            const std::string name = photo.filename().string();
            fs::path destination = free_destination(all_photos, name);
            const Result<void> copied =
                run.options().shadow_copies
                    ? write_whole_file(destination, "")
                    : copy_photo(photo, destination,
                                 [&] { return free_destination(all_photos, name); });
            if (!copied) {
                run.line("Error copying " + photo.string() + ": " + copied.error());
            } else {
                run.line("Copied to All Photos: " + destination.filename().string());
                known.insert(*r.digest);
            }
        }
        run.item_done();
    });
    return digests;
}

} // namespace plotwell
