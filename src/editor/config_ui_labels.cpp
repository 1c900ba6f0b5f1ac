// The "Location Labels" button: the site's label sheet written for printing.

#include <string>

#include "editor/config_ui.h"
#include "script/location_label_file.h"

namespace plotwell {

void ConfigUI::write_labels() {
    // The labels follow the plan as saved: edits are saved first.
    if (has_unsaved_edits() && !save_config())
        return;
    ScriptOptions quiet;
    quiet.out = nullptr;
    const Result<LabelsWritten> written =
        write_location_labels(site_, LabelChoice::EveryFolder, quiet);
    if (!written) {
        dialogs_.error(this, "Error",
                       QString::fromStdString("Location labels not written: " + written.error()));
        return;
    }
    // An empty sheet says why: no room is switched on yet.
    const std::string how = written->labels == 0
                                ? "\n\nThe plan has no desk or equipment folder yet: switch a room "
                                  "on (Room Available) and write the labels again."
                                : "\n\nOpen it in a browser and print it at 100% scale on A4 "
                                  "sheets of 3 x 8 labels of 70 x 37 mm.";
    dialogs_.information(this, "Location Labels",
                         QString::fromStdString(labels_written_line(*written) + how));
}

} // namespace plotwell
