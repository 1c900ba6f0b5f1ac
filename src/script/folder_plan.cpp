/*
 * Works out which folders a section needs and in what order, or why it is refused, without making
 * one. plan_site_folders hands each section that takes part to plan_section, which runs a fresh
 * SectionPlanner over it. The planner checks the folder name, reads the values, checks the desk
 * names and counts the folders before it lists the first, so a huge configured count is refused
 * before memory goes into it. Counting and listing use the same values and must stay in step. A
 * refusal comes back inside the plan, while a section that is not an object throws.
 */
#include "script/folder_plan.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <utility>

#include <sys/stat.h>

#include "base/failure.h"
#include "config/attributes.h"
#include "config/locators.h"
#include "config/readings.h"
#include "script/consolidation.h"
#include "script/section_values.h"
#include "script/site_bounds.h"

namespace plotwell {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kMaxCount = std::numeric_limits<std::int64_t>::max();

constexpr std::array<std::pair<const char*, const char*>, 3> kFeatures = {{
    {"helpdesk_accessories", "Accessories"},
    {"av_rack", "AV Rack"},
    {"badge_supplies", "Badge Supplies"},
}};

std::int64_t add_counts(std::int64_t a, std::int64_t b) {
    // Takes counts of zero or more, as a negative b would overflow kMaxCount - b. The test comes
    // before the addition, so kMaxCount and 1 give kMaxCount.
    return a > kMaxCount - b ? kMaxCount : a + b;
}

std::int64_t multiply_counts(std::int64_t a, std::int64_t b) {
    // Zero must go first, because b is the divisor below. With b = 8, any a above kMaxCount / 8
    // saturates instead of being multiplied.
    if (a == 0 || b == 0)
        return 0;
    return a > kMaxCount / b ? kMaxCount : a * b;
}

// A desk name made from a locator must be one folder name: not absolute,
// no "/" that would lead into other folders or out through "..".
bool desk_prefix_inside(const std::string& prefix) {
    return prefix.find('/') == std::string::npos;
}

// A name can resolve to the site folder itself, as "." and "Lab/.." do once normalized; the
// section would then have no folder of its own.
bool folder_name_is_site(const std::string& folder_name) {
    const fs::path normal = fs::path(folder_name).lexically_normal();
    return normal.empty() || normal == ".";
}

// Good for one plan() call, since the finished plan is moved out of plan_. What read_values stores
// is the state that the later checks, the count and the add methods share.
class SectionPlanner {
public:
    SectionPlanner(const fs::path& base_dir, const std::string& key, const Json& section)
        : base_dir_(base_dir), key_(key), section_(section) {}

    SectionPlan plan() {
        plan_.key = key_;
        plan_.folder_name = text_value(section_, key_, kFolderName, false);
        const std::string& name = plan_.folder_name;
        if (!folder_name_inside_site(name) || folder_name_is_site(name))
            return refuse(SectionPlan::Refusal::FolderNameOutside,
                          "folder name '" + name + "' is outside the site folder");
        folder_ = base_dir_ / name;
        if (leads_outside_site(base_dir_, folder_))
            return refuse(SectionPlan::Refusal::FolderLinkOutside,
                          "folder name '" + name +
                              "' leads through a link to a folder outside the site folder");
        if (is_gathering_folder(name))
            return refuse(SectionPlan::Refusal::GatheringFolder,
                          "folder name '" + name + "' is the folder '" + kAllPhotos +
                              "' where the photos are gathered");

        read_values();
        // The prefix matters just when the pods yield a desk: a range whose sizes are all zero
        // names no folder, so a "/" in it is no ground for refusal.
        if (pods_ && pod_desk_count() > 0 && !desk_prefix_inside(pods_->start_prefix))
            return refuse(SectionPlan::Refusal::DeskNameOutside,
                          "desk folder name '" + pods_->base_locator(pods_->first) +
                              "A' is outside the site folder");
        if (lettered_ && !desk_prefix_inside(room_locator_))
            return refuse(SectionPlan::Refusal::DeskNameOutside,
                          "desk folder name '" + room_locator_ + "A' is outside the site folder");

        plan_.folder_count = count_folders();
        if (plan_.folder_count > kMaxSectionFolders)
            return refuse(SectionPlan::Refusal::TooManyFolders,
                          std::to_string(plan_.folder_count) +
                              " desk and item folders are more than the limit of " +
                              std::to_string(kMaxSectionFolders));

        // The section folder goes first: apply_section treats the first entry as such, and the
        // others lie inside it. It has neither a desk type nor an equipment kind, so it gives no
        // record.
        add(folder_, "Created folder: ", nullptr);
        add_pod_desks();
        add_standard_desks();
        add_equipment();
        add_features();
        return std::move(plan_);
    }

private:
    // The section folder is the gathering folder when its name is that
    // folder's, or, where both are there, when they are one folder (a file
    // system that does not tell case apart, a link).
    bool is_gathering_folder(const std::string& name) const {
        fs::path normal = fs::path(name).lexically_normal();
        // A trailing slash survives normalization as an empty filename, so "All Photos/" is cut
        // back to "All Photos" before the comparison.
        if (!normal.has_filename())
            normal = normal.parent_path();
        if (normal == kAllPhotos)
            return true;
        struct stat section_st, gathering_st;
        return ::stat(folder_.c_str(), &section_st) == 0 &&
               ::stat((base_dir_ / kAllPhotos).c_str(), &gathering_st) == 0 &&
               section_st.st_dev == gathering_st.st_dev && section_st.st_ino == gathering_st.st_ino;
    }

