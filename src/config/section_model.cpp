/*
 * Holds the configuration as a JSON object of sections, with the key of the section on show, and
 * turns edited fields back into stored values. Loading and assigning refuse anything but an object
 * of objects. An edit runs from harvested fields through the text conversion into a new attribute
 * map, which can be topped up with unshown keys from the stored section and then replaces that
 * section under its old or new key. Deleting, renaming and replacing also keep the section on show
 * in step. Changes stay in memory until they are saved.
 */
#include "config/section_model.h"

#include <utility>

#include "config/catalogue.h"
#include "config/readings.h"

namespace plotwell {

bool is_locator_key(std::string_view key) {
    return key == kRoomLocator || key == kDesksStartLocator || key == kDesksEndLocator;
}

// The order of the tests matters: a boolean under a locator key is still a Flag, while a number
// under one is a Locator. PodCounts is never chosen here, so a caller that wants it has to set it
// itself.
FieldKind kind_for_value(std::string_view key, const Json& value) {
    if (value.is_boolean())
        return FieldKind::Flag;
    if (is_locator_key(key))
        return FieldKind::Locator;
    if (value.is_number_integer())
        return FieldKind::Integer;
    if (value.is_number_float())
        return FieldKind::Real;
    return FieldKind::Text;
}

Json value_from_text(FieldKind kind, std::string_view text, std::string_view site_prefix) {
    switch (kind) {
    case FieldKind::Locator:
        // An empty locator stays empty; with the prefix it would become a bare "site." that names
        // nothing.
        if (text.empty())
            return "";
        // The prefix is added without looking for one already there, so `text` must come without
        // it: "room.a" with prefix "hq" gives "hq.room.a".
        return std::string(site_prefix) + "." + std::string(text);
    case FieldKind::Integer:
        if (auto n = read_int_text(text))
            return *n;
        // The unreadable text is kept whole, with its white space, so what was typed is not lost.
        return std::string(text);
    case FieldKind::Real:
        if (auto r = read_real_text(text))
            return *r;
        return std::string(text);
    case FieldKind::Flag:
        // harvest_section takes flags and pod counts from their own members and does not come here
        // for them; these are neutral values for other callers.
        return false;
    case FieldKind::PodCounts:
        return Json::object();
    case FieldKind::Text:
        break;
    }
    return std::string(text);
}

bool section_available(const Json& section) {
    if (!section.is_object())
        return false;
    auto it = section.find(kRoomAvailable);
    return read_flag(it == section.end() ? nullptr : &*it);
}

Json harvest_section(const std::vector<HarvestedField>& fields, bool available,
                     std::string_view site_prefix) {
    Json attrs = Json::object();
    attrs[std::string(kRoomAvailable)] = available;
    for (const HarvestedField& field : fields) {
        // The toggle's value in `available` is already stored, and a field of the same name must
        // not overwrite it.
        if (field.key == kRoomAvailable)
            continue;
        switch (field.kind) {
        case FieldKind::Flag:
            attrs[field.key] = field.flag;
            break;
        case FieldKind::PodCounts:
            // `pods` is null until it is filled, and a null is stored as an empty map.
            attrs[field.key] = field.pods.is_object() ? field.pods : Json::object();
            break;
        default:
            attrs[field.key] = value_from_text(field.kind, field.text, site_prefix);
            break;
        }
    }
    return attrs;
}

// A key that was shown but is missing from the harvest is not brought back, so `shown` must name
// the fields that were on view.
void keep_unshown_keys(Json& harvested, const Json& stored, const std::set<std::string>& shown) {
    if (!stored.is_object() || !harvested.is_object())
        return;
    for (const auto& [key, value] : stored.items())
        if (!shown.contains(key) && !harvested.contains(key))
            harvested[key] = value;
}

namespace {

// The check that the configuration is an object whose values are objects; the
// failure's text, or empty.
std::string shape_error(const Json& doc) {
    if (!doc.is_object())
        return "the configuration is not an object of sections";
    for (const auto& [key, section] : doc.items())
        if (!section.is_object())
            return "section '" + key + "' is not an object";
    return {};
}

} // namespace

LoadResult SectionModel::load(const std::filesystem::path& path) {
    // Emptied before reading, so each failure return below leaves no sections and none on show.
    data_ = Json::object();
    current_.reset();
    ConfigRead read = read_config(path);
    switch (read.failure()) {
    case ReadFailure::None:
        break;
    case ReadFailure::Absent:
        return {LoadFailure::Absent, read.error()};
    case ReadFailure::NotJson:
        return {LoadFailure::NotJson, read.error()};
    case ReadFailure::Unreadable:
        return {LoadFailure::Unusable, "Could not read " + path.string() + ": " + read.error()};
    }
    // The document is moved into the model after this check, so a wrongly shaped one never gets
    // there.
    if (std::string error = shape_error(*read); !error.empty())
        return {LoadFailure::Unusable, path.string() + ": " + error};
    data_ = std::move(*read);
    return {};
}

bool SectionModel::assign(Json doc) {
    if (!shape_error(doc).empty())
        return false;
    data_ = std::move(doc);
    // The section on show survives a replacement if the new document still has its key.
    if (current_ && !data_.contains(*current_))
        current_.reset();
    return true;
}

Result<void> SectionModel::save(const std::filesystem::path& path) const {
    return write_config(path, data_);
}

std::vector<std::string> SectionModel::keys() const {
    std::vector<std::string> out;
    out.reserve(data_.size());
    for (const auto& [key, section] : data_.items())
        out.push_back(key);
    return out;
}

// The pointer leads into the model's own data, so it should not be kept across a change to the
// sections.
const Json* SectionModel::section(const std::string& key) const {
    auto it = data_.find(key);
    return it == data_.end() ? nullptr : &*it;
}

std::string SectionModel::add_section() {
    std::string key = "new_section";
    // Tries the bare name first, then counts up: with new_section and new_section_1 taken, the key
    // is new_section_2.
    for (int i = 1; data_.contains(key); ++i)
        key = "new_section_" + std::to_string(i);
    Json section = Json::object();
    section[std::string(kRoomAvailable)] = false;
    section[std::string(kFolderName)] = "New Section";
    // The new section is not put on show; the caller does that with the returned key.
    data_[key] = std::move(section);
    return key;
}

bool SectionModel::delete_section(const std::string& key) {
    if (!data_.contains(key))
        return false;
    data_.erase(key);
    if (current_ == key)
        current_.reset();
    return true;
}

RenameOutcome SectionModel::check_rename(const std::string& key, std::string_view name) const {
    const std::string new_key = key_from_name(name);
    // Compared before the look-up, because a section's own key is in the data and would otherwise
    // be reported as taken. Renaming server_room to "Server Room" is therefore Unchanged.
    if (new_key == key)
        return RenameOutcome::Unchanged;
    if (new_key.empty())
        return RenameOutcome::EmptyName;
    if (data_.contains(new_key))
        return RenameOutcome::KeyTaken;
    return RenameOutcome::Renamed;
}

// The attributes are stored whatever the outcome; a refused rename holds back the new key but not
// the edit. They replace the old map as a whole, so keys to be preserved must be merged in
// beforehand.
RenameOutcome SectionModel::store(const std::string& key, std::string_view name, Json attributes,
                                  std::string* key_after) {
    const RenameOutcome outcome = check_rename(key, name);
    std::string target = key;
    if (outcome == RenameOutcome::Renamed) {
        target = key_from_name(name);
        // The old entry goes before the new one is written, so the section never stands under two
        // keys.
        data_.erase(key);
        if (current_ == key)
            current_ = target;
    }
    data_[target] = std::move(attributes);
    if (key_after)
        *key_after = target;
    return outcome;
}

void SectionModel::set_available(const std::string& key, bool on) {
    auto it = data_.find(key);
    if (it == data_.end() || !it->is_object())
        return;
    (*it)[std::string(kRoomAvailable)] = on;
}

bool SectionModel::available(const std::string& key) const {
    const Json* s = section(key);
    return s && section_available(*s);
}

int SectionModel::add_attributes(const std::string& key,
                                 const std::vector<std::string>& attributes) {
    auto it = data_.find(key);
    if (it == data_.end() || !it->is_object())
        return 0;
    int added = 0;
    for (const std::string& attribute : attributes) {
        // An existing attribute keeps its value, and a name given twice is added and counted once.
        if (it->contains(attribute))
            continue;
        (*it)[attribute] = default_for_added(attribute);
        ++added;
    }
    return added;
}

bool SectionModel::delete_attribute(const std::string& key, const std::string& attribute) {
    auto it = data_.find(key);
    if (it == data_.end() || !it->is_object() || !it->contains(attribute))
        return false;
    it->erase(attribute);
    return true;
}

// `new_key` appears in the KeyTaken message alone and is ignored for the other outcomes.
std::string rename_refusal_text(RenameOutcome outcome, std::string_view new_key) {
    switch (outcome) {
    case RenameOutcome::EmptyName:
        return "The section name cannot be empty.";
    case RenameOutcome::KeyTaken:
        return "A section named '" + std::string(new_key) + "' already exists.";
    default:
        return {};
    }
}

} // namespace plotwell
