#include "editor/run_summary.h"

#include <filesystem>
#include <system_error>

#include <QStringList>

#include "script/site_check.h"

namespace plotwell {

namespace {

QString joined(const std::vector<std::string>& lines) {
    QStringList out;
    for (const std::string& line : lines)
        out << QString::fromStdString(line).trimmed();
    return out.join(QLatin1Char('\n'));
}

QString failed_items(std::size_t count) {
    return count == 1 ? QStringLiteral("1 item failed; the details list it.")
                      : QStringLiteral("%1 items failed; the details list them.").arg(count);
}

QString work_done(const RunReport& report) {
    return QStringLiteral("Done before the stop: %1 folders created, %2 photos read, "
                          "%3 photos named, %4 photos consolidated.")
        .arg(report.folders_created)
        .arg(report.photos_read)
        .arg(report.photos_named)
        .arg(report.photos_consolidated);
}

// The check's summary line under the failed items, its findings in the
// details after the error lines, and the report and the site folder to open.
void add_site_check(const RunReport& report, RunSummary& summary) {
    const SiteCheckSummary& check = report.check;
    if (!check.checked)
        return;
    QStringList informative;
    if (!summary.informative.isEmpty())
        informative << summary.informative;
    informative << QString::fromStdString(check.line);
    summary.informative = informative.join(QLatin1Char('\n'));
    QStringList details;
    if (!summary.details.isEmpty())
        details << summary.details;
    for (const Finding& finding : check.result.findings)
        details << QString::fromStdString(finding_text(finding));
    summary.details = details.join(QLatin1Char('\n'));
    std::error_code ec;
    if (!check.report.empty() && std::filesystem::is_regular_file(check.report, ec))
        summary.report_path = QString::fromStdString(check.report.string());
    if (!report.site_folder.empty())
        summary.folder_path = QString::fromStdString(report.site_folder.string());
}

// Every console line of the run, after what failed, under a heading of
// their own.
void add_console(const RunReport& report, RunSummary& summary) {
    if (report.lines.empty())
        return;
    QStringList details;
    if (!summary.details.isEmpty())
        details << summary.details << QString();
    details << QStringLiteral("Console lines of the run:");
    for (const std::string& line : report.lines)
        details << QString::fromStdString(line);
    summary.details = details.join(QLatin1Char('\n'));
}

} // namespace

RunSummary run_summary(const RunReport& report) {
    RunSummary summary;
    summary.details = joined(report.error_lines);
    if (report.stopped) {
        summary.title = QStringLiteral("Stopped");
        summary.text = QStringLiteral("Script stopped.");
        summary.informative = work_done(report);
        if (!report.error_lines.empty())
            summary.informative += QLatin1Char('\n') + failed_items(report.error_lines.size());
        add_console(report, summary);
        return summary;
    }
    if (!report.ok) {
        summary.title = QStringLiteral("Error");
        summary.text = QStringLiteral("Failed to run script: %1").arg(report.error);
        summary.failed = true;
        if (!report.error_lines.empty())
            summary.informative = failed_items(report.error_lines.size());
        add_console(report, summary);
        return summary;
    }
    const std::size_t failed = report.count(LineKind::ItemError);
    const std::size_t left = report.count(LineKind::Deferred);
    const std::size_t refused = report.count(LineKind::RunError);
    if (failed + left + refused == 0) {
        summary.title = QStringLiteral("Success");
        summary.text = QStringLiteral("Script finished successfully!");
    } else {
        // A run in which items failed did not do all of its work: shown as
        // a failure, never as a success.
        summary.title = QStringLiteral("Finished with errors");
        summary.text = QStringLiteral("Script finished, but some items failed.");
        summary.failed = true;
        QStringList informative;
        if (failed + refused > 0)
            informative << failed_items(failed + refused);
        if (left > 0)
            informative << (left == 1 ? QStringLiteral("1 photo changed during the run; run again.")
                                      : QStringLiteral("%1 photos changed during the run; run "
                                                       "again.")
                                            .arg(left));
        summary.informative = informative.join(QLatin1Char('\n'));
    }
    add_site_check(report, summary);
    add_console(report, summary);
    return summary;
}

} // namespace plotwell
