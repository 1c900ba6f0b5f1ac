#pragma once
// The update check itself: runs on the background worker, never touches a
// widget, and reports through console lines.

#include <functional>
#include <optional>
#include <string>

#include "base/console.h"
#include "base/result.h"
#include "update/update_settings.h"

namespace plotwell {

inline constexpr const char* kPatchNotesFallback = "See release page for details.";

struct UpdateOffer {
    std::string version; // as written in the listing
    std::string notes;   // the patch notes, or the fallback text
};

// Hands an offer over to the user-interface thread. Fails with a description
// when that is no longer possible (the window is gone).
using OfferHandOver = std::function<Result<void>(UpdateOffer offer)>;

// The worker's whole check: fetches the listing, picks the latest version and,
// when it is newer than settings.app_version, runs fetch_and_show_update.
// Every failure ends it with "Update check failed: {error}"; it never throws.
void perform_update_check(const UpdateSettings& settings, const LineSink& out,
                          const OfferHandOver& hand_over);

// Fetches the patch notes of `version` (falling back to kPatchNotesFallback)
// and hands the offer over. Fails as the hand-over does.
Result<void> fetch_and_show_update(const UpdateSettings& settings, const std::string& version,
                                   const LineSink& out, const OfferHandOver& hand_over);

} // namespace plotwell
