/*
 * Turns the report of a finished run into the texts, flags and paths of the result box.
 * run_summary first sorts out stopped and failed runs, which return early with their own wording
 * and no site findings. A run that ended gets its headline from the number of failed and deferred
 * lines, may then be turned into a warning by settings findings, and last gets the site check's
 * lines and the paths to open. The helpers alter the same summary in turn, so their order matters.
 */
#include "editor/run_summary.h"

#include <filesystem>
#include <system_error>

#include <QStringList>

#include "editor/run_details.h"
#include "script/site_check.h"
#include "script/site_verdict.h"

namespace plotwell {

namespace {

// Callers ask for this only when there are failed lines, so a count of zero does not occur.
QString failed_items(std::size_t count) {
    return count == 1 ? QStringLiteral("1 item failed; the details list it.")
                      : QStringLiteral("%1 items failed; the details list them.").arg(count);
}

// The numbers are the last done counts reported in each phase, so a phase not reached before the
// stop shows 0.
QString work_done(const RunReport& report) {
    return QStringLiteral("Done before the stop: %1 folders created, %2 photos read, "
                          "%3 photos named, %4 photos consolidated.")
        .arg(report.folders_created)
        .arg(report.photos_read)
        .arg(report.photos_named)
        .arg(report.photos_consolidated);
}

// The check's summary line under the headline, and the report and the site
// folder to open.
void add_site_check(const RunReport& report, RunSummary& summary) {
    const SiteCheckSummary& check = report.check;
    if (!check.checked)
        return;
    QStringList informative;
    // Keeps what is already there, such as the hint about failed items, above the check's two
    // lines; an empty text is skipped so that no blank line leads.
    if (!summary.informative.isEmpty())
        informative << summary.informative;
    informative << QString::fromStdString(check.line);
    informative << QString::fromStdString(verdict_sentence(check.result));
    summary.informative = informative.join(QLatin1Char('\n'));
    // The overload with an error code does not throw. When the report file cannot be found,
    // report_path stays as it was and the rest of the summary is still filled.
    std::error_code ec;
    if (!check.report.empty() && std::filesystem::is_regular_file(check.report, ec))
        summary.report_path = QString::fromStdString(check.report.string());
    if (!report.site_folder.empty())
        summary.folder_path = QString::fromStdString(report.site_folder.string());
}

// A run that made nothing for a room (a setting that does not read, no room
// switched on) did not do what was asked of it: a warning, never a success.
void warn_of_settings(const RunReport& report, RunSummary& summary) {
    if (!report.check.checked)
        return;
    // Only "setting" decides whether there is a warning; "no_room" just picks the wording, and
    // wins when other settings findings are present too.
    bool no_room = false;
    bool setting = false;
    for (const Finding& finding : report.check.result.findings) {
        no_room = no_room || finding.kind == FindingKind::NoRoomSwitchedOn;
        setting = setting || is_setting_finding(finding.kind);
    }
    if (!setting)
        return;
    summary.warning = true;
    summary.failed = false;
    // A title that starts with "Finished" was set for failed items, and its count is kept. Only
    // the "Success" headline is replaced, which is why set_ended_box has to run first.
    if (!summary.title.startsWith(QStringLiteral("Finished"))) {
        summary.title = QStringLiteral("Finished with errors");
        summary.text = no_room ? QStringLiteral("Script finished, but no room is switched on: "
                                                "nothing was made.")
                               : QStringLiteral("Script finished, but a setting did not read: "
                                                "nothing was made where it applies.");
    }
}

std::vector<std::string> finding_lines(const RunReport& report) {
    std::vector<std::string> lines;
    if (report.check.checked)
        for (const Finding& finding : report.check.result.findings)
            lines.push_back(finding_text(finding));
    return lines;
}

} // namespace

RunSummary run_summary(const RunReport& report) {
    RunSummary summary;
    // Tested before ok, because a stopped run has ok false as well and would otherwise be shown as
    // an error with an empty description.
    if (report.stopped) {
        summary.title = QStringLiteral("Stopped");
        summary.text = QStringLiteral("Script stopped.");
        summary.informative = work_done(report);
        if (!report.error_lines.empty())
            summary.informative += QLatin1Char('\n') + failed_items(report.error_lines.size());
        // The site check's result is filled in only for a run that ended, so the findings group is
        // left empty here.
        summary.details = run_details(report.error_lines, {}, report.lines);
        return summary;
    }
    if (!report.ok) {
        summary.title = QStringLiteral("Error");
        summary.text = QStringLiteral("Failed to run script: %1").arg(report.error);
        summary.failed = true;
        if (!report.error_lines.empty())
            summary.informative = failed_items(report.error_lines.size());
        summary.details = run_details(report.error_lines, {}, report.lines);
        return summary;
    }
    // A run in which items failed did not do all of its work: a warning,
    // never a success. Photos left for the next run count among them.
    const std::size_t failed = report.count(LineKind::ItemError) + report.count(LineKind::RunError);
    // The three kinds counted are those of is_failure_kind, so the headline's number equals the
    // lines under "Failed items". Two item errors, one run error and one deferred photo give "4
    // items failed" and the added line "1 photo changed during the run; run again."
    const std::size_t left = report.count(LineKind::Deferred);
    set_ended_box(failed + left, summary);
    if (failed + left > 0) {
        QStringList informative;
        informative << (failed + left == 1
                            ? QStringLiteral("The details list it under \"Failed items\".")
                            : QStringLiteral("The details list them under \"Failed items\"."));
        if (left > 0)
            informative << (left == 1 ? QStringLiteral("1 photo changed during the run; run again.")
                                      : QStringLiteral("%1 photos changed during the run; run "
                                                       "again.")
                                            .arg(left));
        summary.informative = informative.join(QLatin1Char('\n'));
    }
    warn_of_settings(report, summary);
    add_site_check(report, summary);
    summary.details = run_details(report.error_lines, finding_lines(report), report.lines);
    return summary;
}

} // namespace plotwell
