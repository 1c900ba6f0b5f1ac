// plotwell-run: runs the site script on site folders without the editor, for
// batch use on servers and for benchmarks.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QCoreApplication>
#include <nlohmann/json.hpp>

#include "barcodes/reader_pool.h"
#include "base/console.h"
#include "base/site_context.h"
#include "base/version.h"
#include "script/check_only.h"
#include "script/dry_run.h"
#include "script/location_label_file.h"
#include "script/photo_cache.h"
#include "script/run_options.h"
#include "script/site_script.h"
#include "script/site_verdict.h"

namespace {

namespace fs = std::filesystem;

// The same line opens kHelp, so a change to the synopsis has to be made in both.
constexpr const char* kUsage = "Usage: plotwell-run [OPTIONS] SITE_FOLDER...";

// Printed with fputs, which adds no newline, so the text ends with its own. The paragraph on the
// exit status describes the kStatus constants and the order in severity(), and the options repeat
// the combinations parse_arguments refuses: change them together.
constexpr const char* kHelp =
    "Usage: plotwell-run [OPTIONS] SITE_FOLDER...\n"
    "\n"
    "Runs the Plotwell site script on each SITE_FOLDER in turn, as \"Save & Run\n"
    "Script\" does in the editor, using the folder's config.json as it is on disk:\n"
    "  1. creates the folders of every available section, with its desk,\n"
    "     equipment and feature folders;\n"
    "  2. reads the barcodes in the photos of every desk folder and writes\n"
    "     room_manifest.csv;\n"
    "  3. gives every photo under the section folders its normalised name;\n"
    "  4. copies each distinct photo into \"All Photos\";\n"
    "a photo of more than 200,000,000 pixels is refused unread (an item\n"
    "failed), as a decompression bomb could claim any size;\n"
    "then checks the site (desks and equipment without photos or codes, codes\n"
    "and photos found in several folders, photos that could not be read),\n"
    "writes site_codes.csv and site_report.html and prints one \"Site check:\"\n"
    "line. Progress is printed on standard output. With several sites, one\n"
    "summary line per site follows its run; the sites share nothing, so a batch\n"
    "can also be spread with GNU parallel, one site per job.\n"
    "\n"
    "Exit status: 0 when every run did its work (findings of the check do not\n"
    "count); 1 when a run could not run (it fails or another run holds the\n"
    "site folder), and when config.json is missing, unreadable or not JSON\n"
    "(after its line); 2 on wrong usage; 3 when a run finished but some items\n"
    "failed (a folder, a photo that could not be read, renamed or copied, the\n"
    "manifest or the report not written) or were left for the next run (a\n"
    "photo that changed during the run): run that site again. With several\n"
    "sites, the worst of them (1, then 3, then 0).\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this text and exit\n"
    "  --version      print the program's version and exit\n"
    "  -q, --quiet    print only error lines, lines of photos left for the next\n"
    "                 run and the summary lines\n"
    "  --json         print the check's summary and findings as one JSON object\n"
    "                 per site on standard output; console lines go to\n"
    "                 standard error\n"
    "  --dry-run      change nothing on disk: print the folders a run would\n"
    "                 create, the renames and copies it would make, and the\n"
    "                 check of the photos as they are (played on a shadow of the\n"
    "                 site in a temporary folder, links to the photos)\n"
    "  --no-check     run the four steps only: no check, no site_codes.csv or\n"
    "                 site_report.html (as before the check; for benchmarks)\n"
    "  --check-only   run the check alone on the photos as they are: makes no\n"
    "                 folder, renames and copies nothing, writes no\n"
    "                 room_manifest.csv; writes site_codes.csv and\n"
    "                 site_report.html (not with --dry-run or --no-check)\n"
    "  --labels       write location_labels.html into each site folder instead\n"
    "                 of running: one label per desk and equipment folder, in\n"
    "                 the plan's order, on A4 sheets of 3 x 8 labels (70 x 37 mm),\n"
    "                 each with a QR code of plotwell:loc/{folder}, the folder's\n"
    "                 locator or name and its room (makes no folder)\n"
    "  --needing-attention\n"
    "                 with --labels: only the folders that need attention (the\n"
    "                 site check runs first, as with --check-only)\n"
    "  --no-cache     read and hash every photo, without the photo cache\n"
    "  --clear-cache  empty the photo cache, then run the sites given (if any)\n"
    "  --             end of options (for a folder whose name begins with -)\n"
    "\n"
    "Photo cache: what each photo gave (its barcodes, by its content) and its\n"
    "MD5 (by its file's stat data) are kept in\n"
    "$XDG_CACHE_HOME/plotwell/photos.sqlite (default\n"
    "~/.cache/plotwell/photos.sqlite), never in the site folder, so a rerun reads\n"
    "only new or changed photos; outputs are the same with or without it. The\n"
    "cache is shared by all runs of the user and kept under 200 MB. A cache that\n"
    "cannot be used gives one warning line on standard error.\n"
    "\n"
    "Review: site_review.json in the site folder, written by the editor's review\n"
    "view, holds what was settled by hand: codes typed for a folder, folders\n"
    "marked as having no label (with the reason), read texts struck as wrong.\n"
    "Every run's check uses it: a typed code counts as a code of its folder\n"
    "(symbology TYPED in site_codes.csv), a struck text is left out, a folder\n"
    "without label counts as documented. room_manifest.csv stays what the\n"
    "photos give. A site_review.json that cannot be read gives one warning line\n"
    "and a finding, and is left as it is.\n";

// What the command line asked for, filled by parse_arguments and only read afterwards. A
// combination of flags that makes no sense is refused there, so main does not test for it again.
struct Arguments {
    // Views into the strings of argv, not copies; those last until main returns. The order given
    // is the order of the runs, and a folder named twice is run twice.
    std::vector<std::string_view> sites;
    bool quiet = false;
    bool json = false;
    // Starts true, like cache below, because the option for it is a negative one: --no-check and
    // --no-cache turn them off, while the other flags turn something on.
    bool check = true;
    bool dry_run = false;
    bool check_only = false;
    bool cache = true;
    bool clear_cache = false;
    bool labels = false;
    bool needing_attention = false;
};

// Run stands for any valid command line, including --clear-cache with no site, where main's loop
// over the sites has nothing to do.
enum class Parse { Run, Help, Version, Usage };

// Reads the arguments once from left to right, then tests the combinations, so the order of the
// options does not matter for those tests. When the result is not Run, args may be half filled and
// main does not use it.
Parse parse_arguments(int argc, char** argv, Arguments& args) {
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A lone "-" is too short to be an option and counts as a folder. After "--" everything is
        // a folder: "-- -old" gives the site "-old", and a second "--" would be a site too.
        if (!options_done && arg.size() > 1 && arg.front() == '-') {
            // Help and version return at once, so what follows them is not looked at: "--help
            // --bogus" shows the help, but "--bogus --help" is wrong usage.
            if (arg == "-h" || arg == "--help")
                return Parse::Help;
            if (arg == "--version")
                return Parse::Version;
            if (arg == "--")
                options_done = true;
            else if (arg == "-q" || arg == "--quiet")
                args.quiet = true;
            else if (arg == "--json")
                args.json = true;
            else if (arg == "--no-check")
                args.check = false;
            else if (arg == "--dry-run")
                args.dry_run = true;
            else if (arg == "--check-only")
                args.check_only = true;
            else if (arg == "--no-cache")
                args.cache = false;
            else if (arg == "--clear-cache")
                args.clear_cache = true;
            else if (arg == "--labels")
                args.labels = true;
            else if (arg == "--needing-attention")
                args.needing_attention = true;
            else
                return Parse::Usage;
            continue;
        }
        // An empty argument, such as an unset shell variable in quotes, is refused here rather
        // than handed on as a folder name.
        if (arg.empty())
            return Parse::Usage;
        args.sites.push_back(arg);
    }
    // The check alone neither plays a run nor leaves the check out.
    if (args.check_only && (args.dry_run || !args.check))
        return Parse::Usage;
    // Labels are written instead of a run, never beside one.
    if (args.needing_attention && !args.labels)
        return Parse::Usage;
    // Without this test for sites, "--labels --clear-cache" would pass the last line below, which
    // lets --clear-cache stand alone.
    if (args.labels && (args.dry_run || args.check_only || !args.check || args.sites.empty()))
        return Parse::Usage;
    // No site is fine only when there is a cache to empty.
    return args.sites.empty() && !args.clear_cache ? Parse::Usage : Parse::Run;
}

