/*
 * Keeps one copy of each distinct photo content in a single folder, deciding by digest and not by
 * name. The digests already in that folder form a set of known content; worker threads then hash
 * the site's photos, while the calling thread takes the results in path order, copies what is
 * unknown and extends the set. A photo is opened twice, once to hash and once to copy, and its
 * file state is compared between the two so that the copied bytes match the recorded digest. A
 * second entry point runs the same hashing but only reports.
 */
#include "script/consolidation.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <unordered_set>

#include <sys/stat.h>

#include "base/file_replace.h"
#include "base/fs_ops.h"
#include "script/cached_reads.h"
#include "script/ordered_pool.h"
#include "script/photo_copy.h"
#include "script/photo_files.h"
#include "script/photo_open.h"
#include "script/site_bounds.h"

namespace plotwell {

namespace fs = std::filesystem;

namespace {

// stat follows links, so a link to a regular file counts, while a dangling link or any stat error
// gives false.
bool is_regular(const fs::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The regular files (links to files included) directly in the folder.
// Temporary files are never listed: they are no photos, and counting their
// content as known would keep that photo out of the folder for good. Those
// that a stopped run left behind are removed when `remove_dead` is set.
std::vector<fs::path> files_in(const fs::path& folder, bool remove_dead = true) {
    Result<std::vector<FolderEntry>> entries = list_folder(folder);
    if (!entries)
        throw ScriptFailure(entries.error());
    std::vector<fs::path> files;
    for (const FolderEntry& entry : *entries) {
        fs::path path = folder / entry.name;
        if (temporary_writer(entry.name)) {
            // Three conditions guard the removal: the caller allows it, the entry is itself a file
            // and not a link, and its writer is gone. A temporary file still being written
            // therefore survives, but it is left out of the list either way.
            if (remove_dead && entry.kind == FolderEntry::Kind::File &&
                left_by_gone_writer(folder, entry.name))
                ::unlink(path.c_str());
            continue;
        }
        if (is_regular(path))
            files.push_back(std::move(path));
    }
    return files;
}

// The digest starts as an error, so callers that test only the digest also pass over files that
// are not regular.
struct PhotoDigest {
    bool regular = false;
    Result<std::string> digest = Error{}; // read for regular files only
};

// Digests of `paths`, computed on run.threads() threads, handed to `use` in order.
template <typename Use>
void with_digests(const std::vector<fs::path>& paths, RunContext& run, Use use) {
    // The workers hold `paths` by reference. Callers may pass a temporary vector, because it lives
    // until the call ends and the pool is destroyed before that.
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
            // An exception while hashing becomes this one file's error, and the other files are
            // still handed on.
            return PhotoDigest{true, Error{e.what()}};
        });
    // `use` runs on the calling thread, so it can fill a set without locking.
    for (std::size_t i = 0; i < paths.size(); ++i)
        use(i, pool.take(i));
}

// What hashing one photo of the site gave.
struct SitePhotoDigest {
    // Failed is the default, so a result that only receives an error text, as after an exception
    // or an unopened folder, is reported as a failure.
    enum class State { NotRegular, OutsideLink, Changed, Failed, Hashed } state = State::Failed;
    Result<std::string> digest = Error{};
    FileState seen; // Hashed: the file as it was hashed
};

// Opens the photo beneath the site folder and hashes it. A photo that
// changed since the run first saw it, or while it was hashed, is Changed.
SitePhotoDigest hash_site_photo(const RunContext& run, const fs::path& photo) {
    SitePhotoDigest r;
    const Result<SiteDir> folder = open_run_folder(run, photo.parent_path());
    if (!folder) {
        r.digest = Error{folder.error()};
        return r;
    }
    OpenedPhoto opened = open_photo(run, *folder, photo.filename().string());
    if (opened.state == OpenedPhoto::State::OutsideLink) {
        // A dangling link is a photo that is gone, passed over as before.
        r.state = target_exists(photo) ? SitePhotoDigest::State::OutsideLink
                                       : SitePhotoDigest::State::NotRegular;
        return r;
    }
    if (opened.state == OpenedPhoto::State::Failed) {
        // Gone, or not a regular file (a folder, a FIFO): no photo to copy,
        // as before.
        const std::optional<struct stat> entry = folder->entry_status(photo.filename().string());
        // A link that fails to open for a reason other than ENOENT stays Failed, because its own
        // mode says nothing about its target. A FIFO, by contrast, is NotRegular, and so is a name
        // that has vanished since it was listed.
        const bool other_kind = !entry || opened.error_number == ENOENT ||
                                (!S_ISREG(entry->st_mode) && !S_ISLNK(entry->st_mode));
        r.state = other_kind ? SitePhotoDigest::State::NotRegular : SitePhotoDigest::State::Failed;
        r.digest = Error{path_error_text(opened.error, photo)};
        return r;
    }
    // Tested before hashing, so a photo already known to have changed is not read at all.
    if (run.ledger().changed_since_seen(opened.status)) {
        r.state = SitePhotoDigest::State::Changed;
        return r;
    }
    // Hashes through the open descriptor, so the digest belongs to the file whose status was just
    // compared, even if another file takes over the name meanwhile.
    r.digest = cached_open_file_hash(opened.fd.get(), photo, run.options().cache);
    struct stat after;
    if (r.digest && ::fstat(opened.fd.get(), &after) == 0 &&
        !FileState::of(after).same_content_as(FileState::of(opened.status))) {
        r.state = SitePhotoDigest::State::Changed;
        return r;
    }
    r.state = r.digest ? SitePhotoDigest::State::Hashed : SitePhotoDigest::State::Failed;
    // The status from the time of opening, not a later one, is what the copy step has to match.
    r.seen = FileState::of(opened.status);
    return r;
}

// Copies the photo, opened again beneath the site folder, when it is still
// the file that was hashed; false (and no copy) when it changed.
Result<bool> copy_site_photo(const RunContext& run, const fs::path& photo, const FileState& seen,
                             fs::path& destination,
                             const std::function<fs::path()>& next_destination) {
    const Result<SiteDir> folder = open_run_folder(run, photo.parent_path());
    if (!folder)
        return Error{folder.error()};
    OpenedPhoto opened = open_photo(run, *folder, photo.filename().string());
    // Any state but Opened is an error here, including a photo that has become a link out of the
    // site since it was hashed.
    if (opened.state != OpenedPhoto::State::Opened)
        return Error{path_error_text(opened.error, photo)};
    // The pool may hash photos well before their turn to be copied, so the file can have been
    // replaced or edited in between.
    if (!FileState::of(opened.status).same_content_as(seen))
        return false;
    const int fd = opened.fd.get();
    // The callback lets the copy ask whether the source is still the hashed file. A failing fstat
    // counts as changed.
    return copy_open_photo(fd, photo, destination, next_destination, [fd, &seen] {
        struct stat now;
        return ::fstat(fd, &now) == 0 && FileState::of(now).same_content_as(seen);
    });
}

// Finds a name not yet taken: with the extension ".jpg", "a.jpg" becomes "a_(1).jpg" and then
// "a_(2).jpg". It only looks and reserves nothing, so the copy is also given a way to ask for
// another name.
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
    const fs::path all_photos = base_dir / kAllPhotos;
    // Must come before the folder is made, so that nothing is created or listed through a link
    // that leaves the site. The empty result means no photo has a digest.
    if (leads_outside_site(base_dir, all_photos)) {
        run.line(LineKind::Skipped, outside_link_line(all_photos));
        return {};
    }
    make_folder(all_photos);
    run.line("\nScanning 'All Photos' for existing content...");

