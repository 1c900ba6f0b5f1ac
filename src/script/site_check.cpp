/*
 * Turns the records gathered about each folder into counts and a list of findings ordered by kind.
 * check_site walks the folders once, making the findings about a single folder as it goes and
 * noting every code text and known photo digest in an Occurrences. Repeats become findings only
 * after that walk, when all folders holding them are known. A stable sort then puts the kinds in
 * order, and add_run_findings merges later findings into a finished result the same way. The
 * remaining functions only put a kind or a finding into words.
 */
#include "script/site_check.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace plotwell {

namespace {

// The folders (indices into the site's folders) that hold each key, keys in
// the order first met.
class Occurrences {
public:
    // `name`: what the key is called in that folder (a photo's file name).
    void add(const std::string& key, std::size_t folder, const std::string& name = {}) {
        // keys_.size() is the position a new key is about to take, so one lookup either stores it
        // for the entry pushed next or finds the position stored before. This holds only while
        // index_ and keys_ grow together.
        auto [it, fresh] = index_.try_emplace(key, keys_.size());
        if (fresh)
            keys_.push_back({key, {}, {}});
        Entry& entry = keys_[it->second];
        // Comparing with the last folder is enough because check_site adds in rising folder order.
        // A key met twice in folder 3 and once in 5 gives {3, 5}, with the first name met in
        // folder 3. A caller that went back to an earlier folder would list it twice.
        if (entry.folders.empty() || entry.folders.back() != folder) {
            entry.folders.push_back(folder);
            entry.names.push_back(name);
        }
    }

    // Counts folders, not occurrences: two copies inside one folder are not a repeat.
    template <typename Visit> void each_repeated(Visit visit) const {
        for (const Entry& e : keys_)
            if (e.folders.size() > 1)
                visit(e.key, e.folders, e.names);
    }

private:
    struct Entry {
        std::string key;
        std::vector<std::size_t> folders;
        std::vector<std::string> names;
    };
    // index_ holds positions in here and not pointers, since push_back may move the entries.
    std::vector<Entry> keys_;
    std::unordered_map<std::string, std::size_t> index_;
};

Finding finding_for(FindingKind kind, const CheckFolder& folder) {
    Finding f;
    f.kind = kind;
    f.room = folder.room;
    f.folder = folder.folder;
    f.folder_kind = folder.kind;
    return f;
}

// A repeated code is named by its text; a repeated photo by its file name
// in each folder, never by its digest.
void add_repeated(const Occurrences& occurrences, FindingKind kind,
                  const std::vector<CheckFolder>& folders, std::vector<Finding>& findings) {
    // each_repeated passes at least two folders, so front() exists. The first one gives the
    // finding its room, folder and kind.
    occurrences.each_repeated([&](const std::string& key, const std::vector<std::size_t>& where,
                                  const std::vector<std::string>& names) {
        Finding f = finding_for(kind, folders[where.front()]);
        f.subject = kind == FindingKind::DuplicatePhoto ? names.front() : key;
        for (const std::size_t i : where)
            f.folders.push_back(folders[i].folder);
        // For codes the names are empty strings, as check_site adds codes without one, so they are
        // not copied.
        if (kind == FindingKind::DuplicatePhoto)
            f.photos = names;
        findings.push_back(std::move(f));
    });
}

} // namespace