// The lines --quiet keeps: what failed or was left, and the summaries.
bool shown_when_quiet(plotwell::LineKind kind) {
    using plotwell::LineKind;
    // A kind added to LineKind is hidden by --quiet until it is named here.
    return kind == LineKind::ItemError || kind == LineKind::RunError ||
           kind == LineKind::Deferred || kind == LineKind::Summary;
}

// Writes past the --quiet filter, which sits in options.out; a caller that uses this directly has
// its line printed in any case.
void print_line(bool to_stderr, std::string_view line) {
    if (to_stderr)
        plotwell::write_stderr_line(line);
    else
        plotwell::stdout_sink()(line);
}

// These are the process's exit statuses and also the "status" of the JSON objects, so scripts may
// depend on the numbers. They are not in order of gravity; severity() gives that.
constexpr int kStatusDone = 0;
constexpr int kStatusCouldNotRun = 1;
// Returned by main for a bad command line, before any site is looked at; a SiteOutcome does not
// hold it.
constexpr int kStatusUsage = 2;
constexpr int kStatusItemsFailed = 3;

// What one site's run came to, taken from the RunOutcome in main and read by site_json and
// site_summary_line. When the run throws, the copying is skipped, so the counts stay 0 and only
// status and failure are set.
struct SiteOutcome {
    int status = kStatusDone;
    // Filled together with kStatusCouldNotRun and empty otherwise; site_json leaves "error" out
    // when it is empty.
    std::string failure;
    plotwell::SiteCheckSummary summary;
    std::size_t photos_read = 0;
    std::size_t photos_from_cache = 0;
    std::size_t failed_items = 0;
    std::size_t deferred_items = 0;
};

