/*
 * Applies the review to the folders of a site check and reports what could not be applied. An
 * entry whose path matches a planned folder changes that folder in place; one for another path
 * becomes a finding, with a room looked up for it where possible. A review that cannot be read
 * leaves the folders untouched and yields a single finding and a line in the run's output. Lookups
 * hold pointers into the folder list, so the list must not grow or shrink while entries are
 * applied.
 */
#include "script/site_review_check.h"

#include "script/location_code.h"

#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace plotwell {

namespace {

// Linear in the folder's codes and the entry's texts: a review of 100,000
// typed codes for one folder is applied as fast as one spread over many.
void apply_entry(CheckFolder& folder, const FolderReview& entry) {
    folder.rejected = entry.rejected;
    const std::unordered_set<std::string_view> rejected(entry.rejected.begin(),
                                                        entry.rejected.end());
    // Strikes only codes that were read; a typed code with the same text stays. This has to come
    // before `known` is filled: with A and B read, A rejected, and A and B typed, the read A goes,
    // A comes back as typed, and B is not added twice.
    std::erase_if(folder.codes, [&](const CheckCode& code) {
        return !code.typed && rejected.contains(code.text);
    });
    // Owns copies, because views into folder.codes could dangle when push_back makes the vector
    // grow.
    std::unordered_set<std::string> known;
    known.reserve(folder.codes.size() + entry.typed.size());
    for (const CheckCode& code : folder.codes)
        known.insert(code.text);
    for (const std::string& text : entry.typed)
        if (!text.empty() && !is_location_code(text) && known.insert(text).second)
            folder.codes.push_back({text, kTypedSymbology, {}, true});
    folder.no_label = entry.no_label;
}

// The room of a folder outside the plan: that of a folder the check has at
// that path (one with stray photos), else that of the room folder the path
// starts with; empty when none.
class RoomFinder {
public:
    // Keeps views and pointers into the folders, which must outlive it. For a path or room folder
    // that occurs twice, the first one counts.
    explicit RoomFinder(const std::vector<CheckFolder>& folders) {
        for (const CheckFolder& folder : folders) {
            by_path_.try_emplace(folder.folder, &folder.room);
            if (!folder.room_folder.empty())
                by_room_folder_.try_emplace(folder.room_folder, &folder.room);
        }
    }

    std::string room_of(const std::string& path) const {
        if (const auto it = by_path_.find(path); it != by_path_.end())
            return *it->second;
        // The part before the first '/', so "Open Office/X" looks up "Open Office"; a path without
        // '/' is looked up whole.
        if (const auto it = by_room_folder_.find(path.substr(0, path.find('/')));
            it != by_room_folder_.end())
            return *it->second;
        return {};
    }

private:
    std::unordered_map<std::string_view, const std::string*> by_path_;
    std::unordered_map<std::string_view, const std::string*> by_room_folder_;
};

} // namespace

std::vector<Finding> apply_site_review(std::vector<CheckFolder>& folders,
                                       const SiteReview& review) {
    std::unordered_map<std::string, CheckFolder*> planned;
    for (CheckFolder& folder : folders)
        if (!folder.is_outside_plan())
            planned.emplace(folder.folder, &folder);
    std::vector<Finding> findings;
    // Built at the first entry outside the plan, so a review without one does not pay for it.
    // Later calls of apply_entry do not disturb it, as they leave paths and rooms alone.
    std::optional<RoomFinder> rooms;
    for (const auto& [name, entry] : review.entries()) {
        if (const auto it = planned.find(name); it != planned.end()) {
            apply_entry(*it->second, entry);
            continue;
        }
        if (!rooms)
            rooms.emplace(folders);
        Finding f;
        f.kind = FindingKind::ReviewOutsidePlan;
        f.folder = name;
        f.room = rooms->room_of(name);
        f.codes = entry.typed;
        if (entry.no_label)
            f.reason = "no label: " + *entry.no_label;
        findings.push_back(std::move(f));
    }
    return findings;
}

std::string review_unreadable_line(const std::string& reason) {
    return std::string("Warning: ") + kSiteReviewFile + " could not be read (" + reason +
           "); it is left as it is and not used.";
}

std::vector<Finding> review_check_folders(const std::filesystem::path& base_dir,
                                          std::vector<CheckFolder>& folders, RunContext& run) {
    const SiteReviewRead read = read_site_review(base_dir);
    if (read.state == SiteReviewRead::State::Unreadable) {
        run.line(LineKind::Skipped, review_unreadable_line(read.error));
        Finding f;
        f.kind = FindingKind::ReviewUnreadable;
        f.subject = kSiteReviewFile;
        f.reason = read.error;
        return {f};
    }
    // An absent file takes this way too: its review has no entries, so nothing changes and no
    // finding results.
    return apply_site_review(folders, read.review);
}

} // namespace plotwell