// `settings` starts the list, so after the stable sort these findings precede others of the same
// kind. The positions kept in both Occurrences refer to `folders`.
SiteCheckResult check_site(const std::vector<CheckFolder>& folders, std::vector<Finding> settings) {
    SiteCheckResult result;
    Occurrences codes;
    Occurrences contents;
    std::vector<Finding> findings = std::move(settings);
    // Filled before the main loop because a photo may show the label of a folder that comes later.
    // The views point into the strings of `folders`, which stays unchanged throughout.
    std::unordered_set<std::string_view> planned;
    for (const CheckFolder& folder : folders)
        if (!folder.is_outside_plan())
            planned.insert(folder.folder);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const CheckFolder& folder = folders[i];
        result.codes += folder.codes.size();
        for (const CheckCode& code : folder.codes) {
            codes.add(code.text, i);
            if (code.typed)
                ++result.codes_typed;
        }
        for (const CheckPhoto& photo : folder.photos) {
            // Photos without a digest stay out; otherwise they would all share the empty key and
            // be reported as one photo held in many folders.
            if (!photo.digest.empty())
                contents.add(photo.digest, i, photo.name);
            // The checks on a photo are independent of each other, so one photo can give several
            // findings.
            if (!photo.in_all_photos) {
                Finding f = finding_for(FindingKind::PhotoNotInAllPhotos, folder);
                f.subject = photo.name;
                findings.push_back(std::move(f));
            }
            if (!photo.read_error.empty()) {
                Finding f = finding_for(FindingKind::UnreadablePhoto, folder);
                f.subject = photo.name;
                f.reason = photo.read_error;
                findings.push_back(std::move(f));
            }
            for (const std::vector<std::string>& texts : photo.disagreements) {
                Finding f = finding_for(FindingKind::ReadingsDisagree, folder);
                f.subject = photo.name;
                f.codes = texts;
                findings.push_back(std::move(f));
            }
            // A label of the photo's own folder is what is expected there, and a label naming a
            // folder that is not in the plan gives no finding. A photo in "Lab/P1" showing the
            // labels of "Lab/P1" and "Lab/P2" gives one finding, with other_folder "Lab/P2".
            for (const std::string& place : photo.locations)
                if (place != folder.folder && planned.contains(place)) {
                    Finding f = finding_for(FindingKind::PhotoOfAnotherFolder, folder);
                    f.subject = photo.name;
                    f.other_folder = place;
                    findings.push_back(std::move(f));
                }
            // Such a folder is neither desk nor equipment, so these findings, one per photo, take
            // the place of the desk and equipment checks below.
            if (folder.is_outside_plan()) {
                Finding f = finding_for(FindingKind::PhotoOutsidePlan, folder);
                f.subject = photo.name;
                f.codes = photo.codes;
                findings.push_back(std::move(f));
            }
        }
        if (folder.is_desk()) {
            ++result.desks;
            // One read code outweighs typed ones: a desk with one read and two typed codes counts
            // only in desks_read. The branches exclude each other, so desks_read, desks_typed and
            // desks_no_label add up to desks_documented.
            const bool read = std::any_of(folder.codes.begin(), folder.codes.end(),
                                          [](const CheckCode& c) { return !c.typed; });
            if (read)
                ++result.desks_read;
            else if (!folder.codes.empty())
                ++result.desks_typed;
            else if (folder.no_label)
                ++result.desks_no_label;
            // A desk marked as having no label is documented by that mark,
            // photo or not.
            if (!folder.codes.empty() || folder.no_label)
                ++result.desks_documented;
            else if (folder.photos.empty())
                findings.push_back(finding_for(FindingKind::DeskWithoutPhoto, folder));
            else
                findings.push_back(finding_for(FindingKind::DeskWithoutCode, folder));
        } else if (folder.is_equipment() && folder.photos.empty()) {
            // Equipment needs only a photo; having no code is no finding here.
            findings.push_back(finding_for(FindingKind::EquipmentWithoutPhoto, folder));
        }
    }
    // Marks where the repeated codes start, so that the loop below does not index earlier
    // findings, whose subjects are not codes.
    const std::size_t before_codes = findings.size();
    add_repeated(codes, FindingKind::DuplicateCode, folders, findings);
    // Where each repeated code was typed, in one pass over the codes (a
    // folder's codes are distinct, so it is named once).
    std::unordered_map<std::string_view, Finding*> repeated;
    // The map holds pointers to findings and views of their subjects, so `findings` must not grow
    // until typed_in is filled.
    for (std::size_t f = before_codes; f < findings.size(); ++f)
        repeated.emplace(findings[f].subject, &findings[f]);
    if (!repeated.empty())
        for (const CheckFolder& folder : folders)
            for (const CheckCode& code : folder.codes)
                if (code.typed)
                    if (const auto it = repeated.find(code.text); it != repeated.end())
                        it->second->typed_in.push_back(folder.folder);
    // Comes after the loop above because adding findings may move the vector's elements and leave
    // the pointers in `repeated` dangling.
    add_repeated(contents, FindingKind::DuplicatePhoto, folders, findings);
    // Stable: within a kind, the order the folders (or first folders) come in.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.kind < b.kind; });
    result.findings = std::move(findings);
    return result;
}

// Appending before the stable sort keeps the findings already present ahead of new ones of the
// same kind. The counts in the result are left as they are.
void add_run_findings(SiteCheckResult& result, std::vector<Finding> findings) {
    result.findings.insert(result.findings.end(), std::make_move_iterator(findings.begin()),
                           std::make_move_iterator(findings.end()));
    std::stable_sort(result.findings.begin(), result.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.kind < b.kind; });
}

// The switch has no default, so compilers that warn about unhandled enumerators can point out a
// kind added without a name. The order of the cases has no effect on sorting, which follows the
// enum.
std::string_view finding_kind_name(FindingKind kind) {
    switch (kind) {
    case FindingKind::FailedItem:
        return "failed-item";
    case FindingKind::ChangedDuringRun:
        return "changed-during-run";
    case FindingKind::PhotoNotInAllPhotos:
        return "photo-not-in-all-photos";
    case FindingKind::NoRoomSwitchedOn:
        return "no-room-switched-on";
    case FindingKind::UnreadSetting:
        return "unread-setting";
    case FindingKind::ReviewUnreadable:
        return "review-unreadable";
    case FindingKind::PhotoOutsidePlan:
        return "photo-outside-plan";
    case FindingKind::DuplicateCode:
        return "duplicate-code";
    case FindingKind::DuplicatePhoto:
        return "duplicate-photo";
    case FindingKind::PhotoOfAnotherFolder:
        return "photo-of-another-folder";
    case FindingKind::PhotoInInbox:
        return "photo-in-inbox";
    case FindingKind::ReadingsDisagree:
        return "readings-disagree";
    case FindingKind::ReviewOutsidePlan:
        return "review-outside-plan";
    case FindingKind::UnreadablePhoto:
        return "unreadable-photo";
    case FindingKind::DeskWithoutPhoto:
        return "desk-without-photo";
    case FindingKind::DeskWithoutCode:
        return "desk-without-code";
    case FindingKind::EquipmentWithoutPhoto:
        return "equipment-without-photo";
    }
    return "";
}

