#pragma once
// The Inbox: a folder "Inbox" at the top of the site, into which the photos
// of a walk through the site are dropped as they come off the phone. Before
// the barcode phase its photos are taken in the order they were shot; a
// photo showing a location label (location_code.h) of a folder of the plan
// starts that folder, and it and every following photo up to the next
// label are moved there, where the run names, reads and gathers them as any
// photo.

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "script/barcode_scan.h"
#include "script/folder_phase.h"
#include "script/photo_ledger.h"
#include "script/run_context.h"
#include "script/site_check.h"

namespace plotwell {

inline constexpr const char* kInboxFolder = "Inbox";

// What the Inbox's photos gave their readers, by file (identity, size and
// modification time), so that the barcode phase does not read a moved
// photo again.
class InboxReads {
public:
    void keep(const struct stat& photo, PhotoScan scan);
    // Scanners that give a kept reading for a photo unchanged since, and
    // read any other photo as `inner` does.
    PhotoScannerFactory reuse(PhotoScannerFactory inner) const;

private:
    struct Kept {
        FileState state;
        PhotoScan scan;
    };
    const PhotoScan* find(const struct stat& photo) const;

    mutable std::mutex mutex_;
    std::map<std::pair<unsigned long long, unsigned long long>, Kept> kept_;
};

enum class InboxMode {
    Move,      // a run: the photos are moved into their folders
    JudgeOnly, // a check-only run: nothing moved, no line printed
};

struct InboxSortResult {
    std::size_t photos = 0; // photos found in the Inbox
    std::size_t sorted = 0; // moved into a folder (JudgeOnly: that would be)
    // One PhotoInInbox finding per photo left in the Inbox.
    std::vector<Finding> findings;
    std::shared_ptr<InboxReads> reads = std::make_shared<InboxReads>();
};

// Sorts the site's Inbox (nothing when there is none) into the desk and
// equipment folders of `folders`. Photos are ordered by their EXIF capture
// time, else their modification time (both as local "YYYY-MM-DD HH:MM:SS"),
// ties by file name, and read with `scanners` on run.threads() threads. A
// photo before any location label, or after a label naming no folder of the
// plan (that photo included), stays with a finding. Moves are made beneath
// the site folder and never replace a file: a name taken in the folder
// gets " (2)", " (3)", ... before its extension. Prints a line per move and
// one line of how many photos were sorted and left. Without scanners (no
// decoder) the Inbox is left as it is, with one line.
InboxSortResult sort_inbox(const std::filesystem::path& base_dir, const FolderPhaseResult& folders,
                           RunContext& run, const PhotoScannerFactory* scanners,
                           InboxMode mode = InboxMode::Move);

} // namespace plotwell