    SectionPlan refuse(SectionPlan::Refusal refusal, const std::string& why) {
        plan_.refusal = refusal;
        plan_.refusal_line = "Skipped section " + key_ + ": " + why;
        plan_.refusal_reason = why;
        return std::move(plan_);
    }

    void add(fs::path path, const char* line_start, const char* desk_type,
             bool named_by_locator = false) {
        plan_.folders.push_back(
            {std::move(path), line_start, desk_type, nullptr, named_by_locator});
    }

    void add_equipment_folder(fs::path path, const char* kind) {
        plan_.folders.push_back({std::move(path), "  Created equipment folder: ", nullptr, kind});
    }

    // Gives nothing, meaning a section without pods, unless both locators are set, some source of
    // pod sizes exists, and the locators expand to a non-empty range under one prefix. None of
    // these cases is a refusal; the section goes on with its other folders.
    std::optional<PodRange> pod_range() const {
        const std::string start = text_value(section_, key_, kDesksStartLocator, true);
        const std::string end = text_value(section_, key_, kDesksEndLocator, true);
        const bool has_size_source =
            is_present(section_, kMaxPodDeskSize) || flag_value(section_, kVariablePodSizes);
        if (start.empty() || end.empty() || !has_size_source)
            return std::nullopt;
        std::optional<PodRange> range;
        try {
            range = expand_pod_range(start, end);
        } catch (const PodNumberOverflow&) {
            return std::nullopt; // a pod number too long for the integer type
        }
        if (!range || range->start_prefix != range->end_prefix || range->empty())
            return std::nullopt;
        return range;
    }

    // Reads the section's values in the order the folders are made.
    void read_values() {
        pods_ = pod_range();
        if (pods_) {
            default_pod_size_ = kDefaultPodSize;
            // The default size is kept unclamped: zero or less means that pods without an entry of
            // their own have no desks, a case add_pod_desks handles apart.
            if (is_present(section_, kMaxPodDeskSize))
                default_pod_size_ =
                    count_value(section_, kMaxPodDeskSize).value_or(kDefaultPodSize);
            variable_ = flag_value(section_, kVariablePodSizes);
            if (variable_)
                pod_counts_ = read_pod_counts(find_value(section_, kPodCounts));
        }
        if (is_present(section_, kDeskCount))
            standard_count_ =
                std::max<std::int64_t>(0, count_value(section_, kDeskCount).value_or(0));
        if (standard_count_ > 0) {
            const bool unique = flag_value(section_, kUniqueDeskNumbers);
            room_locator_ = text_value(section_, key_, kRoomLocator, true);
            lettered_ = unique && !room_locator_.empty();
        }
    }

    // An entry in pod_counts wins over the default; a null entry, or one that read_int gives no
    // number for, falls back to it. The result may be negative, so callers clamp it or loop while
    // j < size.
    std::int64_t pod_size(const std::string& pod_id) const {
        if (variable_) {
            const auto it = pod_counts_.find(pod_id);
            if (it != pod_counts_.end() && !it->is_null())
                return read_int(*it).value_or(default_pod_size_);
        }
        return default_pod_size_;
    }

    // Mirrors the add methods: pods, standard desks, equipment, features. The section folder is
    // not counted, and negative counts weigh nothing, as they create nothing.
    std::int64_t count_folders() const {
        std::int64_t total = pod_desk_count();
        total = add_counts(total, std::max<std::int64_t>(0, standard_count_));
        for (const EquipmentLabel& item : kEquipment)
            if (is_present(section_, item.key))
                total = add_counts(
                    total, std::max<std::int64_t>(0, count_value(section_, item.key).value_or(0)));
        for (const auto& [key, label] : kFeatures)
            if (flag_value(section_, key))
                total = add_counts(total, 1);
        return total;
    }