    std::unordered_set<std::string> known;
    // A file here that cannot be hashed is left out without a line, so its content counts as not
    // yet held.
    with_digests(files_in(all_photos), run, [&known](std::size_t, const PhotoDigest& r) {
        if (r.digest)
            known.insert(*r.digest);
    });

    run.line("Consolidating photos into: " + all_photos.string());
    // Sorted before the pool starts, since workers address photos by index. The order also decides
    // which of several equal photos is copied and gives the copy its name; "Desk 10" comes before
    // "Desk 2".
    std::sort(photos.begin(), photos.end(),
              [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    run.set_total(photos.size());
    std::vector<PhotoDigestRecord> digests;
    // Workers see the context through a const reference. Lines, counters and the set of known
    // digests are changed on this thread alone.
    const RunContext& reading = run;
    OrderedPool<SitePhotoDigest> pool(
        photos.size(), run.threads(),
        [&photos, &reading]() -> OrderedPool<SitePhotoDigest>::ItemFunction {
            return
                [&photos, &reading](std::size_t i) { return hash_site_photo(reading, photos[i]); };
        },
        [](std::size_t, const std::exception& e) {
            SitePhotoDigest r;
            r.digest = Error{e.what()};
            return r;
        });
    for (std::size_t i = 0; i < photos.size(); ++i) {
        // Results are taken by index, so lines and copies follow the sorted order whichever thread
        // finishes first. A NotRegular result matches no branch below and only counts as done.
        const SitePhotoDigest r = pool.take(i);
        const fs::path& photo = photos[i];
        run.set_folder(photo.parent_path());
        using State = SitePhotoDigest::State;
        if (r.state == State::OutsideLink) {
            run.line(LineKind::Skipped, outside_file_link_line(photo));
        } else if (r.state == State::Changed) {
            run.item_deferred(changed_photo_line(photo), photo.string());
        } else if (r.state == State::Failed) {
            run.item_failed("Error copying " + photo.string() + ": " + r.digest.error(),
                            photo.string(), r.digest.error());
        } else if (r.state == State::Hashed) {
            // Recorded before the copy is tried, so a photo whose copy fails still has its digest
            // returned.
            digests.push_back({photo, *r.digest});
            if (!known.contains(*r.digest)) {
                const std::string name = photo.filename().string();
                fs::path destination = free_destination(all_photos, name);
                const auto next = [&] { return free_destination(all_photos, name); };
                Result<bool> copied = true;
                // A dry run writes an empty file under the chosen name. That occupies the name, so
                // a second "IMG.jpg" with other content is still shown as "IMG_(1).jpg".
                if (run.options().shadow_copies) {
                    if (const Result<void> written = write_whole_file(destination, ""); !written)
                        copied = Error{written.error()};
                } else {
                    copied = copy_site_photo(run, photo, r.seen, destination, next);
                }
                // The outer result tells whether the copy failed, the inner bool whether the photo
                // was still the hashed one. Both have to hold before the content counts as copied.
                if (!copied) {
                    run.item_failed("Error copying " + photo.string() + ": " + copied.error(),
                                    photo.string(), copied.error());
                } else if (!*copied) {
                    run.item_deferred(changed_photo_line(photo), photo.string());
                } else {
                    // `destination` is passed to the copy by reference and may have been moved to
                    // another free name, so it is read only now.
                    run.line("Copied to All Photos: " + destination.filename().string());
                    // Added only after success, so when one copy fails, a later photo with the
                    // same content is still tried.
                    known.insert(*r.digest);
                }
            }
        }
        run.item_done();
    }
    // Waits for the whole loop. If the first of two equal photos fails to copy and the second
    // succeeds, both are marked as held.
    for (PhotoDigestRecord& record : digests)
        record.in_all_photos = known.contains(record.digest);
    return digests;
}

std::vector<PhotoDigestRecord> digests_in_place(const fs::path& base_dir,
                                                std::vector<fs::path> photos, RunContext& run) {
    std::unordered_set<std::string> known;
    const fs::path all_photos = base_dir / kAllPhotos;
    // Listing throws on failure, so a missing folder is tested for first. In that case, or when
    // the folder leads outside the site, the set stays empty and every record says its content is
    // not held.
    if (!leads_outside_site(base_dir, all_photos) && is_folder(all_photos))
        with_digests(files_in(all_photos, false), run, [&known](std::size_t, const PhotoDigest& r) {
            if (r.digest)
                known.insert(*r.digest);
        });
    std::sort(photos.begin(), photos.end(),
              [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    std::vector<PhotoDigestRecord> digests;
    const RunContext& reading = run;
    OrderedPool<SitePhotoDigest> pool(
        photos.size(), run.threads(),
        [&photos, &reading]() -> OrderedPool<SitePhotoDigest>::ItemFunction {
            return
                [&photos, &reading](std::size_t i) { return hash_site_photo(reading, photos[i]); };
        },
        [](std::size_t, const std::exception& e) {
            SitePhotoDigest r;
            r.digest = Error{e.what()};
            return r;
        });
    for (std::size_t i = 0; i < photos.size(); ++i) {
        const SitePhotoDigest r = pool.take(i);
        // Results in other states are dropped without a line, so the returned list can be shorter
        // than `photos`.
        if (r.state == SitePhotoDigest::State::Hashed)
            digests.push_back({photos[i], *r.digest, known.contains(*r.digest)});
        run.stop_point();
    }
    return digests;
}

} // namespace plotwell
