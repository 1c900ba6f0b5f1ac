/*
 * Sorts the photos of the Inbox into desk and equipment folders by the location labels seen in
 * them. sort_inbox reads the photos in a pool of workers, puts the results in order of capture
 * time, and then walks them one by one, with the last label deciding where the photos after it go.
 * Outside Move mode the same walk counts and reports without moving. The scans made on the way are
 * kept in InboxReads, whose reuse wraps a scanner factory so that later reading can take them from
 * there.
 */
#include "script/inbox_sort.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "base/fs_ops.h"
#include "base/local_time.h"
#include "base/utf8.h"
#include "imaging/capture_time.h"
#include "script/cached_reads.h"
#include "script/location_code.h"
#include "script/ordered_pool.h"
#include "script/photo_cache.h"
#include "script/photo_files.h"
#include "script/photo_move.h"
#include "script/photo_open.h"

namespace plotwell {

namespace fs = std::filesystem;

namespace {

// Device and inode numbers stay with a file renamed inside one file system, so the key of a kept
// scan survives the move out of the Inbox.
std::pair<unsigned long long, unsigned long long> identity(const struct stat& st) {
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

// What one Inbox photo gave.
struct InboxPhoto {
    std::string name;
    bool opened = false;                 // false: not a photo that can be opened (left alone)
    bool outside_link = false;           // a link out of the site: left alone
    std::string taken;                   // when it was shot
    std::optional<std::string> location; // the folder its location label names
    bool has_label = false;              // a location label, of a known folder or not
};

// The folder named by the photo's location labels: the first one read.
void note_labels(InboxPhoto& photo, const PhotoScan& scan) {
    if (!scan)
        return;
    const std::vector<FoundSymbol> kept = scan->kept_full_size();
    for (const auto* symbols : {&kept, &scan->added})
        for (const FoundSymbol& symbol : *symbols) {
            if (!is_location_code(symbol.data) || utf8::validation_error(symbol.data))
                continue;
            // The first code read settles it, even when location_folder gives no folder for it:
            // location is then empty and later codes are not considered.
            if (!photo.has_label) {
                photo.has_label = true;
                photo.location = location_folder(symbol.data);
            }
        }
}

} // namespace

void InboxReads::keep(const struct stat& photo, PhotoScan scan) {
    std::lock_guard lock(mutex_);
    kept_.insert_or_assign(identity(photo), Kept{FileState::of(photo), std::move(scan)});
}

const PhotoScan* InboxReads::find(const struct stat& photo) const {
    std::lock_guard lock(mutex_);
    // A photo changed since its scan counts as unknown. The result points into kept_ and is used
    // after the lock is gone, so no keep may replace that entry meanwhile.
    const auto it = kept_.find(identity(photo));
    if (it == kept_.end() || !it->second.state.same_content_as(FileState::of(photo)))
        return nullptr;
    return &it->second.scan;
}

// The factory and its scanners refer back to this object, which must outlive them. A known photo
// is answered with a copy of its kept scan, without the inner scanner.
PhotoScannerFactory InboxReads::reuse(PhotoScannerFactory inner) const {
    return [this, inner = std::move(inner)]() -> PhotoScanner {
        // The inner scanner (a reader process) is made at its first use only.
        auto scanner = std::make_shared<PhotoScanner>();
        return [this, inner, scanner](const OpenPhoto& photo) -> PhotoScan {
            struct stat st;
            if (::fstat(photo.fd, &st) == 0)
                if (const PhotoScan* known = find(st))
                    return *known;
            if (!*scanner)
                *scanner = inner();
            return (*scanner)(photo);
        };
    };
}

InboxSortResult sort_inbox(const fs::path& base_dir, const FolderPhaseResult& folders,
                           RunContext& run, const PhotoScannerFactory* scanners, InboxMode mode) {
    InboxSortResult result;
    const bool moving = mode == InboxMode::Move;
    const fs::path inbox_path = base_dir / kInboxFolder;
    if (!entry_exists(inbox_path))
        return result;
    Result<SiteDir> inbox = open_run_folder(run, inbox_path);
    if (!inbox) {
        if (moving)
            run.item_failed("[Inbox] Error opening the Inbox: " + inbox.error(),
                            inbox_path.string(), inbox.error());
        return result;
    }
    Result<std::vector<FolderEntry>> entries = inbox->entries();
    if (!entries) {
        if (moving)
            run.item_failed("[Inbox] Error listing the Inbox: " + entries.error(),
                            inbox_path.string(), entries.error());
        return result;
    }
    std::vector<std::string> names;
    for (FolderEntry& entry : *entries)
        if (is_photo_name(entry.name))
            names.push_back(std::move(entry.name));
    std::sort(names.begin(), names.end());
    result.photos = names.size();
    if (names.empty())
        return result;
    if (scanners == nullptr) {
        if (moving)
            run.line(LineKind::Skipped, "[Inbox] Skipped: Library not available.");
        // result.photos is already set, so the caller still learns how many photos are waiting.
        return result;
    }
    if (moving)
        run.line("\n[Inbox] Sorting " + std::to_string(names.size()) +
                 (names.size() == 1 ? " photo" : " photos") + " by their location labels ...");
    run.set_folder(inbox_path);

    // Read every photo once, with its time.
    const SiteDir& dir = *inbox;
    InboxReads& reads = *result.reads;
    const RunContext& reading = run;
    OrderedPool<InboxPhoto> pool(
        names.size(), run.threads(),
        [&]() -> OrderedPool<InboxPhoto>::ItemFunction {
            PhotoScanner scanner = (*scanners)();
            return [&, scanner](std::size_t i) {
                InboxPhoto photo;
                photo.name = names[i];
                OpenedPhoto opened = open_photo(reading, dir, photo.name);
                if (opened.state == OpenedPhoto::State::OutsideLink)
                    photo.outside_link = true;
                if (opened.state != OpenedPhoto::State::Opened)
                    return photo;
                photo.opened = true;
                // Without a capture time in the photo, its modification time as local time stands
                // in. Both are compared as text below.
                photo.taken = photo_capture_time_of_open_file(opened.fd.get())
                                  .value_or(local_seconds_text(opened.status.st_mtime));
                PhotoScan scan = scanner(OpenPhoto{inbox_path / photo.name, opened.fd.get()});
                note_labels(photo, scan);
                reads.keep(opened.status, std::move(scan));
                return photo;
            };
        },
        [&names](std::size_t i, const std::exception&) {
            // A photo whose reading threw is handed on as not opened, so it stays in the Inbox
            // with a finding instead of ending the sort.
            InboxPhoto photo;
            photo.name = names[i];
            return photo;
        });
    std::vector<InboxPhoto> photos;
    photos.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        photos.push_back(pool.take(i));
        run.stop_point();
    }
    // Order decides the destination, since a label holds for the photos shot after it; equal times
    // fall back to the name. Photos that were not opened have an empty time and come first.
    std::stable_sort(photos.begin(), photos.end(), [](const InboxPhoto& a, const InboxPhoto& b) {
        return std::tie(a.taken, a.name) < std::tie(b.taken, b.name);
    });

