/*
 * Works out, without creating anything, how many folders each section of a configuration would
 * take and how many of those are missing on disk. A section that is available and has an accepted
 * folder name gets its own SectionCount, which passes through the pod desks, then the standard
 * desks, then the equipment and features. All three add to that one counter, so its cap covers
 * them together.
 */
#include "editor/folder_count.h"

#include <array>
#include <cstdint>
#include <optional>
#include <system_error>
#include <utility>

#include "config/locators.h"
#include "config/readings.h"
#include "script/section_values.h"

namespace plotwell {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kDefaultPodSize = 8;
constexpr std::array<std::pair<const char*, const char*>, 7> kEquipment = {{
    {"number_of_paper_printers", "Printer"},
    {"number_of_vms_printers", "VMS Printer"},
    {"number_of_fargo_printers", "Fargo Printer"},
    {"number_of_phones", "Phone"},
    {"number_of_laptops", "Laptop"},
    {"number_of_desktops", "Desktop"},
    {"number_of_monitors", "Monitor"},
}};
constexpr std::array<std::pair<const char*, const char*>, 3> kFeatures = {{
    {"helpdesk_accessories", "Accessories"},
    {"av_rack", "AV Rack"},
    {"badge_supplies", "Badge Supplies"},
}};

// Counts folders of one section; a folder is new when it does not exist. A
// section folder that does not exist has no existing folders inside it.
class SectionCount {
public:
    // The section folder counts as the first folder and takes one place under the cap. Whether it
    // exists is settled before add() runs, since add() relies on parent_new_.
    SectionCount(const fs::path& folder, std::size_t cap) : folder_(folder), cap_(cap) {
        std::error_code ec;
        parent_new_ = !fs::exists(folder, ec);
        add(folder);
    }
    bool full() const { return folders_ >= cap_; }
    void add_child(const std::string& name) { add(folder_ / name); }
    std::size_t new_folders() const { return new_; }
    std::size_t folders() const { return folders_; }

private:
    void add(const fs::path& path) {
        // The cap applies to folders already on disk as well as new ones: with a cap of 3, two
        // existing folders and one new one fill it.
        if (full())
            return;
        ++folders_;
        std::error_code ec;
        if (parent_new_ || !fs::exists(path, ec))
            ++new_;
    }

    fs::path folder_;
    std::size_t cap_;
    bool parent_new_ = false;
    std::size_t folders_ = 0;
    std::size_t new_ = 0;
};

// Gives a range only when it holds at least one pod under a single prefix; the loop in
// count_pod_desks depends on that. A locator that makes the expansion throw costs the section its
// pod desks, not its other folders.
std::optional<PodRange> pod_range(const Json& section, const std::string& key) {
    const std::string start = text_value(section, key, "desks_start_locator", true);
    const std::string end = text_value(section, key, "desks_end_locator", true);
    const bool has_size_source =
        is_present(section, "max_pod_desk_size") || flag_value(section, "variable_pod_sizes");
    if (start.empty() || end.empty() || !has_size_source)
        return std::nullopt;
    try {
        std::optional<PodRange> range = expand_pod_range(start, end);
        if (!range || range->start_prefix != range->end_prefix || range->empty())
            return std::nullopt;
        return range;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void count_pod_desks(const Json& section, const std::string& key, SectionCount& count) {
    const std::optional<PodRange> range = pod_range(section, key);
    if (!range)
        return;
    const std::int64_t default_size =
        is_present(section, "max_pod_desk_size")
            ? count_value(section, "max_pod_desk_size").value_or(kDefaultPodSize)
            : kDefaultPodSize;
    const bool variable = flag_value(section, "variable_pod_sizes");
    const Json counts = variable ? read_pod_counts(find_value(section, "pod_counts")) : Json();
    for (std::int64_t pod = range->first; !count.full(); ++pod) {
        const std::string pod_id = range->pod_id(pod);
        std::int64_t size = default_size;
        if (variable) {
            const auto it = counts.find(pod_id);
            // A pod without an entry, or with null or no readable number, keeps the default. With
            // a default of 8 and an entry of 12 for one pod, that pod adds 12 folders and a pod
            // without an entry adds 8.
            if (it != counts.end() && !it->is_null())
                size = read_int(*it).value_or(default_size);
        }
        const std::string base = range->start_prefix + pod_id;
        for (std::int64_t j = 0; j < size && !count.full(); ++j)
            count.add_child(base + index_to_letters(j));
        // The end is tested after the body, so pod is never raised past the last value, which
        // would overflow if that were the largest 64-bit number.
        if (pod == range->last)
            break;
    }
}

void count_standard_desks(const Json& section, const std::string& key, SectionCount& count) {
    const std::int64_t desks = count_value(section, "desk_count").value_or(0);
    const bool unique = flag_value(section, "unique_desk_numbers");
    const std::string room_locator = text_value(section, key, "room_locator", true);
    const bool lettered = unique && !room_locator.empty();
    // Desk numbers start at 1 but letters at index 0: a count of 2 gives "Desk 1" and "Desk 2", or
    // the room locator with the letters for 0 and 1. A missing or negative count adds nothing.
    for (std::int64_t i = 1; i <= desks && !count.full(); ++i)
        count.add_child(lettered ? room_locator + index_to_letters(i - 1)
                                 : "Desk " + std::to_string(i));
}

void count_equipment(const Json& section, const std::string& folder_name, SectionCount& count) {
    for (const auto& [key, label] : kEquipment) {
        if (!is_present(section, key))
            continue;
        const std::int64_t n = count_value(section, key).value_or(0);
        const std::string stem = folder_name + " " + label;
        // A single item carries no number: one phone in "Lobby" gives "Lobby Phone", two give
        // "Lobby Phone 1" and "Lobby Phone 2".
        if (n == 1) {
            count.add_child(stem);
            continue;
        }
        for (std::int64_t i = 1; i <= n && !count.full(); ++i)
            count.add_child(stem + " " + std::to_string(i));
    }
    for (const auto& [key, label] : kFeatures)
        if (flag_value(section, key))
            count.add_child(folder_name + " " + label);
}

} // namespace

NewFolderCount count_new_folders(const fs::path& base_dir, const Json& config, std::size_t cap) {
    NewFolderCount result;
    if (!config.is_object())
        return result;
    for (const auto& [key, section] : config.items()) {
        if (!section.is_object() || !flag_value(section, "room_available") ||
            !flag_value(section, "folder_name"))
            continue;
        try {
            const std::string folder_name = text_value(section, key, "folder_name", false);
            if (!folder_name_inside_site(folder_name))
                continue;
            SectionCount count(base_dir / folder_name, cap);
            count_pod_desks(section, key, count);
            count_standard_desks(section, key, count);
            count_equipment(section, folder_name, count);
            // The totals change only after all three counts are done, so a section that throws
            // part way adds nothing, not even the folders counted up to then.
            result.total += count.new_folders();
            result.folders += count.folders();
            if (count.new_folders() > result.largest_count) {
                result.largest_count = count.new_folders();
                result.largest_section = key;
            }
        } catch (const std::exception&) {
            // A value the run itself refuses: the run reports it.
        }
    }
    return result;
}

} // namespace plotwell
