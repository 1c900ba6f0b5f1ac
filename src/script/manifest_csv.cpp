/*
 * Builds the manifest's text in memory: a warning row, a blank row, the header, then a row per
 * desk. Every cell passes through append_row, which first makes it plain text for spreadsheets and
 * then quotes it for CSV. The overload for scan results reduces each code to its text and hands
 * over to the other.
 */
#include "script/manifest_csv.h"

#include <algorithm>
#include <string_view>

namespace plotwell {

void append_csv_field(std::string& out, const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        // A quote inside a quoted field is doubled: 5" pipe is written as "5"" pipe".
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

std::string as_text_cell(std::string cell) {
    constexpr std::string_view kFormulaStarts = "=+-@\t\r";
    if (!cell.empty() && kFormulaStarts.find(cell.front()) != std::string_view::npos)
        cell.insert(cell.begin(), '\'');
    return cell;
}

namespace {
void append_row(std::string& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        // The apostrophe goes in before quoting, so it lands inside the quotes: =A1,B1 becomes
        // "'=A1,B1".
        append_csv_field(out, as_text_cell(fields[i]));
    }
    out += "\r\n";
}
} // namespace

std::string manifest_text(const std::vector<DeskRecord>& desks,
                          const std::vector<std::vector<std::string>>& barcodes) {
    std::size_t most = 0;
    for (const auto& list : barcodes)
        most = std::max(most, list.size());

    std::string out;
    append_row(out, {kManifestWarning});
    // No fields at all give just the line end, a blank row.
    append_row(out, {});
    std::vector<std::string> header = {"Section", "Desk Locator", "Type"};
    // Without desks the header keeps its three fixed columns; with desks but no codes it gets a
    // single "Barcode" column.
    if (!desks.empty()) {
        if (most == 0)
            header.emplace_back("Barcode");
        for (std::size_t i = 1; i <= most; ++i)
            header.push_back("Barcode " + std::to_string(i));
    }
    append_row(out, header);

    const std::size_t columns = std::max<std::size_t>(most, 1);
    std::vector<std::string> row;
    for (std::size_t d = 0; d < desks.size(); ++d) {
        row = {desks[d].folder, desks[d].desk, desks[d].type};
        // Lists and desks are paired by index, so barcodes needs at least as many lists as there
        // are desks.
        const std::vector<std::string>& found = barcodes[d];
        row.insert(row.end(), found.begin(), found.end());
        // Pads short rows to the header's width: with at most 3 codes, a desk with one gets 6
        // cells, two of them empty. No code is cut, as no list is longer than most.
        row.resize(3 + columns);
        append_row(out, row);
    }
    return out;
}

} // namespace plotwell

namespace plotwell {

std::string manifest_text(const std::vector<DeskRecord>& desks,
                          const std::vector<DeskCodes>& barcodes) {
    std::vector<std::vector<std::string>> texts;
    texts.reserve(barcodes.size());
    for (const DeskCodes& codes : barcodes) {
        // A desk without codes still gets its empty list, which keeps the indexes in step.
        std::vector<std::string>& list = texts.emplace_back();
        list.reserve(codes.size());
        for (const DeskCode& code : codes)
            list.push_back(code.text);
    }
    return manifest_text(desks, texts);
}

} // namespace plotwell
