/*
 * Carries one run through a site folder from its configuration to the returned RunOutcome. The
 * configuration is read first, then the folder is locked, cleared of leftovers and opened, and the
 * phases follow in a fixed order: folders, Inbox, barcodes and manifest, photo names,
 * consolidation, site check. Each phase works on what the earlier ones left, the folder records
 * and the scanner factory above all. Lines of the start go through the RunContext `starting`; the
 * phases share a second one, `run`, whose failed and deferred counts end up in the outcome.
 */
#include "script/site_script.h"

#include "barcodes/barcode_reader.h"
#include "base/site_dir.h"

#include <thread>

#include "base/file_replace.h"
#include "base/fs_ops.h"
#include "base/lock_holder.h"
#include "config/json_document.h"
#include "config/readings.h"
#include "script/barcode_scan.h"
#include "script/cached_reads.h"
#include "script/consolidation.h"
#include "script/folder_phase.h"
#include "script/inbox_sort.h"
#include "script/leftovers.h"
#include "script/manifest_csv.h"
#include "script/photo_naming.h"
#include "script/plan_outsiders.h"
#include "script/run_context.h"
#include "script/setting_findings.h"
#include "script/site_check_run.h"
#include "script/site_review_check.h"

namespace plotwell {

namespace fs = std::filesystem;

// A count given in the options wins. Otherwise the number of cores is used, and 1 when
// hardware_concurrency() returns 0, which the standard allows when the number is not known.
unsigned RunContext::threads() const {
    if (options_.threads > 0)
        return options_.threads;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

std::string run_in_progress_failure(const fs::path& base_dir) {
    return "the site folder is locked by " + flock_holder_text(base_dir);
}

std::optional<ConfigRead> read_config_for_run(const fs::path& config_path, RunContext& starting) {
    ConfigRead read = read_config(config_path);
    switch (read.failure()) {
    case ReadFailure::None:
        return read;
    case ReadFailure::Absent:
        starting.line(LineKind::RunError, "Error: " + config_path.string() + " not found.");
        return std::nullopt;
    case ReadFailure::NotJson:
        starting.line(LineKind::RunError,
                      "Error parsing JSON in " + config_path.string() + ": " + read.error());
        return std::nullopt;
    case ReadFailure::Unreadable:
        break;
    }
    // Reached for Unreadable. The switch has no default, so a ReadFailure value added without a
    // case would end here as a ScriptFailure too.
    throw ScriptFailure(read.error());
}

void lock_site_for_run(FolderLock& lock, const fs::path& base_dir, RunContext& starting) {
    switch (lock.acquire(base_dir)) {
    case FolderLock::State::Locked:
        return;
    case FolderLock::State::Busy:
        // The line says what happened; the failure, printed after it, says
        // who holds the site, so the message is not given twice.
        starting.line(LineKind::RunError, kRunInProgress);
        throw ScriptFailure(run_in_progress_failure(base_dir));
    // Every state but Locked and Busy is a failure to take the lock at all, told in the lock's own
    // words.
    default:
        throw ScriptFailure(lock.error());
    }
}

RunOutcome run_script_logic(const SiteContext& site, const ScriptOptions& options) {
    // Checked before anything touches the disk, because the paths below are built from this
    // folder.
    if (site.base_dir.empty())
        throw ScriptFailure("no site folder given");
    const fs::path& base_dir = site.base_dir;
    const fs::path& config_path = site.config_path;
    RunContext starting(options);
    // Started on `starting`, so the config and lock errors below are printed within the Folders
    // phase.
    starting.phase_started(ScriptPhase::Folders);

    // Read before the lock is taken: a missing or non-JSON file ends the run with a default
    // RunOutcome, ran = false, without locking the site.
    std::optional<ConfigRead> read = read_config_for_run(config_path, starting);
    if (!read)
        return {};
    // One run per site folder at a time: a second run would rename and copy
    // the same photos under the first one's feet.
    FolderLock lock;
    // The lock object belongs to this function and not to the helper, so it lives until the run
    // returns, through the site check as well.
    lock_site_for_run(lock, base_dir, starting);
    // Comes after the lock, since before it what looks left over could still be in use by another
    // run.
    remove_leftovers(base_dir);

    // Every later step opens what it reads and renames beneath this
    // descriptor of the site folder.
    Result<SiteDir> site_dir = SiteDir::open_site(base_dir);
    if (!site_dir)
        throw ScriptFailure(site_dir.error());
    // Starts as an error, which stands for no such folder. If the option is empty or its folder
    // cannot be opened, `run` gets a null pointer and the run goes on.
    Result<SiteDir> links_into = Error{};
    if (!options.links_may_lead_into.empty())
        links_into = SiteDir::open_site(options.links_may_lead_into);
    // `run` is given pointers into the two Results above, so they are declared before it and
    // destroyed after it.
    RunContext run(options, &*site_dir, links_into ? &*links_into : nullptr);

    const FolderPhaseResult folders = build_site_folders(base_dir, **read, run);

    // The recorder keeps what the scanners give for gather_check_folders. It wraps the cache and
    // not the other way round, so that readings answered from the cache are recorded too. Without
    // a site check nothing needs the record and the recorder is left out.
    ScanRecorder scans;
    CachedReads cached(options.cache);
    PhotoScannerFactory scanners =
        options.site_check
            ? scans.wrap(cached.wrap(zbar_photo_scanners(true, reading_place(options))))
            : cached.wrap(zbar_photo_scanners(true, reading_place(options)));
    // Both the option and a build with the barcode library are needed. When either is missing, the
    // Inbox and desk phases get a null factory, and the quiet scans for the check are skipped.
    const bool decoder = options.barcode_lib && kHasBarcodeLib;
    // The Inbox's photos go to their folders first; what they gave is not
    // read again there.
    const InboxSortResult inbox = sort_inbox(base_dir, folders, run, decoder ? &scanners : nullptr);
    scanners = inbox.reads->reuse(std::move(scanners));
    const auto barcodes = scan_desk_folders(folders.desks, run, decoder ? &scanners : nullptr);
    // A manifest that cannot be written is reported as a failed item and does not stop the run;
    // the later phases do not read it.
    const fs::path manifest = base_dir / "room_manifest.csv";
    if (const Result<void> written = replace_file(manifest, manifest_text(folders.desks, barcodes));
        !written)
        run.item_failed("Error writing manifest CSV: " + written.error(), manifest.string(),
                        written.error());
    else
        run.line("\nManifest file written to: " + manifest.string());
    // Equipment folders are read for the site check only, never for the manifest.
    if (options.site_check && decoder)
        scan_folders_quietly(folders.equipment, run, scanners);

    std::vector<std::string> section_names;
    for (const std::string& key : folders.section_keys)
        section_names.push_back(display_name(key));
    // Naming comes before consolidation, which takes over the list of photo paths returned here.
    std::vector<fs::path> photos =
        normalize_photo_names(site, folders.folder_names, run, section_names);
    const std::vector<PhotoDigestRecord> digests =
        consolidate_photos(base_dir, std::move(photos), run);
    RunOutcome outcome;
    outcome.ran = true;
    if (options.site_check) {
        // Photos in folders the plan does not have are read for the check
        // only; they stay out of the manifest.
        const std::vector<DeskRecord> outside =
            find_outside_plan_folders(base_dir, plan_site_folders(base_dir, **read));
        if (decoder)
            scan_folders_quietly(outside, run, scanners);
        std::vector<CheckFolder> checked =
            gather_check_folders(base_dir, folders, scans, digests, run);
        // Appended after the plan's folders, so the check sees both kinds in one list.
        for (CheckFolder& folder : gather_outside_plan_folders(base_dir, outside, scans, digests))
            checked.push_back(std::move(folder));
        // Findings known before the check itself, in this order: settings, Inbox, review.
        std::vector<Finding> settings = setting_findings(**read);
        settings.insert(settings.end(), inbox.findings.begin(), inbox.findings.end());
        // Must come before finish_site_check, because the review changes the codes in `checked`
        // that the check then judges.
        for (Finding& finding : review_check_folders(base_dir, checked, run))
            settings.push_back(std::move(finding));
        outcome.check = finish_site_check(base_dir, checked, run, std::move(settings));
    }
    // Taken after the site check, so items that fail or are deferred during it are counted as
    // well.
    outcome.failed_items = run.failed_items();
    outcome.deferred_items = run.deferred_items();
    outcome.photos_read = cached.photos_read();
    outcome.photos_from_cache = cached.photos_from_cache();
    // Comes last, when no scan is left that could use the cache. A null pointer means the run has
    // none.
    if (options.cache != nullptr)
        options.cache->flush();
    return outcome;
}

} // namespace plotwell
