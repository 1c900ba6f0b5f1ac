/*
 * Collects what a run learned about the photos in its desk and equipment folders, then writes the
 * codes file and the report. ScanRecorder wraps the scanners and keeps each scan under the
 * identity of the file read. gather_check_folders lists the folders and joins each photo with its
 * digest record and its kept scan, so scanning has to come first. finish_site_check passes these
 * records to check_site, adds the run's problems, writes both files and prints the summary line. A
 * failed write does not end it: the failure becomes a problem of the run and a finding.
 */
#include "script/site_check_run.h"

#include <algorithm>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

#include <sys/stat.h>

#include "barcodes/reader_pool.h"
#include "base/file_replace.h"
#include "base/fs_ops.h"
#include "base/local_time.h"
#include "base/utf8.h"
#include "config/readings.h"
#include "imaging/capture_time.h"
#include "imaging/thumbnail.h"
#include "script/location_code.h"
#include "script/ordered_pool.h"
#include "script/photo_files.h"
#include "script/photo_open.h"
#include "script/report_photo_memo.h"
#include "script/site_codes_csv.h"
#include "script/site_report_html.h"
#include "script/site_review.h"

namespace plotwell {

namespace fs = std::filesystem;

namespace {

// Device and inode name the file itself and not its path, so a scan is still found after the photo
// is renamed within its file system. The casts give one key type whatever types the platform uses
// for the two fields.
std::pair<unsigned long long, unsigned long long> file_identity(const struct stat& st) {
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

// The photo names directly in a folder, sorted; none when it cannot be listed.
std::vector<std::string> photo_names(const Result<SiteDir>& folder) {
    std::vector<std::string> names;
    if (!folder)
        return names;
    if (Result<std::vector<FolderEntry>> entries = folder->entries())
        for (FolderEntry& entry : *entries)
            if (is_photo_name(entry.name))
                names.push_back(std::move(entry.name));
    // The order is by character and not by number: "IMG_10.jpg" comes before "IMG_2.jpg".
    std::sort(names.begin(), names.end());
    return names;
}

// Works on the text of the paths without following links. lexically_relative gives an empty path
// when it cannot relate the two, for example an absolute and a relative one; the record's own
// folder and desk names are used then.
std::string relative_folder(const fs::path& base_dir, const DeskRecord& record) {
    const fs::path relative = record.path.lexically_relative(base_dir);
    if (relative.empty())
        return (fs::path(record.folder) / record.desk).generic_string();
    return relative.generic_string();
}

// What the report shows of one photo (ReportPhoto): its thumbnail and when
// it was taken (the camera's EXIF time, else the file's modification time).

// "2026-12-01 09:12 to 2026-12-03 16:40" from the photos' times (to the
// minute); empty when none is known.
std::string survey_span(std::vector<std::string> times) {
    // Photos that gave no time must go first, since an empty text sorts before every date and
    // would become the start of the span.
    std::erase(times, std::string());
    if (times.empty())
        return {};
    // Comparing as text finds the earliest and latest because the times begin with the year and
    // run down to smaller units. Sixteen characters reach the minute: "2026-12-01 09:12:33"
    // becomes "2026-12-01 09:12". Photos taken within one minute give a single time without "to".
    const auto [first, last] = std::minmax_element(times.begin(), times.end());
    const std::string from = first->substr(0, 16);
    const std::string to = last->substr(0, 16);
    return from == to ? from : from + " to " + to;
}

// thumbnails[f][p] belongs to photo p of folder f, in the order of the folders passed in; an empty
// text means no thumbnail.
struct ReportPhotos {
    std::vector<std::vector<std::string>> thumbnails;
    std::string surveyed;
};

// Flattens the photos of all folders into one list for the pool, then deals the results back out
// per folder.
ReportPhotos report_photos(const fs::path& base_dir, const std::vector<CheckFolder>& folders,
                           const RunContext& run) {
    std::vector<std::vector<std::string>> thumbnails(folders.size());
    std::vector<fs::path> paths;
    for (const CheckFolder& folder : folders)
        for (const CheckPhoto& photo : folder.photos)
            paths.push_back(base_dir / folder.folder / photo.name);
    // Read beneath the site folder: a link out of it gives no thumbnail. The
    // photo is parsed in a reader process, as for its reading: a photo that
    // stops the reader costs its thumbnail only.
    const auto facts = [&run](const fs::path& path, ReaderLease& lease) -> ReportPhoto {
        // A folder or photo that cannot be opened yields an empty ReportPhoto rather than being
        // dropped, which keeps the results in step with the paths.
        const Result<SiteDir> dir = open_run_folder(run, path.parent_path());
        if (!dir)
            return {};
        const OpenedPhoto photo = open_photo(run, *dir, path.filename().string());
        if (photo.state != OpenedPhoto::State::Opened)
            return {};
        ReportPhotoMemo* memo = run.options().report_photos;
        // The memo is optional. It is asked with the status of the opened file, before any
        // parsing, so a known photo costs no reader work.
        if (memo != nullptr)
            if (std::optional<ReportPhoto> known = memo->find(photo.status))
                return std::move(*known);
        ReportPhoto out;
        std::optional<std::string> taken;
        if (run.options().reader_processes) {
            Result<PhotoFacts> made = lease.reader().facts(photo.fd.get(), path);
            // On failure the modification time still counts towards the survey span. Returning
            // here skips the memo, so the failure is not remembered as the photo's result.
            if (!made)
                return {.thumbnail = {}, .taken = local_seconds_text(photo.status.st_mtime)};
            out.thumbnail = std::move(made->thumbnail);
            taken = std::move(made->taken);
        } else {
            // Without reader processes the photo is parsed in this process, from the same open
            // descriptor.
            taken = photo_capture_time_of_open_file(photo.fd.get());
            out.thumbnail = photo_thumbnail_of_open_file(photo.fd.get()).value_or("");
        }
        out.taken = taken.value_or(local_seconds_text(photo.status.st_mtime));
        if (memo != nullptr)
            memo->store(photo.status, out);
        return out;
    };
    OrderedPool<ReportPhoto> pool(
        paths.size(), run.threads(),
        [&paths, &facts]() -> OrderedPool<ReportPhoto>::ItemFunction {
            // Each item function gets its own lease, kept for all the photos it handles. The
            // shared_ptr keeps the lambda copyable and the lease alive as long as a copy exists.
            auto lease = std::make_shared<ReaderLease>();
            return [&paths, &facts, lease](std::size_t i) { return facts(paths[i], *lease); };
        },
        [](std::size_t, const std::exception&) { return ReportPhoto{}; });
    std::vector<std::string> times;
    times.reserve(paths.size());
    std::size_t i = 0;
    for (std::size_t f = 0; f < folders.size(); ++f) {
        thumbnails[f].reserve(folders[f].photos.size());
        // These loops must visit the photos in the same order as those that filled `paths`. With
        // two photos in the first folder and three in the second, thumbnails[1][0] comes from
        // paths[2].
        for (std::size_t p = 0; p < folders[f].photos.size(); ++p) {
            ReportPhoto taken = pool.take(i++);
            thumbnails[f].push_back(std::move(taken.thumbnail));
            times.push_back(std::move(taken.taken));
        }
    }
    return {std::move(thumbnails), survey_span(std::move(times))};
}

// "2026-12-16 12:40 CET by ana" from the review's stamp; empty when the
// review was never changed by the editor.
std::string reviewed_text(const fs::path& base_dir) {
    const SiteReviewRead read = read_site_review(base_dir);
    if (read.state != SiteReviewRead::State::Read)
        return {};
    const std::string at = read.review.reviewed_at();
    const std::string by = read.review.reviewed_by();
    // Either half of the stamp may be missing: the result is then the time alone or "by ana"
    // alone.
    if (at.empty() && by.empty())
        return {};
    if (by.empty())
        return at;
    return at.empty() ? "by " + by : at + " by " + by;
}

} // namespace

std::string local_time_text() {
    return local_time_in(std::time(nullptr), "%Y-%m-%d %H:%M %Z");
}

// Each call of the returned factory makes its own inner scanner, while all of them record into
// this one object. The recorder must therefore outlive the factory and its scanners. The scan is
// passed on unchanged.
PhotoScannerFactory ScanRecorder::wrap(PhotoScannerFactory inner) {
    return [this, inner = std::move(inner)]() -> PhotoScanner {
        PhotoScanner scanner = inner();
        return [this, scanner](const OpenPhoto& photo) {
            PhotoScan scan = scanner(photo);
            record(photo.fd, scan);
            return scan;
        };
    };
}

// Takes the identity from the open descriptor, so it is that of the file actually read even if its
// path has come to name another. A later scan of the same file replaces the earlier one; if fstat
// fails, the scan is not kept.
void ScanRecorder::record(int photo_fd, const PhotoScan& scan) {
    struct stat st;
    if (::fstat(photo_fd, &st) != 0)
        return;
    std::lock_guard lock(mutex_);
    scans_.insert_or_assign(file_identity(st), scan);
}

// Null when the file was never recorded. The pointer leads into the map and is used after the lock
// is released, so look scans up once recording has finished.
const PhotoScan* ScanRecorder::find(const struct stat& photo) const {
    std::lock_guard lock(mutex_);
    const auto it = scans_.find(file_identity(photo));
    return it == scans_.end() ? nullptr : &it->second;
}

// Scans in a context of its own and returns nothing. What is read reaches the caller only through
// `scanners`, for instance a factory wrapped by ScanRecorder.
void scan_folders_quietly(const std::vector<DeskRecord>& folders, const RunContext& run,
                          const PhotoScannerFactory& scanners) {
    if (folders.empty())
        return;
    ScriptOptions quiet;
    quiet.out = nullptr;
    quiet.threads = run.threads();
    quiet.stop = run.options().stop; // a stop asked for ends the run here too
    RunContext quiet_run(quiet, run.site(), run.links_into());
    scan_desk_folders(folders, quiet_run, &scanners);
}

// Adds one photo's scan to both records: `folder` collects distinct codes over its photos, `photo`
// keeps what was read in it alone. A failed scan leaves only the error and whether the reader was
// interrupted.
void add_photo_scan(CheckFolder& folder, CheckPhoto& photo, const PhotoScan& scan) {
    if (!scan) {
        photo.read_error = scan.error();
        photo.reader_stopped = scan.error_kind() == ErrorKind::Interrupted;
        return;
    }
    photo.disagreements = scan->disagreements;
    const std::vector<FoundSymbol> kept = scan->kept_full_size();
    // Kept symbols come before added ones, which sets the order of new codes in the folder.
    for (const auto* symbols : {&kept, &scan->added}) {
        for (const FoundSymbol& symbol : *symbols) {
            // One text that is not valid UTF-8 marks the whole photo as unreadable and ends the
            // loop; codes taken from earlier symbols stay.
            if (const auto error = utf8::validation_error(symbol.data)) {
                photo.read_error = *error;
                return;
            }
            // A label naming a folder is noted once per photo and never becomes a code, so it
            // cannot make a desk look documented.
            if (const std::optional<std::string> place = location_folder(symbol.data)) {
                if (std::find(photo.locations.begin(), photo.locations.end(), *place) ==
                    photo.locations.end())
                    photo.locations.push_back(*place);
                continue;
            }
            // A location code from which no folder can be told is dropped, not filed as a code.
            if (is_location_code(symbol.data))
                continue;
            // A text seen before in this folder keeps the symbology and photo of its first
            // reading. This keeps a folder's codes distinct, as check_site expects when it counts
            // them and names typed folders.
            const bool known =
                std::any_of(folder.codes.begin(), folder.codes.end(),
                            [&](const CheckCode& c) { return c.text == symbol.data; });
            if (!known)
                folder.codes.push_back({symbol.data, symbol.symbology, photo.name});
            // Filled even when the folder already has the code from another photo, so each photo
            // lists all it shows, once per text.
            if (!symbol.data.empty() &&
                std::find(photo.codes.begin(), photo.codes.end(), symbol.data) == photo.codes.end())
                photo.codes.push_back(symbol.data);
        }
    }
}

std::vector<CheckFolder> gather_check_folders(const fs::path& base_dir,
                                              const FolderPhaseResult& folders,
                                              const ScanRecorder& scans,
                                              const std::vector<PhotoDigestRecord>& digests,
                                              const RunContext& run) {
    // Keys are normalized here and again at the lookup, so "a/./b.jpg" and "a/b.jpg" match. The
    // values point into `digests`, and the first record for a path wins.
    std::unordered_map<std::string, const PhotoDigestRecord*> digest_of;
    digest_of.reserve(digests.size());
    for (const PhotoDigestRecord& d : digests)
        digest_of.emplace(d.photo.lexically_normal().native(), &d);
    std::unordered_map<std::string, std::size_t> section_order;
    for (std::size_t i = 0; i < folders.section_keys.size(); ++i)
        section_order.emplace(folders.section_keys[i], i);

    // Borrows a record from `folders` and remembers which list it came from, since desks and
    // equipment are sorted together.
    struct Source {
        const DeskRecord* record;
        bool desk;
    };
    std::vector<Source> sources;
    for (const DeskRecord& r : folders.desks)
        sources.push_back({&r, true});
    for (const DeskRecord& r : folders.equipment)
        sources.push_back({&r, false});
    // Sorts by section position, then desks first, because false orders before true. A desk of
    // section 0 is (0, false), a printer there (0, true) and a desk of section 1 (1, false).
    // Sections not among the keys come last.
    const auto order = [&](const Source& s) {
        const auto it = section_order.find(s.record->section);
        return std::pair(it == section_order.end() ? section_order.size() : it->second, !s.desk);
    };
    std::stable_sort(sources.begin(), sources.end(),
                     [&](const Source& a, const Source& b) { return order(a) < order(b); });

    std::vector<CheckFolder> result;
    result.reserve(sources.size());
    for (const Source& s : sources) {
        const DeskRecord& r = *s.record;
        CheckFolder folder;
        folder.room = display_name(r.section);
        folder.room_folder = r.folder;
        folder.folder = relative_folder(base_dir, r);
        folder.kind = s.desk ? kDeskKind : r.type;
        folder.locator = s.desk ? r.locator : std::string();
        const Result<SiteDir> dir = open_run_folder(run, r.path);
        for (std::string& name : photo_names(dir)) {
            CheckPhoto photo;
            photo.name = std::move(name);
            const fs::path path = r.path / photo.name;
            if (const auto it = digest_of.find(path.lexically_normal().native());
                it != digest_of.end()) {
                photo.digest = it->second->digest;
                photo.in_all_photos = it->second->in_all_photos;
            } else {
                // No digest record means the photo is reported as missing from All Photos; with
                // its digest left empty it cannot count as a duplicate.
                photo.in_all_photos = false;
            }
            // `dir` may be dereferenced here because photo_names returns nothing for a folder that
            // failed to open, so the loop body would not run. The photo is opened for its status,
            // which leads to its scan; without one it is listed with neither codes nor an error.
            const OpenedPhoto opened = open_photo(run, *dir, photo.name);
            if (opened.state == OpenedPhoto::State::Opened)
                if (const PhotoScan* scan = scans.find(opened.status))
                    add_photo_scan(folder, photo, *scan);
            folder.photos.push_back(std::move(photo));
        }
        result.push_back(std::move(folder));
    }
    return result;
}

std::string site_check_line(const SiteCheckResult& result, const fs::path* report) {
    const auto count = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    // The text ends in ", ", and the split is inserted before those two characters: "3 of 5 desks
    // documented (1 read, 1 typed, 1 without label), ".
    std::string line = "Site check: " + std::to_string(result.desks_documented) + " of " +
                       std::to_string(result.desks) + " desks documented, ";
    // The split is shown only where the review added to what the photos gave.
    if (result.desks_typed > 0 || result.desks_no_label > 0)
        line.insert(line.size() - 2, " (" + std::to_string(result.desks_read) + " read, " +
                                         std::to_string(result.desks_typed) + " typed, " +
                                         std::to_string(result.desks_no_label) + " without label)");
    line += count(result.codes, "code", "codes") + ", " +
            count(result.findings.size(), "finding", "findings");
    if (result.rooms_left_out > 0)
        line += ", " + count(result.rooms_left_out, "room", "rooms") + " left out";
    line += ".";
    if (report != nullptr)
        line += " Report: " + report->string();
    return line;
}

// The steps depend on their order: the run's problems join the result before the report is
// written, and a failure to write can only be added afterwards.
SiteCheckSummary finish_site_check(const fs::path& base_dir,
                                   const std::vector<CheckFolder>& folders, RunContext& run,
                                   std::vector<Finding> settings) {
    SiteCheckSummary summary;
    summary.checked = true;
    for (const Finding& finding : run.setting_findings())
        settings.push_back(finding);
    summary.result = check_site(folders, std::move(settings));
    // Desks the run left out raise the total but not the documented count: 10 checked and 4 left
    // out make 14 desks.
    summary.result.desks += run.desks_left_out();
    summary.result.rooms_left_out = run.rooms_left_out();
    summary.folders = folders;
    // Turns a problem of the run into a finding. An item directly in the site folder has the
    // relative folder ".", which becomes empty so that its text shows just the file name.
    const auto problem_finding = [&base_dir](const RunItemProblem& problem) {
        Finding f;
        f.kind = problem.kind == LineKind::Deferred ? FindingKind::ChangedDuringRun
                                                    : FindingKind::FailedItem;
        const fs::path subject(problem.subject);
        const fs::path folder = subject.parent_path().lexically_relative(base_dir);
        f.folder = folder == "." ? std::string() : folder.generic_string();
        f.subject = subject.filename().string();
        f.reason = problem.reason;
        return f;
    };
    {
        std::vector<Finding> found;
        for (const RunItemProblem& problem : run.problems())
            found.push_back(problem_finding(problem));
        add_run_findings(summary.result, std::move(found));
    }
    summary.codes = base_dir / kSiteCodesFile;
    summary.report = base_dir / kSiteReportFile;

    // The two files are written independently, so a failure of the first does not prevent the
    // second.
    std::vector<std::string> errors;
    const std::string csv = site_codes_csv(folders);
    if (const Result<void> written = replace_file(summary.codes, csv); !written)
        errors.push_back(written.error());

    const ReportPhotos photos = report_photos(base_dir, folders, run);
    // Made absolute first because a base folder such as "." has no useful name. A trailing slash
    // leaves an empty file name, so "/data/north/" takes its name from the parent path and gives
    // "north".
    const fs::path site = fs::absolute(base_dir).lexically_normal();
    std::string site_name = site.filename().string();
    if (site_name.empty())
        site_name = site.parent_path().filename().string();
    const SiteReportInput input{
        site_name,       local_time_text(),      folders, summary.result, photos.thumbnails,
        photos.surveyed, reviewed_text(base_dir)};
    bool report_written = true;
    if (const Result<void> written = replace_file(
            summary.report, [&input](const auto& out) { write_site_report_html(input, out); });
        !written) {
        errors.push_back(written.error());
        report_written = false;
    }

    if (!errors.empty()) {
        for (std::size_t i = 0; i < errors.size(); ++i)
            summary.write_error += (i > 0 ? "; " : "") + errors[i];
        // Names the codes file when only that one failed, and the report when the report failed,
        // alone or with the codes file.
        run.item_failed("Error writing site report: " + summary.write_error,
                        (report_written ? summary.codes : summary.report).string(),
                        summary.write_error);
    }
    // Built before the write failure is added below, so its number of findings matches what the
    // report was given. The report's path is left out when it was not written.
    summary.line = site_check_line(summary.result, report_written ? &summary.report : nullptr);
    // back() has to be the problem just recorded by item_failed, so no other problem may be added
    // in between.
    if (!errors.empty()) // for --json; the report could not say it
        add_run_findings(summary.result, {problem_finding(run.problems().back())});
    run.line(LineKind::Summary, summary.line);
    return summary;
}

} // namespace plotwell