std::string_view finding_kind_title(FindingKind kind) {
    switch (kind) {
    case FindingKind::FailedItem:
        return "Item failed";
    case FindingKind::ChangedDuringRun:
        return "Photo changed during the run; run again";
    case FindingKind::PhotoNotInAllPhotos:
        return "Photo not in All Photos";
    case FindingKind::NoRoomSwitchedOn:
        return "No room is switched on";
    case FindingKind::UnreadSetting:
        return "Setting not read";
    case FindingKind::ReviewUnreadable:
        return "site_review.json not read";
    case FindingKind::PhotoOutsidePlan:
        return "Photo outside the plan";
    case FindingKind::DuplicateCode:
        return "Code in several folders";
    case FindingKind::DuplicatePhoto:
        return "Same photo in several folders";
    case FindingKind::PhotoOfAnotherFolder:
        return "Photo shows the location label of another folder";
    case FindingKind::PhotoInInbox:
        return "Photo in the Inbox with no location before it";
    case FindingKind::ReadingsDisagree:
        return "Two readings of one label disagree";
    case FindingKind::ReviewOutsidePlan:
        return "Review entry for a folder that is not in the plan";
    case FindingKind::UnreadablePhoto:
        return "Photo could not be read";
    case FindingKind::DeskWithoutPhoto:
        return "Desk without photo";
    case FindingKind::DeskWithoutCode:
        return "Desk without code";
    case FindingKind::EquipmentWithoutPhoto:
        return "Equipment without photo";
    }
    return "";
}

// Most kinds start with their title and ": ", and the switch adds the details. A label of another
// folder is worded apart because that folder's name belongs inside the heading, as in "Photo shows
// the location label of Lab/P2: Lab/P1/a.jpg".
std::string finding_text(const Finding& finding) {
    if (finding.kind == FindingKind::PhotoOfAnotherFolder)
        return "Photo shows the location label of " + finding.other_folder + ": " + finding.folder +
               "/" + finding.subject;
    std::string text(finding_kind_title(finding.kind));
    // Returns before the colon, as this kind concerns no folder or photo.
    if (finding.kind == FindingKind::NoRoomSwitchedOn)
        return text;
    text += ": ";
    switch (finding.kind) {
    case FindingKind::DuplicateCode: {
        text += "'" + finding.subject + "' in ";
        for (std::size_t i = 0; i < finding.folders.size(); ++i) {
            const std::string& folder = finding.folders[i];
            // Typed places are matched by folder path, giving for example "'SN-1' in Lab/P1,
            // Lab/P2 (typed)".
            const bool typed = std::find(finding.typed_in.begin(), finding.typed_in.end(),
                                         folder) != finding.typed_in.end();
            text += (i > 0 ? ", " : "") + folder + (typed ? " (typed)" : "");
        }
        break;
    }
    case FindingKind::DuplicatePhoto: {
        for (std::size_t i = 0; i < finding.folders.size(); ++i) {
            // The subject stands in where a finding has fewer photo names than folders; check_site
            // fills both to the same length.
            const std::string& name =
                i < finding.photos.size() ? finding.photos[i] : finding.subject;
            text += (i > 0 ? ", " : "") + finding.folders[i] + "/" + name;
        }
        break;
    }
    case FindingKind::UnreadSetting:
    case FindingKind::ReviewUnreadable:
        text += finding.reason;
        break;
    case FindingKind::PhotoOutsidePlan:
    case FindingKind::ReadingsDisagree: {
        text += finding.folder + "/" + finding.subject + ": ";
        // Gives "Lab/old/a.jpg: no code", or with two texts "Lab/old/a.jpg: 'X1', 'X2'".
        if (finding.codes.empty())
            text += "no code";
        for (std::size_t i = 0; i < finding.codes.size(); ++i)
            text += (i > 0 ? ", '" : "'") + finding.codes[i] + "'";
        break;
    }
    case FindingKind::UnreadablePhoto:
    case FindingKind::FailedItem:
        // An empty folder means the item has no folder part to show, so the slash is left out too.
        text += (finding.folder.empty() ? "" : finding.folder + "/") + finding.subject + ": " +
                finding.reason;
        break;
    case FindingKind::ChangedDuringRun:
    case FindingKind::PhotoNotInAllPhotos:
    case FindingKind::PhotoInInbox:
        text += (finding.folder.empty() ? "" : finding.folder + "/") + finding.subject;
        break;
    // Kinds that reach this point are described by their folder alone, such as a desk without
    // photo. A new kind without its own case would also show only its folder.
    default:
        text += finding.folder;
        break;
    }
    return text;
}

} // namespace plotwell
