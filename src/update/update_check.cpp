/*
 * Looks for a newer version on the update server and hands an offer with its patch notes to the
 * caller's function. The listing is fetched, scanned for versions and sorted, and the last one is
 * compared with the running version; only a newer one leads to fetch_and_show_update. Progress and
 * failures are told as lines to `out`.
 */
#include "update/update_check.h"

#include <exception>
#include <utility>

#include "base/utf8.h"
#include "update/http_get.h"
#include "update/listing_scan.h"
#include "update/versions.h"

namespace plotwell {

namespace {

// Leaves user_agent empty. The listing request adds its own; the patch notes request goes out
// without one.
HttpGetOptions request_options(const UpdateSettings& settings) {
    HttpGetOptions options;
    options.ca_file = settings.ca_file;
    options.timeout_seconds = settings.timeout_seconds;
    return options;
}

// The body of `url` as UTF-8 text, or the failure.
HttpGetResult fetch_text(const std::string& url, const HttpGetOptions& options) {
    // A body that is not valid UTF-8 counts as a failed request, so callers only handle text that
    // decodes.
    HttpGetResult result = http_get(url, options);
    if (result.ok()) {
        if (auto error = utf8::position_error(*result))
            return Error{std::move(*error)};
    }
    return result;
}

void check(const UpdateSettings& settings, const LineSink& out, const OfferHandOver& hand_over) {
    out("[Update] Checking URL: " + settings.base_url);
    HttpGetOptions options = request_options(settings);
    options.user_agent = "PlotwellApp/" + settings.app_version;
    const HttpGetResult listing = fetch_text(settings.base_url, options);
    if (!listing.ok()) {
        out("Update check failed: " + listing.error());
        return;
    }
    out("[Update] Manifest fetched (" + std::to_string(listing->size()) +
        " bytes). Parsing versions...");

    std::vector<std::string> versions = scan_listing(*listing);
    out("[Update] Found versions: " + format_version_list(versions));
    if (versions.empty()) {
        out("[Update] No valid versions found.");
        return;
    }
    // Sorting puts the latest version at the end. The empty list has returned above, which back()
    // relies on.
    versions = sort_versions(std::move(versions));
    // Refers into `versions`, which must not be changed from here on.
    const std::string& latest = versions.back();
    out("[Update] Latest version on server: " + latest + " (Current: " + settings.app_version +
        ")");
    if (!is_newer_version(latest, settings.app_version, out)) {
        out("[Update] No update required.");
        return;
    }
    out("[Update] Update available: " + latest);
    if (const Result<void> shown = fetch_and_show_update(settings, latest, out, hand_over); !shown)
        out("Update check failed: " + shown.error());
}

} // namespace

// No std::exception leaves this function, not even one thrown by `out` or `hand_over` during the
// check; it becomes a failure line instead.
void perform_update_check(const UpdateSettings& settings, const LineSink& out,
                          const OfferHandOver& hand_over) {
    try {
        check(settings, out, hand_over);
    } catch (const std::exception& e) {
        out(std::string("Update check failed: ") + e.what());
    }
}

Result<void> fetch_and_show_update(const UpdateSettings& settings, const std::string& version,
                                   const LineSink& out, const OfferHandOver& hand_over) {
    out("[Update] Fetching patch notes for " + version + "...");
    // Starts with the fallback text, so the offer has notes to show even when the request below
    // fails.
    UpdateOffer offer{version, kPatchNotesFallback};
    // The version is joined to base_url without a separator, so base_url must end with a slash.
    HttpGetResult notes =
        fetch_text(settings.base_url + version + "/patch_notes.txt", request_options(settings));
    if (notes.ok()) {
        offer.notes = std::move(*notes);
        out("[Update] Patch notes fetched successfully.");
    } else {
        out("[Update] Could not fetch patch notes: " + notes.error());
    }
    // The result is that of the hand-over alone; missing patch notes are told in a line and do not
    // make it a failure.
    return hand_over(std::move(offer));
}

} // namespace plotwell
