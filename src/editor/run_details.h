#pragma once
// The parts of the result box that follow from what a run left behind: the
// box of a run that ended (success, or a warning when items failed) and the
// details, each group under its heading.

#include <cstddef>
#include <string>
#include <vector>

#include <QString>

#include "widgets/result_box.h"

namespace plotwell {

// The title, headline and icon of a run that ended: "Success" / "Script
// finished successfully!" when no item failed; otherwise a warning,
// "Finished with errors" / "Script finished, but N items failed." (one
// item: "1 item failed.").
void set_ended_box(std::size_t failed_items, RunSummary& summary);

// The details: the failed items, then the site check's findings, then the
// run's console lines, each group under its heading and after a blank line;
// groups without lines are left out. Empty when all three are empty.
QString run_details(const std::vector<std::string>& failed_lines,
                    const std::vector<std::string>& findings,
                    const std::vector<std::string>& console_lines);

} // namespace plotwell
