/*
 * Builds the result box's texts from plain counts and lines and keeps no state: one function fills
 * the headline and flags of a run that ended, the other joins the groups of detail lines.
 */
#include "editor/run_details.h"

#include <QStringList>

namespace plotwell {

// Both flags are written on either path, so values left in the summary from before do not survive;
// the informative text, details and paths are left alone.
void set_ended_box(std::size_t failed_items, RunSummary& summary) {
    summary.failed = false;
    if (failed_items == 0) {
        summary.title = QStringLiteral("Success");
        summary.text = QStringLiteral("Script finished successfully!");
        summary.warning = false;
        return;
    }
    summary.title = QStringLiteral("Finished with errors");
    summary.text = failed_items == 1
                       ? QStringLiteral("Script finished, but 1 item failed.")
                       : QStringLiteral("Script finished, but %1 items failed.").arg(failed_items);
    summary.warning = true;
}

QString run_details(const std::vector<std::string>& failed_lines,
                    const std::vector<std::string>& findings,
                    const std::vector<std::string>& console_lines) {
    QStringList out;
    const auto group = [&out](const char* heading, const std::vector<std::string>& lines,
                              bool trim) {
        if (lines.empty())
            return;
        // The empty entry becomes a blank line on joining, and only between groups: a failed line
        // " a " and a console line "x" give "Failed items:", "a", "", "Console lines of the run:",
        // "x".
        if (!out.isEmpty())
            out << QString();
        out << QString::fromUtf8(heading);
        for (const std::string& line : lines) {
            const QString text = QString::fromStdString(line);
            out << (trim ? text.trimmed() : text);
        }
    };
    group("Failed items:", failed_lines, true);
    group("Findings of the site check:", findings, false);
    group("Console lines of the run:", console_lines, false);
    return out.join(QLatin1Char('\n'));
}

} // namespace plotwell
