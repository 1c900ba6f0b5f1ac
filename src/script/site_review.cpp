/*
 * Turns the text of a review into per-folder entries and back, edits those entries, and reads or
 * replaces the file on disk. Entries sit in a vector that keeps their order, while a map from
 * folder to position makes lookups quick; both have to change together. Edits check through the
 * const lookup first, then reach the entry through a helper that creates it when absent, and
 * removals end by dropping an entry with nothing left. Reading goes through the parser and ends in
 * one of three states, so that a missing file and an unusable one stay distinct. Members with
 * unknown names travel along untouched from parsing to writing.
 */
#include "script/site_review.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "base/file_replace.h"
#include "base/fs_ops.h"
#include "base/site_dir.h"

namespace plotwell {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr const char* kVersionKey = "version";
constexpr const char* kFoldersKey = "folders";
constexpr const char* kTypedKey = "typed";
constexpr const char* kNoLabelKey = "no_label";
constexpr const char* kRejectedKey = "rejected";
constexpr int kVersion = 1;
// Arrays and objects nested deeper than this are refused before anything is
// copied: copying or comparing a JSON value recurses once per level, so a
// file nested hundreds of thousands deep would end the process. The same
// limit as config.json's.
constexpr int kMaxDepth = 512;

// A type of its own, so that from_json can tell the depth limit from the library's parse errors,
// whose message it passes on.
struct TooDeep {};

// The document, parsed without ever holding a value nested deeper than
// kMaxDepth; TooDeep at the first array or object past it.
Json parse_bounded(std::string_view text) {
    // The outermost value starts at depth 0, so with a limit of 512 the 512th nested array starts
    // at depth 511 and passes, while the 513th starts at 512 and throws. Throwing abandons the
    // parse at once.
    const Json::parser_callback_t depth_check = [&](int depth, Json::parse_event_t event, Json&) {
        // `depth` counts the arrays and objects around the one starting.
        if ((event == Json::parse_event_t::object_start ||
             event == Json::parse_event_t::array_start) &&
            depth >= kMaxDepth)
            throw TooDeep{};
        // True keeps the value; false would make the parser silently drop it from the document.
        return true;
    };
    return Json::parse(text.begin(), text.end(), depth_check);
}

// ASCII white space only, whatever the locale; a non-breaking space in UTF-8 is not trimmed.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

bool contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Removes the first match only and keeps the order of the rest; false when the text is not there.
bool erase(std::vector<std::string>& list, const std::string& text) {
    const auto found = std::find(list.begin(), list.end(), text);
    if (found == list.end())
        return false;
    list.erase(found);
    return true;
}

// A list of texts, or an Error naming the member and the folder.
Result<std::vector<std::string>> text_list(const Json& value, const std::string& member,
                                           const std::string& folder) {
    const std::string wrong = "\"" + member + "\" of \"" + folder + "\" is not a list of texts";
    if (!value.is_array())
        return Error{wrong};
    std::vector<std::string> texts;
    // One item that is not a text fails the whole list, so no shortened list gets through.
    for (const Json& item : value) {
        if (!item.is_string())
            return Error{wrong};
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

// A known member of the wrong type is an error, and from_json then refuses the whole file. An
// unknown member of whatever type goes into `other`, from where to_json writes it back.
Result<FolderReview> folder_review(const Json& value, const std::string& folder) {
    if (!value.is_object())
        return Error{"the entry of \"" + folder + "\" is not an object"};
    FolderReview review;
    for (const auto& [key, member] : value.items()) {
        if (key == kTypedKey || key == kRejectedKey) {
            auto texts = text_list(member, key, folder);
            if (!texts)
                return Error{texts.error()};
            (key == kTypedKey ? review.typed : review.rejected) = std::move(*texts);
        } else if (key == kNoLabelKey) {
            if (!member.is_string())
                return Error{"\"no_label\" of \"" + folder + "\" is not a text"};
            review.no_label = member.get<std::string>();
        } else {
            review.other[key] = member;
        }
    }
    return review;
}

Json text_array(const std::vector<std::string>& texts) {
    Json array = Json::array();
    for (const std::string& text : texts)
        array.push_back(text);
    return array;
}

} // namespace

// Decides whether drop_if_empty may remove the entry. Unknown members count as content, and so
// does a no_label that is set to a blank reason, since only its presence is tested.
bool FolderReview::empty() const {
    return typed.empty() && !no_label && rejected.empty() && other.empty();
}

// The pointer leads into entries_, so it holds only until an entry is added or dropped.
const FolderReview* SiteReview::find(std::string_view folder) const {
    const auto it = index_.find(std::string(folder));
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

// Finds or creates. The map is given the current size as the position before the vector grows,
// which is exactly where emplace_back then puts the new entry. The reference is good until the
// next entry is added or dropped. Callers that may end up changing nothing check with find first,
// so that no empty entry is left behind.
FolderReview& SiteReview::entry(const std::string& folder) {
    const auto [it, fresh] = index_.try_emplace(folder, entries_.size());
    if (fresh)
        entries_.emplace_back(folder, FolderReview{});
    return entries_[it->second].second;
}

void SiteReview::drop_if_empty(const std::string& folder) {
    const auto it = index_.find(folder);
    if (it == index_.end() || !entries_[it->second].second.empty())
        return;
    // Erasing moves each later entry down by one, so the positions in the map are rebuilt: with A,
    // B, C at 0, 1, 2, dropping A leaves B at 0 and C at 1. Without this, lookups would return a
    // neighbour's entry or run past the end.
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(it->second));
    index_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i)
        index_.emplace(entries_[i].first, i);
}

// Compares and stores the trimmed form: after " SN-1 " is added as "SN-1", adding "SN-1" again
// returns false. Both refusals come before entry(), which would otherwise create the folder's
// entry.
bool SiteReview::add_typed(const std::string& folder, const std::string& code) {
    const std::string text = trimmed(code);
    if (text.empty())
        return false;
    const FolderReview* existing = find(folder);
    if (existing != nullptr && contains(existing->typed, text))
        return false;
    entry(folder).typed.push_back(text);
    return true;
}

bool SiteReview::remove_typed(const std::string& folder, const std::string& code) {
    const FolderReview* existing = find(folder);
    if (existing == nullptr)
        return false;
    const bool removed = erase(entry(folder).typed, trimmed(code));
    drop_if_empty(folder);
    return removed;
}

// A blank reason is accepted and still marks the folder. An unset optional differs from every
// text, even an empty one, so the first call counts as a change and only a repeat of the same
// trimmed reason returns false.
bool SiteReview::set_no_label(const std::string& folder, const std::string& reason) {
    const std::string text = trimmed(reason);
    const FolderReview* existing = find(folder);
    if (existing != nullptr && existing->no_label == text)
        return false;
    entry(folder).no_label = text;
    return true;
}

bool SiteReview::clear_no_label(const std::string& folder) {
    const FolderReview* existing = find(folder);
    if (existing == nullptr || !existing->no_label)
        return false;
    entry(folder).no_label.reset();
    drop_if_empty(folder);
    return true;
}

// The text is kept untrimmed, unlike a typed code, because apply_entry strikes a read code only
// when its text matches exactly.
bool SiteReview::reject(const std::string& folder, const std::string& text) {
    if (text.empty())
        return false;
    const FolderReview* existing = find(folder);
    if (existing != nullptr && contains(existing->rejected, text))
        return false;
    entry(folder).rejected.push_back(text);
    return true;
}

bool SiteReview::restore(const std::string& folder, const std::string& text) {
    const FolderReview* existing = find(folder);
    if (existing == nullptr)
        return false;
    const bool restored = erase(entry(folder).rejected, text);
    drop_if_empty(folder);
    return restored;
}

// The JSON type keeps members in the order they are inserted, so the order of the assignments here
// is the order in the file. Known members are left out when they hold nothing, and unknown ones
// follow them.
std::string SiteReview::to_json() const {
    Json folders = Json::object();
    for (const auto& [name, review] : entries_) {
        Json item = Json::object();
        if (!review.typed.empty())
            item[kTypedKey] = text_array(review.typed);
        if (review.no_label)
            item[kNoLabelKey] = *review.no_label;
        if (!review.rejected.empty())
            item[kRejectedKey] = text_array(review.rejected);
        for (const auto& [key, value] : review.other.items())
            item[key] = value;
        folders[name] = std::move(item);
    }
    Json document = Json::object();
    document[kVersionKey] = kVersion;
    document[kFoldersKey] = std::move(folders);
    for (const auto& [key, value] : other_.items())
        document[key] = value;
    // Text that is not valid UTF-8 is written with replacement characters; the library's default
    // would throw instead. Other non-ASCII characters are written as they are, not as escapes.
    return document.dump(4, ' ', false, Json::error_handler_t::replace) + "\n";
}

Result<SiteReview> SiteReview::from_json(std::string_view text) {
    Json document;
    try {
        document = parse_bounded(text);
    } catch (const TooDeep&) {
        return Error{"Maximum nesting depth exceeded"};
    } catch (const Json::parse_error& error) {
        // "[json.exception.parse_error.101] parse error at line 1, ...": the
        // part after the bracket says what is wrong.
        const std::string_view what = error.what();
        const auto bracket = what.find("] ");
        return Error{
            std::string(bracket == std::string_view::npos ? what : what.substr(bracket + 2))};
    }
    if (!document.is_object())
        return Error{"the file does not hold a JSON object"};
    const auto version = document.find(kVersionKey);
    if (version == document.end())
        return Error{"the file has no \"version\""};
    // The type is tested first, so 1.0 and "1" are refused along with 2, and get is called only on
    // an integer.
    if (!version->is_number_integer() || version->get<long long>() != kVersion)
        return Error{"version " + version->dump() + " is not one this program knows"};

    SiteReview review;
    for (const auto& [key, value] : document.items()) {
        if (key == kVersionKey)
            continue;
        if (key != kFoldersKey) {
            // This is also how "reviewed_by" and "reviewed_at" come in: they are held with the
            // unknown members and read from there by their accessors.
            review.other_[key] = value;
            continue;
        }
        if (!value.is_object())
            return Error{"\"folders\" is not an object"};
        for (const auto& [folder, member] : value.items()) {
            auto entry = folder_review(member, folder);
            if (!entry)
                return Error{entry.error()};
            // A key given twice: the last value counts, as in JSON
            // objects generally, in the first one's place.
            const auto [it, fresh] = review.index_.try_emplace(folder, review.entries_.size());
            if (fresh)
                review.entries_.emplace_back(folder, std::move(*entry));
            else
                review.entries_[it->second].second = std::move(*entry);
        }
    }
    return review;
}

SiteReviewRead read_site_review(const fs::path& base_dir) {
    SiteReviewRead read;
    auto site = SiteDir::open_site(base_dir);
    if (!site) {
        read.state = SiteReviewRead::State::Unreadable;
        read.error = site.error();
        return read;
    }
    const auto status = site->entry_status(kSiteReviewFile);
    if (!status)
        return read; // no file: an empty review
    // Set ahead of the steps that can fail, so that each early return below reports Unreadable
    // unless it says otherwise. Only a complete parse turns it into Read.
    read.state = SiteReviewRead::State::Unreadable;
    if (S_ISLNK(status->st_mode)) {
        read.error = "it is a link, which is not followed";
        return read;
    }
    // Cleared so that an ENOENT left by an earlier call cannot pass for a file that vanished,
    // which would report Absent in place of the real error.
    errno = 0;
    auto file = site->regular_file(kSiteReviewFile);
    if (!file) {
        if (errno == ENOENT) { // gone since it was looked at
            read.state = SiteReviewRead::State::Absent;
            return read;
        }
        read.error = file.error();
        return read;
    }
    std::string text;
    std::array<char, 65536> buffer{};
    const int error = read_chunks(file->get(), buffer, [&](std::string_view piece) {
        text.append(piece);
        return 0;
    });
    if (error != 0) {
        read.error = std::strerror(error);
        return read;
    }
    auto parsed = SiteReview::from_json(text);
    if (!parsed) {
        read.error = parsed.error();
        return read;
    }
    read.state = SiteReviewRead::State::Read;
    read.review = std::move(*parsed);
    return read;
}

namespace {

// A member of another type gives an empty text, not an error, so an odd value there does not make
// the review unreadable.
std::string text_member(const nlohmann::ordered_json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

std::string SiteReview::reviewed_by() const {
    return text_member(other_, "reviewed_by");
}

std::string SiteReview::reviewed_at() const {
    return text_member(other_, "reviewed_at");
}

// Stored among the unknown top-level members, so to_json writes both after "folders" without
// treating them specially. Setting them again replaces the values in place.
void SiteReview::set_reviewed(const std::string& by, const std::string& at) {
    other_["reviewed_by"] = by;
    other_["reviewed_at"] = at;
}

// Writes the review it is given without looking at what is there now. Keeping an unreadable file
// from being overwritten is up to the caller, who has the state from read_site_review.
Result<void> write_site_review(const fs::path& base_dir, const SiteReview& review) {
    return replace_file(base_dir / kSiteReviewFile, review.to_json());
}

} // namespace plotwell