// How bad a status is, for the worst of several sites.
int severity(int status) {
    // Status 3 is less bad than 1, so the plain maximum of the numbers would be wrong. For sites
    // ending 3, 1 and 0 the severities are 1, 2 and 0, and the batch exits with 1.
    switch (status) {
    case kStatusCouldNotRun:
        return 2;
    case kStatusItemsFailed:
        return 1;
    default:
        return 0;
    }
}

// Builds the object that --json prints for one site. The fields of the run come first and are
// present whatever happened; those of the check follow only when it ran, so a reader should test
// "checked" before using them.
nlohmann::json site_json(const fs::path& site, const SiteOutcome& outcome) {
    using nlohmann::json;
    json object = {{"site", site.string()}, {"status", outcome.status}};
    if (!outcome.failure.empty())
        object["error"] = outcome.failure;
    object["failed_items"] = outcome.failed_items;
    object["deferred_items"] = outcome.deferred_items;
    const plotwell::SiteCheckSummary& s = outcome.summary;
    object["photos_read"] = outcome.photos_read;
    object["photos_from_cache"] = outcome.photos_from_cache;
    object["checked"] = s.checked;
    // Complete: the check ran and found nothing left to do.
    object["complete"] = s.checked && plotwell::site_complete(s.result);
    // With --no-check the object ends here: "complete" is false, and there is no "findings" at all
    // rather than an empty array, which would read as a check that found nothing.
    if (!s.checked)
        return object;
    // The length of the "findings" array built below.
    object["open_items"] = s.result.findings.size();
    object["summary"] = s.line;
    object["desks"] = s.result.desks;
    object["desks_documented"] = s.result.desks_documented;
    object["desks_read"] = s.result.desks_read;
    object["desks_typed"] = s.result.desks_typed;
    object["desks_no_label"] = s.result.desks_no_label;
    object["codes"] = s.result.codes;
    object["codes_typed"] = s.result.codes_typed;
    object["rooms_left_out"] = s.result.rooms_left_out;
    object["report"] = s.report.string();
    object["codes_file"] = s.codes.string();
    if (!s.write_error.empty())
        object["write_error"] = s.write_error;
    json findings = json::array();
    for (const plotwell::Finding& f : s.result.findings) {
        // These five keys are in every finding, even when their text is empty. The keys after them
        // are left out when there is nothing to say.
        json item = {{"kind", std::string(plotwell::finding_kind_name(f.kind))},
                     {"room", f.room},
                     {"folder", f.folder},
                     {"folder_kind", f.folder_kind},
                     {"text", plotwell::finding_text(f)}};
        if (!f.subject.empty())
            item["subject"] = f.subject;
        if (!f.reason.empty())
            item["reason"] = f.reason;
        if (!f.folders.empty())
            item["folders"] = f.folders;
        if (!f.codes.empty())
            item["codes"] = f.codes;
        if (!f.other_folder.empty())
            item["other_folder"] = f.other_folder;
        // Where site_review.json takes part: the folders whose code was
        // typed, or the review's own entry.
        if (!f.typed_in.empty()) {
            item["typed"] = true;
            item["typed_in"] = f.typed_in;
        }
        if (f.kind == plotwell::FindingKind::ReviewOutsidePlan ||
            f.kind == plotwell::FindingKind::ReviewUnreadable)
            item["review"] = true;
        findings.push_back(std::move(item));
    }
    object["findings"] = std::move(findings);
    return object;
}

