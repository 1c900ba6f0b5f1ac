/*
 * Builds the table as one string in memory: a fixed header, then a row for each code with its
 * folder's four fields repeated in front, so a folder without codes leaves no row.
 */
#include "script/site_codes_csv.h"

#include "base/utf8.h"
#include "script/manifest_csv.h"

namespace plotwell {

std::string site_codes_csv(const std::vector<CheckFolder>& folders) {
    std::string out = "room,folder,kind,locator,code,symbology,photo\r\n";
    for (const CheckFolder& folder : folders) {
        for (const CheckCode& code : folder.codes) {
            const std::string* fields[] = {&folder.room,    &folder.folder, &folder.kind,
                                           &folder.locator, &code.text,     &code.symbology,
                                           &code.photo};
            bool first = true;
            for (const std::string* field : fields) {
                if (!first)
                    out += ',';
                first = false;
                // The CSV quoting comes last, so that it covers the finished cell text.
                append_csv_field(out, as_text_cell(utf8::repaired(*field)));
            }
            out += "\r\n";
        }
    }
    return out;
}

} // namespace plotwell
