#pragma once
// site_review.json: what the technician settled by hand for the site's
// folders: serials typed where no photo reads, a folder marked as having no
// label (with the reason), read texts struck as wrong. The editor's review
// view writes it and every run's site check reads it. Its form is fixed, so
// that other tools can write it too:
//
//   {
//       "version": 1,
//       "folders": {
//           "Open Office/ABC.01.E.41A": {
//               "typed": ["SN-20419-K"],
//               "no_label": "desk has no asset label",
//               "rejected": ["9074932437075"]
//           }
//       }
//   }
//
// Keys are folder paths relative to the site folder with '/'; every member
// is optional. Members this program does not know are kept as they were.
// The editor adds "reviewed_by" and "reviewed_at" (top-level texts: who
// changed the review last, and when) for the site report.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace plotwell {

inline constexpr const char* kSiteReviewFile = "site_review.json";

// What the file holds for one folder.
struct FolderReview {
    std::vector<std::string> typed;      // codes typed or scanned by hand, in the order added
    std::optional<std::string> no_label; // set: the folder has no label, for this reason
    std::vector<std::string> rejected;   // read texts struck as wrong
    // Members of the entry this program does not know, as they were written.
    nlohmann::ordered_json other = nlohmann::ordered_json::object();

    bool empty() const; // nothing set, nothing unknown kept
};

class SiteReview {
public:
    // The entry of a folder; nullptr when it has none.
    const FolderReview* find(std::string_view folder) const;
    // Every entry, in the file's order (new ones at the end).
    const std::vector<std::pair<std::string, FolderReview>>& entries() const { return entries_; }

    // Edits. Each returns false when it changed nothing: a code (trimmed of
    // surrounding white space; empty ones refused) already typed there, a
    // text already struck, ... An entry left empty is dropped.
    bool add_typed(const std::string& folder, const std::string& code);
    bool remove_typed(const std::string& folder, const std::string& code);
    bool set_no_label(const std::string& folder, const std::string& reason);
    bool clear_no_label(const std::string& folder);
    bool reject(const std::string& folder, const std::string& text);
    bool restore(const std::string& folder, const std::string& text);

    // Who changed the review last and when, as written; empty when not
    // known (absent, or not a text).
    std::string reviewed_by() const;
    std::string reviewed_at() const;
    void set_reviewed(const std::string& by, const std::string& at);

    // The file's text: "version" first, then "folders", then unknown
    // top-level members; in an entry "typed", "no_label", "rejected", then
    // unknown members. Four-space indent, a newline at the end.
    std::string to_json() const;
    // The review a file's text holds; an Error saying why when the text does
    // not parse, is not of the form above or has a version other than 1.
    static Result<SiteReview> from_json(std::string_view text);

private:
    FolderReview& entry(const std::string& folder);
    void drop_if_empty(const std::string& folder);

    std::vector<std::pair<std::string, FolderReview>> entries_;
    std::unordered_map<std::string, std::size_t> index_; // folder -> its place in entries_
    nlohmann::ordered_json other_ = nlohmann::ordered_json::object();
};

struct SiteReviewRead {
    enum class State {
        Absent,     // no file: an empty review
        Read,       // read and understood
        Unreadable, // there, but could not be read or understood: never written over
    };
    State state = State::Absent;
    SiteReview review;
    std::string error; // why, when Unreadable
};

// Reads the site folder's site_review.json.
SiteReviewRead read_site_review(const std::filesystem::path& base_dir);

// Writes the site folder's site_review.json with the file replacer (a
// temporary renamed into place; a link at its name is replaced, never
// followed).
Result<void> write_site_review(const std::filesystem::path& base_dir, const SiteReview& review);

} // namespace plotwell
