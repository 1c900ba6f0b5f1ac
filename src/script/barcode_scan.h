#pragma once
// Phase 2: the barcodes in the photos of every desk folder.

#include <string>
#include <vector>

#include "script/desk_record.h"
#include "script/run_context.h"

namespace plotwell {

// The distinct barcode texts of each desk folder, in the order first found,
// one list per desk record. Prints the phase's lines in record order, exactly
// as scanning the folders one by one would; photos are decoded on
// run.threads() threads. `decoder_available` false gives every desk its skip
// line and an empty list.
std::vector<std::vector<std::string>> scan_desk_folders(const std::vector<DeskRecord>& desks,
                                                        RunContext& run, bool decoder_available);

} // namespace plotwell
