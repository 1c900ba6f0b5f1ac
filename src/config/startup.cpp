/*
 * Creates the configuration file when it is missing and brings the locators in an existing one in
 * line with the site's prefix, reporting through a line sink. A failed creation is returned to the
 * caller, while a failed locator update goes to the sink and the function simply returns. The
 * update works on the document in memory and writes it back once, if something changed.
 */
#include "config/startup.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "config/attributes.h"
#include "config/default_config.h"
#include "config/json_document.h"

namespace plotwell {

namespace fs = std::filesystem;

Result<void> ensure_config_exists(const SiteContext& site, const LineSink& out) {
    // With an error_code, fs::exists reports a failed check through `ec` instead of throwing.
    std::error_code ec;
    // A file, a folder or a link to an existing target all count as present.
    if (fs::exists(site.config_path, ec))
        return {};

    const std::string path = site.config_path.string();
    out("'" + path + "' not found. Creating with default values.");
    // A failed write returns here, before the success line is sent.
    if (Result<void> written = write_config(site.config_path, default_configuration()); !written)
        return written;
    out("Successfully created '" + path + "'");
    return {};
}

std::string config_error_text(const std::string& error, const SiteContext& site) {
    return "Error creating default config file: " + error +
           "\n\nLocation: " + site.config_path.string() +
           "\n\nPlease ensure the application is in a writable folder (e.g., Documents or "
           "Desktop) and NOT running directly from a Read-Only DMG or Zip.";
}

namespace {

constexpr std::array<std::string_view, 3> kLocatorKeys = {kRoomLocator, kDesksStartLocator,
                                                          kDesksEndLocator};

// The locator with its first dot-separated part replaced by the prefix, or
// nullopt when it stays as it is.
std::optional<std::string> reprefixed(const Json& value, const std::string& prefix) {
    if (!value.is_string())
        return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    const auto dot = text.find('.');
    // Without a dot there is no first part to replace, so the text is left alone.
    if (dot == std::string::npos)
        return std::nullopt;
    // The dot behind the prefix is part of the test: with prefix "hq", "hq.room" stays as it is,
    // but "hq2.room" does not match and becomes "hq.room".
    if (text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0 &&
        text[prefix.size()] == '.')
        return std::nullopt;
    // The tail keeps its leading dot, so "old.room.a" becomes "hq.room.a".
    return prefix + text.substr(dot);
}

} // namespace

void update_locators(const SiteContext& site, const LineSink& out) {
    const auto report = [&](const std::string& error) {
        out("Error checking/updating config locators: " + error);
    };

    std::error_code ec;
    if (!fs::exists(site.config_path, ec))
        return;

    ConfigRead read = read_config(site.config_path);
    if (!read) {
        // A file that disappears between the check above and the read is treated like one that was
        // never there, without a report.
        if (read.failure() != ReadFailure::Absent)
            report(read.error());
        return;
    }
    // A reference into `read`, so the edits below change the very document that is written at the
    // end.
    Json& doc = *read;
    if (!doc.is_object()) {
        report("the configuration is not a JSON object");
        return;
    }

    bool changed = false;
    for (auto& [section_key, section] : doc.items()) {
        // A section that is not an object is passed over and left unchanged.
        if (!section.is_object())
            continue;
        for (const std::string_view key : kLocatorKeys) {
            auto it = section.find(std::string(key));
            if (it == section.end())
                continue;
            auto updated = reprefixed(*it, site.site_prefix);
            if (!updated)
                continue;
            // Copied before the assignment below replaces the text, because the message needs
            // both.
            const std::string old = it->get<std::string>();
            *it = *updated;
            changed = true;
            out("Updated " + section_key + "." + std::string(key) + ": '" + old + "' -> '" +
                *updated + "'");
        }
    }
    // Leaves the file untouched when the prefixes already match, so repeated runs do not rewrite
    // it.
    if (!changed)
        return;
    if (const Result<void> written = write_config(site.config_path, doc); !written) {
        report(written.error());
        return;
    }
    out("Configuration updated with new site prefix: " + site.site_prefix);
}

} // namespace plotwell
