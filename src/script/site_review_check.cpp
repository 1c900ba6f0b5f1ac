#include "script/site_review_check.h"

#include <algorithm>
#include <unordered_map>

namespace plotwell {

namespace {

bool holds(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

void apply_entry(CheckFolder& folder, const FolderReview& entry) {
    folder.rejected = entry.rejected;
    std::erase_if(folder.codes, [&](const CheckCode& code) {
        return !code.typed && holds(entry.rejected, code.text);
    });
    for (const std::string& text : entry.typed) {
        const bool known = std::any_of(folder.codes.begin(), folder.codes.end(),
                                       [&](const CheckCode& c) { return c.text == text; });
        if (!known && !text.empty())
            folder.codes.push_back({text, kTypedSymbology, {}, true});
    }
    folder.no_label = entry.no_label;
}

// The room of a folder outside the plan: that of a folder the check has at
// that path (one with stray photos), else that of the room folder the path
// starts with; empty when none.
std::string room_of(const std::vector<CheckFolder>& folders, const std::string& path) {
    for (const CheckFolder& folder : folders)
        if (folder.folder == path)
            return folder.room;
    const std::string first = path.substr(0, path.find('/'));
    for (const CheckFolder& folder : folders)
        if (!folder.room_folder.empty() && folder.room_folder == first)
            return folder.room;
    return {};
}

} // namespace

std::vector<Finding> apply_site_review(std::vector<CheckFolder>& folders,
                                       const SiteReview& review) {
    std::unordered_map<std::string, CheckFolder*> planned;
    for (CheckFolder& folder : folders)
        if (!folder.is_outside_plan())
            planned.emplace(folder.folder, &folder);
    std::vector<Finding> findings;
    for (const auto& [name, entry] : review.entries()) {
        if (const auto it = planned.find(name); it != planned.end()) {
            apply_entry(*it->second, entry);
            continue;
        }
        Finding f;
        f.kind = FindingKind::ReviewOutsidePlan;
        f.folder = name;
        f.room = room_of(folders, name);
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
    return apply_site_review(folders, read.review);
}

} // namespace plotwell
