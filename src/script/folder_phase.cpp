#include "script/folder_phase.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "config/locators.h"
#include "config/readings.h"
#include "base/fs_ops.h"
#include "script/section_values.h"

namespace plotwell {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t DEFAULT_POD_SIZE = 8;

struct EquipmentLabel {
    const char* key;
    const char* label; // in the folder name
    const char* kind;  // in the site check
};

constexpr std::array<EquipmentLabel, 7> EQUIPMENT = {{
    {"number_of_paper_printers", "Printer", "printer"},
    {"number_of_vms_printers", "VMS Printer", "vms-printer"},
    {"number_of_fargo_printers", "Fargo Printer", "fargo-printer"},
    {"number_of_phones", "Phone", "phone"},
    {"number_of_laptops", "Laptop", "laptop"},
    {"number_of_desktops", "Desktop", "desktop"},
    {"number_of_monitors", "Monitor", "monitor"},
}};

constexpr std::array<std::pair<const char*, const char*>, 3> FEATURES = {{
    {"helpdesk_accessories", "Accessories"},
    {"av_rack", "AV Rack"},
    {"badge_supplies", "Badge Supplies"},
}};

class SectionBuilder {
public:
    SectionBuilder(const std::string& key, const Json& section, std::string folder_name,
                   fs::path folder, RunContext& run, std::vector<DeskRecord>& desks,
                   std::vector<DeskRecord>& equipment)
        : key_(key), section_(section), folder_name_(std::move(folder_name)),
          folder_(std::move(folder)), run_(run), desks_(desks), equipment_(equipment) {}

    void build() {
        run_.set_folder(folder_);
        create(folder_, "Created folder: ");
        build_pod_desks();
        build_standard_desks();
        build_equipment();
        build_features();
    }

private:
    void create(const fs::path& path, std::string_view line_start) {
        make_folder(path);
        run_.line(std::string(line_start) + path.string());
        run_.item_done();
    }

    void add_desk(const std::string& name, const char* type, const char* line_start,
                  bool is_locator) {
        fs::path path = folder_ / name;
        create(path, line_start);
        desks_.push_back({folder_name_, name, std::move(path), type, key_,
                          is_locator ? name : std::string()});
    }

    void add_equipment(const std::string& name, const char* kind) {
        fs::path path = folder_ / name;
        create(path, "  Created equipment folder: ");
        equipment_.push_back({folder_name_, name, std::move(path), kind, key_, {}});
    }

    std::optional<PodRange> pod_range() const {
        const std::string start = text_value(section_, key_, "desks_start_locator", true);
        const std::string end = text_value(section_, key_, "desks_end_locator", true);
        const bool has_size_source =
            is_present(section_, "max_pod_desk_size") || flag_value(section_, "variable_pod_sizes");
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

    std::int64_t default_pod_size() const {
        if (!is_present(section_, "max_pod_desk_size"))
            return DEFAULT_POD_SIZE;
        return count_value(section_, "max_pod_desk_size").value_or(DEFAULT_POD_SIZE);
    }

    void build_pod_desks() {
        const std::optional<PodRange> range = pod_range();
        if (!range)
            return;
        const std::int64_t default_size = default_pod_size();
        const bool variable = flag_value(section_, "variable_pod_sizes");
        const Json counts = variable ? read_pod_counts(find_value(section_, "pod_counts")) : Json();
        try {
            for (std::int64_t pod = range->first;; ++pod) {
                const std::string pod_id = range->pod_id(pod);
                std::int64_t size = default_size;
                if (variable) {
                    const auto it = counts.find(pod_id);
                    if (it != counts.end() && !it->is_null())
                        size = read_int(*it).value_or(default_size);
                }
                const std::string base = range->start_prefix + pod_id;
                for (std::int64_t j = 0; j < size; ++j)
                    add_desk(base + _index_to_letters(j), POD_DESK, "  Created pod desk folder: ",
                             true);
                if (pod == range->last)
                    break;
            }
        } catch (const InvalidPath&) {
            // A desk name the file system cannot take ends this section's pods.
        }
    }

    void build_standard_desks() {
        if (!is_present(section_, "desk_count"))
            return;
        const std::int64_t count = count_value(section_, "desk_count").value_or(0);
        if (count <= 0)
            return;
        const bool unique = flag_value(section_, "unique_desk_numbers");
        const std::string room_locator = text_value(section_, key_, "room_locator", true);
        const bool lettered = unique && !room_locator.empty();
        for (std::int64_t i = 1; i <= count; ++i) {
            const std::string name =
                lettered ? room_locator + _index_to_letters(i - 1) : "Desk " + std::to_string(i);
            add_desk(name, STANDARD_DESK, "  Created desk folder: ", lettered);
            if (i == count)
                break; // count may be INT64_MAX
        }
    }

    void build_equipment() {
        for (const EquipmentLabel& item : EQUIPMENT) {
            if (!is_present(section_, item.key))
                continue;
            const std::int64_t count = count_value(section_, item.key).value_or(0);
            const std::string stem = folder_name_ + " " + item.label;
            if (count == 1) {
                add_equipment(stem, item.kind);
                continue;
            }
            for (std::int64_t i = 1; i <= count; ++i) {
                add_equipment(stem + " " + std::to_string(i), item.kind);
                if (i == count)
                    break;
            }
        }
    }

    void build_features() {
        for (const auto& [key, label] : FEATURES)
            if (flag_value(section_, key))
                create(folder_ / (folder_name_ + " " + label), "  Created feature folder: ");
    }

    const std::string& key_;
    const Json& section_;
    std::string folder_name_;
    fs::path folder_;
    RunContext& run_;
    std::vector<DeskRecord>& desks_;
    std::vector<DeskRecord>& equipment_;
};

} // namespace

FolderPhaseResult build_site_folders(const fs::path& base_dir, const Json& config,
                                     RunContext& run) {
    if (!config.is_object())
        throw ScriptFailure("the configuration is not an object of sections");
    FolderPhaseResult result;
    for (const auto& [key, section] : config.items()) {
        if (!section.is_object())
            throw ScriptFailure("section '" + key + "' is not an object");
        if (!flag_value(section, "room_available") || !flag_value(section, "folder_name"))
            continue;
        std::string folder_name = text_value(section, key, "folder_name", false);
        if (!folder_name_inside_site(folder_name)) {
            run.line("Skipped section " + key + ": folder name '" + folder_name +
                     "' is outside the site folder");
            continue;
        }
        result.folder_names.push_back(folder_name);
        result.section_keys.push_back(key);
        SectionBuilder(key, section, folder_name, base_dir / folder_name, run, result.desks,
                       result.equipment)
            .build();
    }
    return result;
}

} // namespace plotwell
