/*
 * Turns a folder's check results and review entry into the state the review view lists, then
 * answers questions over such states. folder_review_state does the building; the two searches for
 * attention, the summary line, the refusal text and the tally only read what it made. Codes are
 * compared as exact texts, and the positions returned are indexes into the vector passed in, so
 * they hold only while that list keeps its order.
 */
#include "script/review_state.h"

#include <algorithm>

#include "script/site_review.h"

namespace plotwell {

namespace {

void add_once(std::vector<std::string>& texts, const std::string& text) {
    if (std::find(texts.begin(), texts.end(), text) == texts.end())
        texts.push_back(text);
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// A finding carries a single folder, a list of folders or both; one with a list counts for each
// folder in it.
bool names_folder(const Finding& finding, const std::string& folder) {
    return finding.folder == folder || contains(finding.folders, folder);
}

// What a folder lacks; settled once the technician has documented it.
bool is_missing_kind(FindingKind kind) {
    return kind == FindingKind::DeskWithoutPhoto || kind == FindingKind::DeskWithoutCode ||
           kind == FindingKind::EquipmentWithoutPhoto;
}

} // namespace

bool is_reviewed_folder(const CheckFolder& folder) {
    return folder.is_desk() || folder.is_equipment() || !folder.photos.empty();
}

std::optional<std::size_t> folder_holding_code(const std::vector<FolderReviewState>& states,
                                               std::size_t current, const std::string& code) {
    // Struck texts are not searched, so a code struck in another folder does not count as held
    // there.
    for (std::size_t i = 0; i < states.size(); ++i)
        if (i != current && (contains(states[i].read, code) || contains(states[i].typed, code)))
            return i;
    return std::nullopt;
}

FolderReviewState folder_review_state(const CheckFolder& folder, const SiteReview* review,
                                      const std::vector<Finding>& findings) {
    // Every text read in the folder, struck ones included: the photos hold
    // them all, the folder's codes those the check kept.
    std::vector<std::string> read_texts;
    for (const CheckPhoto& photo : folder.photos)
        for (const std::string& code : photo.codes)
            add_once(read_texts, code);
    for (const CheckCode& code : folder.codes)
        if (!code.typed)
            add_once(read_texts, code.text);

    FolderReviewState state;
    state.outside_plan = folder.is_outside_plan();
    std::vector<std::string> rejected;
    // With a review at hand its entry alone counts. No entry means nothing typed, struck or
    // marked, even if the check saw such values, so that a removal shows at once.
    if (review) {
        if (const FolderReview* entry = review->find(folder.folder)) {
            state.typed = entry->typed;
            state.no_label = entry->no_label;
            rejected = entry->rejected;
        }
    } else {
        for (const CheckCode& code : folder.codes)
            if (code.typed)
                add_once(state.typed, code.text);
        state.no_label = folder.no_label;
        rejected = folder.rejected;
    }
    // With A and B read and B and C rejected, read becomes {A} and struck {B}; the next loop
    // passes over B and adds C.
    for (const std::string& text : read_texts)
        (contains(rejected, text) ? state.struck : state.read).push_back(text);
    // A struck text no photo reads any more stays listed, so that it can be
    // restored.
    for (const std::string& text : rejected)
        add_once(state.struck, text);

    // Has to follow the filling of codes and label, because documented() reads them to settle the
    // missing kinds. A folder whose read texts are all struck, with nothing typed and no label
    // mark, keeps those findings open.
    for (const Finding& finding : findings) {
        if (!names_folder(finding, folder.folder))
            continue;
        state.findings.push_back(finding_text(finding));
        if (!(is_missing_kind(finding.kind) && state.documented()))
            ++state.open_findings;
    }
    return state;
}

std::optional<std::size_t> next_needing_attention(const std::vector<FolderReviewState>& states,
                                                  std::optional<std::size_t> current) {
    const std::size_t count = states.size();
    if (count == 0)
        return std::nullopt;
    // Of 5 folders with current 4, start is 5 and the first index tried is 5 % 5 = 0; the last is
    // 9 % 5 = 4, current itself. A current past the end counts as none.
    const std::size_t start = current && *current < count ? *current + 1 : 0;
    for (std::size_t step = 0; step < count; ++step) {
        const std::size_t i = (start + step) % count;
        if (states[i].needs_attention())
            return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> previous_needing_attention(const std::vector<FolderReviewState>& states,
                                                      std::optional<std::size_t> current) {
    const std::size_t count = states.size();
    if (count == 0)
        return std::nullopt;
    const std::size_t start = current && *current < count ? *current + count - 1 : count - 1;
    for (std::size_t step = 0; step < count; ++step) {
        // Adding count before taking step away keeps the unsigned sum from wrapping below zero. Of
        // 5 folders with current 0, start is 4: the first index is 9 % 5 = 4, the last 5 % 5 = 0.
        const std::size_t i = (start + count - step) % count;
        if (states[i].needs_attention())
            return i;
    }
    return std::nullopt;
}

std::string state_summary(const FolderReviewState& state) {
    std::string text;
    if (!state.read.empty() || !state.typed.empty()) {
        if (!state.read.empty())
            text = std::to_string(state.read.size()) + " read";
        if (!state.typed.empty())
            text += (text.empty() ? "" : ", ") + std::to_string(state.typed.size()) + " typed";
        if (state.no_label)
            text += ", marked no label";
    } else if (state.no_label) {
        text = "No label: " + *state.no_label;
    } else {
        text = "No code";
    }
    // Each branch above has put something into text, so the comma always has words before it.
    if (!state.findings.empty())
        text += ", " + std::to_string(state.findings.size()) +
                (state.findings.size() == 1 ? " finding" : " findings");
    return text;
}

std::string typed_code_refusal(const FolderReviewState& state, const std::string& code) {
    const auto first = code.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "No code to add.";
    // A character was found from the front, so the search from the back finds one too. For "  A12
    // \n" first is 2 and the last is 4, which gives a length of 3.
    const std::string text = code.substr(first, code.find_last_not_of(" \t\r\n") - first + 1);
    if (contains(state.typed, text))
        return "'" + text + "' is typed for this folder already.";
    // A struck text is not looked for here, so typing it by hand is accepted.
    if (contains(state.read, text))
        return "'" + text + "' is read from a photo of this folder already.";
    return {};
}

std::string review_tally(const std::vector<FolderReviewState>& states) {
    const auto planned =
        std::count_if(states.begin(), states.end(), [](const auto& s) { return !s.outside_plan; });
    const auto documented = std::count_if(states.begin(), states.end(), [](const auto& s) {
        return !s.outside_plan && s.documented();
    });
    // Counts folders outside the plan too, and a documented folder with open findings, so this
    // number and the documented one need not add up to the planned ones.
    const auto attention = std::count_if(states.begin(), states.end(),
                                         [](const auto& s) { return s.needs_attention(); });
    return std::to_string(documented) + " of " + std::to_string(planned) + " folders documented, " +
           std::to_string(attention) + (attention == 1 ? " needs attention." : " need attention.");
}

} // namespace plotwell
