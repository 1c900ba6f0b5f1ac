/*
 * Walks the configuration's sections and reports the values a run cannot read. For each section
 * taking part, a short-lived SectionReader checks the pod settings, then the desk count, then the
 * equipment counts, and appends to one shared list of findings. The checks use the readers of
 * section_values.h, and each reason text states the value and its consequence, so a change in how
 * the folders are made has to be matched here.
 */
#include "script/setting_findings.h"

#include <string>

#include "base/failure.h"
#include "config/attributes.h"
#include "config/locators.h"
#include "config/readings.h"
#include "script/folder_plan.h"
#include "script/section_values.h"

namespace plotwell {

namespace {

// Keeps references to the key, the section and the list, so it must not outlive them; the caller
// uses it as a temporary within one statement.
class SectionReader {
public:
    SectionReader(const std::string& key, const Json& section, std::vector<Finding>& findings)
        : key_(key), section_(section), room_(display_name(key)), findings_(findings) {}

    void read() {
        read_pod_values();
        if (unreadable_count(kDeskCount))
            add(std::string(kDeskCount),
                quoted(kDeskCount) + " does not read as a number: no desks made for " + room_);
        for (const EquipmentLabel& item : kEquipment)
            if (unreadable_count(item.key))
                add(item.key, quoted(item.key) + " does not read as a number: no " + item.label +
                                  " folders made for " + room_);
    }

private:
    void add(const std::string& key, std::string reason) {
        Finding f;
        f.kind = FindingKind::UnreadSetting;
        f.room = room_;
        f.folder_kind = "setting";
        f.subject = key;
        f.reason = std::move(reason);
        findings_.push_back(std::move(f));
    }

    // The value must exist, as the pointer is followed unchecked. Callers make sure of it first,
    // through unreadable_count or a null test.
    std::string quoted(std::string_view key) const {
        return std::string(key) + " '" + value_text(*find_value(section_, key)) + "'";
    }

    // An absent or null count is no mistake, only one that is there and gives no number: 'eight'
    // is reported, a missing key is not.
    bool unreadable_count(std::string_view key) const {
        return is_present(section_, key) && !count_value(section_, key);
    }

    void read_pod_values() {
        // Both texts are read before anything is added, so a locator of the wrong type throws
        // before this section has any finding.
        const std::string start = text_value(section_, key_, kDesksStartLocator, true);
        const std::string end = text_value(section_, key_, kDesksEndLocator, true);
        // The size counts as given even when it does not read as a number; that case gets its own
        // finding further down.
        const bool has_size_source =
            is_present(section_, kMaxPodDeskSize) || flag_value(section_, kVariablePodSizes);
        // Without locators, or without a source for the pod size, no pod desks are asked for, so
        // there is nothing to report.
        if ((start.empty() && end.empty()) || !has_size_source)
            return;
        const std::string none = ": no pod desks made for " + room_;
        if (start.empty() || end.empty()) {
            const char* missing = start.empty() ? "desks_start_locator" : "desks_end_locator";
            add(missing, std::string(missing) + " is empty" + none);
            return;
        }
        const std::string range = "pod range '" + start + "' to '" + end + "'";
        std::optional<PodRange> pods;
        try {
            pods = expand_pod_range(start, end);
        } catch (const PodNumberOverflow&) {
            add("desks_start_locator", range + " has a pod number too long to read" + none);
            return;
        }
        if (!pods) {
            // One finding only, for the first locator at fault. If the start splits, the end is to
            // blame; if neither does, only the start is named, and the end shows up once the start
            // is mended.
            const bool start_reads = split_locator(start).has_value();
            const char* key = start_reads ? "desks_end_locator" : "desks_start_locator";
            add(key, std::string(key) + " '" + (start_reads ? end : start) +
                         "' does not end in a pod number" + none);
            return;
        }
        // Tested before the empty range, so that "runs backwards" is said only of two locators
        // with the same prefix.
        if (pods->start_prefix != pods->end_prefix) {
            add("desks_end_locator", "desks_end_locator '" + end +
                                         "' has another prefix than desks_start_locator '" + start +
                                         "'" + none);
            return;
        }
        if (pods->empty()) {
            add("desks_end_locator", range + " runs backwards" + none);
            return;
        }
        // Every problem above returned, as it leaves the room without pod desks. From here the
        // pods are made and only their sizes are in doubt, so the findings below can add up.
        if (unreadable_count(kMaxPodDeskSize))
            add("max_pod_desk_size", quoted("max_pod_desk_size") +
                                         " does not read as a number: each pod of " + room_ +
                                         " takes " + std::to_string(kDefaultPodSize) + " desks");
        if (flag_value(section_, kVariablePodSizes))
            read_pod_counts_value();
    }

    void read_pod_counts_value() {
        const Json* value = find_value(section_, kPodCounts);
        if (value == nullptr || value->is_null())
            return;
        const Json counts = read_pod_counts(value);
        // An empty result has two causes, told apart by the flag reading: a value that reads as on
        // was meant to hold sizes and is reported, one that reads as off is passed over.
        if (counts.empty()) {
            if (read_flag(value)) // an empty map or text is no mistake
                add("pod_counts", quoted("pod_counts") +
                                      " does not read as pod sizes: each pod of " + room_ +
                                      " takes the size of max_pod_desk_size");
            return;
        }
        // Each pod is judged on its own, so two bad sizes give two findings, both with the subject
        // pod_counts. A null size counts as not given.
        for (const auto& [pod, size] : counts.items())
            if (!size.is_null() && !read_int(size))
                add("pod_counts", "pod_counts '" + pod + "': '" + value_text(size) +
                                      "' does not read as a number: pod " + pod + " of " + room_ +
                                      " takes the size of max_pod_desk_size");
    }

    const std::string& key_;
    const Json& section_;
    std::string room_;
    std::vector<Finding>& findings_;
};

} // namespace

std::vector<Finding> setting_findings(const Json& config) {
    std::vector<Finding> findings;
    if (!config.is_object())
        return findings;
    bool any_room = false;
    for (const auto& [key, section] : config.items()) {
        if (!section.is_object() || !section_takes_part(key, section))
            continue;
        // Set before the reading, so a section whose values throw still counts as a room switched
        // on.
        any_room = true;
        // Caught for each section, so one that throws does not keep the later ones from being
        // read. Findings it had already added stay.
        try {
            SectionReader(key, section, findings).read();
        } catch (const ScriptFailure&) {
            // A value of the wrong type: the folder phase has stopped the run over it.
        }
    }
    if (!any_room) {
        Finding f;
        f.kind = FindingKind::NoRoomSwitchedOn;
        findings.push_back(std::move(f));
    }
    return findings;
}

} // namespace plotwell