    // The pods listed in pod_counts that lie in the range, by number.
    std::vector<std::int64_t> listed_pods() const {
        std::vector<std::int64_t> listed;
        if (!variable_ || !pod_counts_.is_object())
            return listed;
        for (const auto& [pod_id, value] : pod_counts_.items()) {
            // Any number of up to eighteen digits fits std::int64_t, so std::stoll cannot go out
            // of range on a key that passes here.
            if (value.is_null() || pod_id.empty() || pod_id.size() > 18 ||
                pod_id.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const std::int64_t number = std::stoll(pod_id);
            // The key must be spelled as pod_id spells the number, so "7" and "007" cannot both
            // count for one pod.
            if (number >= pods_->first && number <= pods_->last && pods_->pod_id(number) == pod_id)
                listed.push_back(number);
        }
        std::sort(listed.begin(), listed.end());
        return listed;
    }

    // Pod desks without walking the pods: pods with an entry in pod_counts
    // are counted one by one, all others at the default size.
    std::int64_t pod_desk_count() const {
        if (!pods_)
            return 0;
        // Ten pods at a default of 8, with one listed at 2 and one at 0, give 2 listed desks plus
        // 8 * 8 others, 66 in all.
        std::int64_t listed_desks = 0;
        const std::vector<std::int64_t> listed = listed_pods();
        for (const std::int64_t pod : listed)
            listed_desks =
                add_counts(listed_desks, std::max<std::int64_t>(0, pod_size(pods_->pod_id(pod))));
        // A size of kMaxCount is left whole: taking the listed pods off a saturated number would
        // make it look exact.
        const std::int64_t all = pods_->size();
        const std::int64_t others =
            all == kMaxCount ? kMaxCount : all - static_cast<std::int64_t>(listed.size());
        return add_counts(multiply_counts(others, std::max<std::int64_t>(0, default_pod_size_)),
                          listed_desks);
    }

    // False when a desk name the file system cannot take ends this
    // section's pods.
    bool add_pod(std::int64_t pod) {
        const std::string pod_id = pods_->pod_id(pod);
        const std::int64_t size = pod_size(pod_id);
        const std::string base = pods_->start_prefix + pod_id;
        for (std::int64_t j = 0; j < size; ++j) {
            const std::string name = base + index_to_letters(j);
            // A NUL inside the name would end it early in system calls, which take C strings.
            // Desks added before it stay in the plan.
            if (name.find('\0') != std::string::npos)
                return false;
            add(folder_ / name, "  Created pod desk folder: ", kPodDesk, true);
        }
        return true;
    }

    void add_pod_desks() {
        if (!pods_ || pod_desk_count() == 0)
            return;
        if (default_pod_size_ <= 0) {
            // Only the listed pods have desks; the range may be huge.
            for (const std::int64_t pod : listed_pods())
                if (!add_pod(pod))
                    return;
            return;
        }
        // With at least one desk per unlisted pod, the folder limit bounds this walk. The end is
        // tested before ++pod, so a last pod of INT64_MAX does not overflow.
        for (std::int64_t pod = pods_->first;; ++pod) {
            if (!add_pod(pod) || pod == pods_->last)
                return;
        }
    }

    void add_standard_desks() {
        for (std::int64_t i = 1; i <= standard_count_; ++i) {
            const std::string name =
                lettered_ ? room_locator_ + index_to_letters(i - 1) : "Desk " + std::to_string(i);
            add(folder_ / name, "  Created desk folder: ", kStandardDesk, lettered_);
            if (i == standard_count_)
                break; // count may be INT64_MAX
        }
    }

    void add_equipment() {
        for (const EquipmentLabel& item : kEquipment) {
            if (!is_present(section_, item.key))
                continue;
            // A single item gets no number: "Lab Printer" for 1, but "Lab Printer 1" and "Lab
            // Printer 2" for 2. Zero or less makes none. The stem holds the whole folder name, so
            // one with parts, such as "Floor/Lab", puts the item one level deeper.
            const std::int64_t count = count_value(section_, item.key).value_or(0);
            const std::string stem = plan_.folder_name + " " + item.label;
            if (count == 1) {
                add_equipment_folder(folder_ / stem, item.kind);
                continue;
            }
            for (std::int64_t i = 1; i <= count; ++i) {
                add_equipment_folder(folder_ / (stem + " " + std::to_string(i)), item.kind);
                if (i == count)
                    break;
            }
        }
    }

    void add_features() {
        for (const auto& [key, label] : kFeatures)
            if (flag_value(section_, key))
                add(folder_ / (plan_.folder_name + " " + label),
                    "  Created feature folder: ", nullptr);
    }

    const fs::path& base_dir_;
    const std::string& key_;
    const Json& section_;
    SectionPlan plan_;
    fs::path folder_;
    std::optional<PodRange> pods_;
    std::int64_t default_pod_size_ = kDefaultPodSize;
    bool variable_ = false;
    Json pod_counts_;
    std::int64_t standard_count_ = 0;
    std::string room_locator_;
    bool lettered_ = false;
};

} // namespace

bool section_takes_part(const std::string& key, const Json& section) {
    if (!section.is_object())
        throw ScriptFailure("section '" + key + "' is not an object");
    return flag_value(section, kRoomAvailable) && flag_value(section, kFolderName);
}

SectionPlan plan_section(const fs::path& base_dir, const std::string& key, const Json& section) {
    return SectionPlanner(base_dir, key, section).plan();
}

// One failure gives up the whole plan here, sections already planned included; build_site_folders
// instead plans each section just before making it and so keeps the folders made earlier.
FolderPlan plan_site_folders(const fs::path& base_dir, const Json& config) {
    if (!config.is_object())
        throw ScriptFailure("the configuration is not an object of sections");
    FolderPlan plan;
    for (const auto& [key, section] : config.items())
        if (section_takes_part(key, section))
            plan.sections.push_back(plan_section(base_dir, key, section));
    return plan;
}

} // namespace plotwell