// Gives the one line per site that a batch prints, for example "Site /srv/a: finished, 8 of 10
// desks documented, 14 codes, 3 findings, 2 items failed". Without the check it is cut down to
// "Site /srv/a: finished, 2 items failed".
std::string site_summary_line(const fs::path& site, const SiteOutcome& outcome) {
    std::string line = "Site " + site.string() + ": ";
    if (outcome.status == kStatusCouldNotRun)
        return line + "failed: " + outcome.failure;
    // Put together first because both endings below need it. Each part brings its own leading
    // comma, so it stays empty when nothing failed or was left.
    std::string failed;
    if (outcome.failed_items > 0)
        failed += ", " + std::to_string(outcome.failed_items) + " items failed";
    if (outcome.deferred_items > 0)
        failed += ", " + std::to_string(outcome.deferred_items) + " left for the next run";
    const plotwell::SiteCheckSummary& s = outcome.summary;
    if (!s.checked)
        return line + "finished" + failed;
    line += "finished, " + std::to_string(s.result.desks_documented) + " of " +
            std::to_string(s.result.desks) + " desks documented, " +
            std::to_string(s.result.codes) + " codes, " + std::to_string(s.result.findings.size()) +
            " findings";
    if (!s.write_error.empty())
        line += ", report not written";
    return line + failed;
}

} // namespace