    // Keyed by the path below the site folder, the form in which labels are looked up. emplace
    // keeps the first record for a path, so a desk wins over equipment.
    std::unordered_map<std::string, const DeskRecord*> planned;
    for (const auto* records : {&folders.desks, &folders.equipment})
        for (const DeskRecord& record : *records)
            planned.emplace(record.path.lexically_relative(base_dir).generic_string(), &record);

    // Carried from photo to photo. If the first of four photos shows the label of a planned
    // folder, the second none, the third that of an unplanned folder and the fourth none, the
    // first two go to the planned folder and the last two stay in the Inbox.
    const DeskRecord* target = nullptr;
    std::unordered_map<const DeskRecord*, std::optional<SiteDir>> opened_folders;
    std::size_t left = 0;
    for (const InboxPhoto& photo : photos) {
        if (photo.has_label) {
            const auto it = photo.location ? planned.find(*photo.location) : planned.end();
            target = it == planned.end() ? nullptr : it->second;
        }
        const fs::path from = inbox_path / photo.name;
        if (photo.outside_link) {
            if (moving)
                run.line(LineKind::Skipped, "  [Inbox] " + outside_file_link_line(from));
            continue;
        }
        if (target == nullptr || !photo.opened) {
            ++left;
            Finding f;
            f.kind = FindingKind::PhotoInInbox;
            f.folder = kInboxFolder;
            f.subject = photo.name;
            result.findings.push_back(std::move(f));
            continue;
        }
        // The count here tells how many photos a move would attempt; no target folder is opened
        // for it.
        if (!moving) {
            ++result.sorted;
            continue;
        }
        // Each target folder is opened once and then reused. A failed open leaves the slot empty,
        // so the next photo for that folder tries again.
        std::optional<SiteDir>& into = opened_folders[target];
        if (!into) {
            Result<SiteDir> folder = open_run_folder(run, target->path);
            if (!folder) {
                run.item_failed("  [Inbox] Error moving " + photo.name + ": " + folder.error(),
                                from.string(), folder.error());
                continue;
            }
            into.emplace(std::move(*folder));
        }
        // Taken before the move, while the photo is still found under its old path;
        // record_own_rename gets it afterwards together with the new path.
        const std::optional<FileStamp> stamp =
            run.options().cache ? file_stamp(from) : std::nullopt;
        std::string name;
        const int error = move_photo_no_replace(dir, photo.name, *into, name);
        const fs::path to = target->path / name;
        if (error != 0) {
            run.item_failed("  [Inbox] Error moving " + photo.name + ": " +
                                os_error_text(error, from),
                            from.string(), os_error_text(error, from));
            continue;
        }
        record_own_rename(run.options().cache, stamp, to);
        ++result.sorted;
        run.line("  [Inbox] Moved " + photo.name + " -> " +
                 to.lexically_relative(base_dir).generic_string());
        run.stop_point();
    }
    // Photos whose move failed are in neither number, and neither are links out of the site, so
    // the two need not add up to result.photos.
    if (moving)
        run.line("[Inbox] " + std::to_string(result.sorted) +
                 (result.sorted == 1 ? " photo" : " photos") + " sorted into their folders, " +
                 std::to_string(left) + " left in the Inbox.");
    return result;
}

} // namespace plotwell
