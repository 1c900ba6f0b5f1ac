#pragma once
// The site check inside a run: what the phases read, gathered into the
// check's records, then the check, site_codes.csv, site_report.html and the
// summary line.

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "script/barcode_scan.h"
#include "script/consolidation.h"
#include "script/folder_phase.h"
#include "script/run_context.h"
#include "script/site_check.h"
#include "script/site_check_summary.h"

namespace plotwell {

// Keeps what each photo scan gave, by the photo file's identity (device and
// inode), so that the photos are found again under their final names.
class ScanRecorder {
public:
    // Scanners that read as `inner` does and record each result.
    PhotoScannerFactory wrap(PhotoScannerFactory inner);
    // The recorded scan of the file with this status; nullptr when none.
    const PhotoScan* find(const struct stat& photo) const;

private:
    void record(int photo_fd, const PhotoScan& scan);

    mutable std::mutex mutex_;
    std::map<std::pair<unsigned long long, unsigned long long>, PhotoScan> scans_;
};

// Reads the photos of `folders` with `scanners` without console lines or
// progress, on run.threads() threads.
void scan_folders_quietly(const std::vector<DeskRecord>& folders, const RunContext& run,
                          const PhotoScannerFactory& scanners);

// The time now as the report shows it: local, to the minute, with the zone.
std::string local_time_text();

// Adds one photo's scan to its folder and to the photo: the folder's new
// codes (first read here), the photo's distinct texts, or the photo's read
// error, as the barcode phase judges them (symbol data must
// be strict UTF-8; the photo's reading stops at the first that is not).
void add_photo_scan(CheckFolder& folder, CheckPhoto& photo, const PhotoScan& scan);

// The check's records for the site's desk and equipment folders, section by
// section (desks, then equipment), from the photos now in those folders
// (opened beneath the run's site folder). A photo whose content the run did
// not put into "All Photos" is marked so.
std::vector<CheckFolder> gather_check_folders(const std::filesystem::path& base_dir,
                                              const FolderPhaseResult& folders,
                                              const ScanRecorder& scans,
                                              const std::vector<PhotoDigestRecord>& digests,
                                              const RunContext& run);

// Runs the check, adds a finding for each item of the run that failed or
// was left for the next run, writes site_codes.csv and site_report.html
// into the site folder and prints the summary line (after one "Error
// writing site report" line when a file could not be written; that failure
// is a finding of the summary too). The folders the run left out and the
// settings it could follow only in part (RunContext::left_out,
// setting_to_fix) are findings too; the desks left out count as desks not
// documented. `settings`: findings about the
// configuration's values and the review (review_check_folders), as
// check_site takes them. `folders` are the records with the review applied.
SiteCheckSummary finish_site_check(const std::filesystem::path& base_dir,
                                   const std::vector<CheckFolder>& folders, RunContext& run,
                                   std::vector<Finding> settings = {});

} // namespace plotwell
