#pragma once
// The configuration the editor holds in memory, without widgets: its
// sections in file order, the section on show, adding, deleting and renaming
// sections with the refusals that keep keys unique and non-empty, and the
// conversions by which a field's text becomes a stored value again.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/attributes.h"
#include "config/json_document.h"

namespace plotwell {

// The kind of field a stored value gets: Flag for booleans, Locator for the
// three locator keys, Integer/Real by number kind, Text for everything else.
FieldKind kind_for_value(std::string_view key, const Json& value);

// True for room_locator, desks_start_locator and desks_end_locator.
bool is_locator_key(std::string_view key);

// A field's text as the value it stores. A locator gets "{site_prefix}." in
// front unless empty; an integer or real field whose text does not read as a
// number keeps the text as typed. Flag and PodCounts fields store no text.
Json value_from_text(FieldKind kind, std::string_view text, std::string_view site_prefix);

// The stored `room_available` flag of a section by the flag reading; the list
// icon and the availability toggle both show this.
bool section_available(const Json& section);

// One field of a section view as a harvest reads it.
struct HarvestedField {
    std::string key;
    FieldKind kind = FieldKind::Text;
    std::string text;  // Locator, Integer, Real, Text
    bool flag = false; // Flag
    Json pods;         // PodCounts: the counts map as the fields hold it
};

// The attribute map of one harvest: `room_available` first from `available`,
// then every field in order (a field named room_available is skipped),
// converted by its kind.
Json harvest_section(const std::vector<HarvestedField>& fields, bool available,
                     std::string_view site_prefix);

// Appends to a harvested attribute map each key of the stored section that
// no field showed (not in `shown`) and the harvest did not write, with its
// stored value: a section's max_pod_desk_size and pod_counts survive a save
// when no pod size editor showed them.
void keep_unshown_keys(Json& harvested, const Json& stored, const std::set<std::string>& shown);

// Why loading a configuration failed. `Unusable` covers everything but a
// missing file and text that is not JSON: an unreadable file, and JSON that
// is not an object whose values are all objects.
enum class LoadFailure { None, Absent, NotJson, Unusable };

struct LoadResult {
    LoadFailure failure = LoadFailure::None;
    std::string error; // the description of the failure
    explicit operator bool() const { return failure == LoadFailure::None; }
};

// The outcome of a rename. Keys stay unique and non-empty: an empty key and
// the key of another section are refused, and the section keeps its key.
enum class RenameOutcome { Unchanged, Renamed, EmptyName, KeyTaken };

class SectionModel {
public:
    // Reads the configuration at `path`; on failure the model is left empty.
    LoadResult load(const std::filesystem::path& path);
    // Replaces the configuration; false (and no change) when `doc` is not an
    // object of objects.
    bool assign(Json doc);
    // Writes the configuration; fails with the failure's text.
    Result<void> save(const std::filesystem::path& path) const;

    const Json& data() const { return data_; }
    bool empty() const { return data_.empty(); }
    bool contains(const std::string& key) const { return data_.contains(key); }
    std::vector<std::string> keys() const;
    // The stored section, or nullptr.
    const Json* section(const std::string& key) const;

    // The section on show; absent before the first one is shown, after a
    // deletion and while no sections are left.
    const std::optional<std::string>& current() const { return current_; }
    void show(const std::string& key) { current_ = key; }
    void show_nothing() { current_.reset(); }

    // Appends a section "new_section" (or new_section_1, _2, ... when taken)
    // holding room_available false and folder_name "New Section"; its key.
    std::string add_section();
    // Removes a section; the section on show becomes absent when it was this
    // one. False when there is no such section.
    bool delete_section(const std::string& key);

    // What a rename of `key` to the key of `name` would do, without doing it.
    RenameOutcome check_rename(const std::string& key, std::string_view name) const;
    // Stores a harvested attribute map for `key`, renamed after `name` unless
    // the rename is refused. A renamed section moves to the end and, when it
    // was on show, stays on show under its new key; an unrenamed one keeps
    // its place. `key_after` receives the key the section has afterwards.
    RenameOutcome store(const std::string& key, std::string_view name, Json attributes,
                        std::string* key_after = nullptr);

    // Sets `room_available` of a section (an existing entry keeps its place).
    void set_available(const std::string& key, bool on);
    bool available(const std::string& key) const;

    // Adds the catalogue default of each key the section lacks, in the order
    // given; the number of attributes added.
    int add_attributes(const std::string& key, const std::vector<std::string>& attributes);
    // Removes one attribute of a section; false when there was nothing to do.
    bool delete_attribute(const std::string& key, const std::string& attribute);

private:
    Json data_ = Json::object();
    std::optional<std::string> current_;
};

// The message for a refused rename (empty for the other outcomes).
std::string rename_refusal_text(RenameOutcome outcome, std::string_view new_key);

} // namespace plotwell
