/*
 * Works out what a full site check would report while leaving the photos and folders as they are.
 * The configuration gives a folder plan, the plan gives folder records, and scanning those records
 * fills a recorder that is later joined with the photo digests into one list of checked folders.
 * That list and the findings collected on the way go to the final check, whose result is returned
 * with the run's counters. Scanning has to come before the folders are gathered, because gathering
 * reads what the recorder holds.
 */
#include "script/check_only.h"

#include "barcodes/barcode_reader.h"
#include "base/site_dir.h"
#include "config/json_document.h"
#include "script/barcode_scan.h"
#include "script/cached_reads.h"
#include "script/consolidation.h"
#include "script/folder_phase.h"
#include "script/inbox_sort.h"
#include "script/photo_files.h"
#include "script/photo_open.h"
#include "script/plan_outsiders.h"
#include "script/run_context.h"
#include "script/setting_findings.h"
#include "script/site_check_run.h"
#include "script/site_review_check.h"

namespace plotwell {

namespace fs = std::filesystem;

namespace {

// The photos now in the folders, by path, for their digests.
std::vector<fs::path> photos_in(const std::vector<const std::vector<DeskRecord>*>& groups,
                                const RunContext& run) {
    std::vector<fs::path> photos;
    for (const auto* records : groups)
        for (const DeskRecord& record : *records) {
            // A folder that opens but cannot be listed is passed over just as silently as one that
            // does not open. The order of the result does not matter, since digests_in_place sorts
            // the paths itself.
            const Result<SiteDir> dir = open_run_folder(run, record.path);
            if (!dir)
                continue; // not on disk: a folder without photos
            if (Result<std::vector<FolderEntry>> entries = dir->entries())
                for (const FolderEntry& entry : *entries)
                    if (is_photo_name(entry.name))
                        photos.push_back(record.path / entry.name);
        }
    return photos;
}

} // namespace

RunOutcome run_check_only(const SiteContext& site, const ScriptOptions& options) {
    if (site.base_dir.empty())
        throw ScriptFailure("no site folder given");
    const fs::path& base_dir = site.base_dir;
    const fs::path& config_path = site.config_path;
    // Serves the steps that come before the site folder is open. The outcome's counters are taken
    // from the second context, so nothing counted here reaches them.
    RunContext starting(options);

    std::optional<ConfigRead> read = read_config_for_run(config_path, starting);
    if (!read)
        return {};
    // The check writes the site's report and codes: not while a run renames
    // the photos it lists.
    FolderLock lock;
    lock_site_for_run(lock, base_dir, starting);

    // Declared before the run context, which receives a pointer to it, so that it is destroyed
    // after that context.
    Result<SiteDir> site_dir = SiteDir::open_site(base_dir);
    if (!site_dir)
        throw ScriptFailure(site_dir.error());
    RunContext run(options, &*site_dir);

    const FolderPlan plan = plan_site_folders(base_dir, **read);
    const FolderPhaseResult folders = planned_folder_records(base_dir, plan, run);
    const std::vector<DeskRecord> outside = find_outside_plan_folders(base_dir, plan);

    ScanRecorder scans;
    CachedReads cached(options.cache);
    // The recorder wraps the cache and the cache wraps the reader, so codes answered from the
    // cache pass through the recorder just like freshly read ones.
    const PhotoScannerFactory scanners =
        scans.wrap(cached.wrap(zbar_photo_scanners(true, reading_place(options))));
    // Needs both the option and a build with the library. Without them no folder is scanned, the
    // inbox step gets a null factory and the recorder stays without desk scans.
    const bool decoder = options.barcode_lib && kHasBarcodeLib;
    if (decoder)
        for (const auto* records : {&folders.desks, &folders.equipment, &outside})
            scan_folders_quietly(*records, run, scanners);
    // Photos waiting in the Inbox that a run would leave there.
    const InboxSortResult inbox =
        sort_inbox(base_dir, folders, run, decoder ? &scanners : nullptr, InboxMode::JudgeOnly);

    const std::vector<PhotoDigestRecord> digests = digests_in_place(
        base_dir, photos_in({&folders.desks, &folders.equipment, &outside}, run), run);
    std::vector<CheckFolder> checked = gather_check_folders(base_dir, folders, scans, digests, run);
    // As in a run, a desk photo that cannot be read is an item that failed
    // (equipment and stray photos are read for the check only).
    for (const CheckFolder& folder : checked)
        if (folder.is_desk())
            for (const CheckPhoto& photo : folder.photos)
                if (!photo.read_error.empty())
                    run.line(LineKind::ItemError,
                             photo_error_line(base_dir / folder.folder / photo.name,
                                              Error{photo.read_error, photo.reader_stopped
                                                                          ? ErrorKind::Interrupted
                                                                          : ErrorKind::Plain}));
    // Appended only after the error loop above, so a photo in a folder outside the plan adds no
    // failed item there.
    for (CheckFolder& folder : gather_outside_plan_folders(base_dir, outside, scans, digests))
        checked.push_back(std::move(folder));
    std::vector<Finding> settings = setting_findings(**read);
    // Findings keep a fixed order: settings first, then the inbox, then the review.
    settings.insert(settings.end(), inbox.findings.begin(), inbox.findings.end());
    for (Finding& finding : review_check_folders(base_dir, checked, run))
        settings.push_back(std::move(finding));

    RunOutcome outcome;
    outcome.ran = true;
    outcome.check = finish_site_check(base_dir, checked, run, std::move(settings));
    // Read after the last step that is given the context, so the totals cover the whole check.
    outcome.failed_items = run.failed_items();
    outcome.deferred_items = run.deferred_items();
    outcome.photos_read = cached.photos_read();
    outcome.photos_from_cache = cached.photos_from_cache();
    // The cache is optional. An exception thrown earlier skips this flush.
    if (options.cache != nullptr)
        options.cache->flush();
    return outcome;
}

} // namespace plotwell
