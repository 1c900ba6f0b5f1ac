#pragma once
// The configuration's values that a run cannot read, and what follows from
// each: a count that is no number makes no folders, a pod range that does
// not read or runs backwards makes no pod desks. The values stay stored as
// typed; the site check names them.

#include <vector>

#include "config/json_document.h"
#include "script/site_check.h"

namespace plotwell {

// One UnreadSetting finding per value of a section taking part in the run
// that does not read (subject: the key; reason: the value and what
// followed, e.g. "desk_count 'eight' does not read as a number: no desks
// made for Helpdesk"), in file order; one NoRoomSwitchedOn finding when no
// section takes part. Values of the wrong type are left to the folder
// phase, which stops the run over them.
std::vector<Finding> setting_findings(const Json& config);

} // namespace plotwell