// Parses the arguments, sets up the process and the options that all sites share, empties or opens
// the photo cache, then either writes labels or runs the sites one after another. Help, version
// and wrong usage return before the reader launcher is started.
int main(int argc, char** argv) {
    Arguments args;
    switch (parse_arguments(argc, argv, args)) {
    case Parse::Help:
        std::fputs(kHelp, stdout);
        return 0;
    case Parse::Version:
        std::printf("plotwell-run %s\n", plotwell::kAppVersion);
        return 0;
    case Parse::Usage:
        plotwell::write_stderr_line(kUsage);
        return kStatusUsage;
    case Parse::Run:
        break;
    }

    // Readers are forked from a process made now, while this one has no
    // other thread.
    plotwell::start_reader_launcher();
    // The same Qt set-up as in the editor (locale, plug-in paths).
    QCoreApplication app(argc, argv);
    // With --json, standard output carries nothing but the objects, one per line, so that it can
    // be piped into a parser; the lines for people move to standard error.
    const bool lines_to_stderr = args.json;
    plotwell::ScriptOptions options;
    options.site_check = args.check;
    // Worker threads for photos; PLOTWELL_THREADS overrides one per core.
    if (const char* threads = std::getenv("PLOTWELL_THREADS"))
        options.threads = static_cast<unsigned>(std::strtoul(threads, nullptr, 10));
    // For the benchmark's comparison only: photos read in this process.
    if (const char* in_process = std::getenv("PLOTWELL_BENCH_READ_IN_PROCESS"))
        options.reader_processes = std::string_view(in_process) != "1";
    // With several sites, --quiet prints one summary line per site after its
    // run, in place of the run's own.
    const bool quiet_several = args.quiet && args.sites.size() > 1;
    // The filter that lines sent to options.out pass through. It holds args by reference, which
    // works because args is declared before options in main and so outlives it.
    options.out = [&args, lines_to_stderr, quiet_several](plotwell::LineKind kind,
                                                          std::string_view line) {
        // Has to come before the --quiet test, since shown_when_quiet lets Summary lines through.
        if (quiet_several && kind == plotwell::LineKind::Summary)
            return;
        if (!args.quiet || shown_when_quiet(kind))
            print_line(lines_to_stderr, line);
    };

    const auto warn = [](std::string_view line) { plotwell::write_stderr_line(line); };
    if (args.clear_cache) {
        // A damaged database is made again here, so no warning before.
        plotwell::PhotoCache emptied(plotwell::PhotoCache::default_folder());
        // Returning here means that no site is run when the cache could not be emptied, even if
        // sites were given. The block's own PhotoCache is gone before the one for the runs is
        // opened below.
        if (!emptied.clear()) {
            warn("Error: could not empty the photo cache " + emptied.database().string());
            return 1;
        }
    }
    // Lives in main, outside the loops, because options.cache points into it and one cache serves
    // all the sites.
    std::optional<plotwell::PhotoCache> cache;
    if (args.cache && !args.sites.empty()) {
        cache.emplace(plotwell::PhotoCache::default_folder(), warn);
        // An unusable cache does not stop the program: options.cache is left as it was and the
        // runs go on without it.
        if (cache->usable())
            options.cache = &*cache;
    }

    // Labels take the place of the runs, so this branch returns by itself. A site that fails does
    // not stop the ones after it, but it makes the final status 1, even if the later sites
    // succeed.
    if (args.labels) {
        int status = kStatusDone;
        const plotwell::LabelChoice choice = args.needing_attention
                                                 ? plotwell::LabelChoice::NeedingAttention
                                                 : plotwell::LabelChoice::EveryFolder;
        for (const std::string_view text : args.sites) {
            const plotwell::SiteContext site =
                plotwell::site_context_for(plotwell::site_folder_from_argument(text));
            const plotwell::Result<plotwell::LabelsWritten> written =
                plotwell::write_location_labels(site, choice, options);
            if (written) {
                options.out(plotwell::LineKind::Summary, plotwell::labels_written_line(*written));
            } else {
                status = kStatusCouldNotRun;
                // Sent straight to standard error and not through options.out, so --quiet cannot
                // hide it.
                plotwell::write_stderr_line("Error: location labels not written for " +
                                            site.base_dir.string() + ": " + written.error());
            }
        }
        return status;
    }

    // Holds a status, not a severity. It starts at 0, which is also the result when only
    // --clear-cache was given.
    int worst = 0;
    const bool several = args.sites.size() > 1;
    for (const std::string_view text : args.sites) {
        const plotwell::SiteContext site =
            plotwell::site_context_for(plotwell::site_folder_from_argument(text));
        SiteOutcome outcome;
        // Caught for each site, so that an exception from one run becomes that site's outcome and
        // the batch goes on with the next.
        try {
            // At most one of the two flags is set here, as parse_arguments refuses them together;
            // with neither, it is the full run.
            const plotwell::RunOutcome run = args.dry_run ? plotwell::run_dry(site, options)
                                             : args.check_only
                                                 ? plotwell::run_check_only(site, options)
                                                 : plotwell::run_script_logic(site, options);
            outcome.summary = run.check;
            outcome.photos_read = run.photos_read;
            outcome.photos_from_cache = run.photos_from_cache;
            outcome.failed_items = run.failed_items;
            outcome.deferred_items = run.deferred_items;
            // Tested before complete(), so that a run that never started gets status 1 and not 3.
            if (!run.ran) {
                outcome.status = kStatusCouldNotRun;
                outcome.failure = "config.json missing or not JSON";
            } else if (!run.complete()) {
                // Failed or deferred work counts here, findings of the check do not: a site can
                // end with status 0 and still have "complete" false in its JSON object.
                outcome.status = kStatusItemsFailed;
            }
        } catch (const std::exception& e) {
            outcome.status = kStatusCouldNotRun;
            outcome.failure = e.what();
            plotwell::write_stderr_line(std::string("Failed to run script: ") + e.what());
        }
        // Compares by severity but stores the status, which is what the process has to return.
        if (severity(outcome.status) > severity(worst))
            worst = outcome.status;
        // Bypasses options.out, which under --quiet drops the Summary lines of the runs themselves
        // in favour of this one.
        if (several)
            print_line(lines_to_stderr, site_summary_line(site.base_dir, outcome));
        // An indent of -1 keeps the object on one line. The replace handler matters for paths and
        // texts that are not valid UTF-8, which Linux file names may be: the default handler would
        // throw, here outside the try, and end the batch.
        if (args.json)
            plotwell::stdout_sink()(
                site_json(site.base_dir, outcome)
                    .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    return worst;
}
