/*
 * Walks folder trees depth first and hands each folder's listing to a callback before going down
 * into its sub-folders. One Walker serves all roots, so its set of handled paths spans the whole
 * call. Folders that cannot be opened or listed are skipped without a word to the caller.
 */
#include "script/site_walk.h"

#include <unordered_set>

#include "base/fs_ops.h"

namespace plotwell {

namespace fs = std::filesystem;

namespace {

class Walker {
public:
    Walker(const std::function<void(const WalkFolder&)>& visit, const SiteDir* site)
        : visit_(visit), site_(site) {}

    // The path is recorded before the listing is tried, so a folder that fails to list is not
    // tried again under another root.
    void walk(const fs::path& folder) {
        // Everything below a handled folder has been handled with it.
        if (!visited_.insert(folder.native()).second)
            return;
        WalkFolder entry{folder, {}, {}, {}};
        // Runs parallel to entry.folder_names: a link to a folder is shown to the visitor but not
        // entered.
        std::vector<bool> is_link;
        if (!list(entry, is_link))
            return;
        // The sub-folder names were listed before this call. If the visitor renames one, the walk
        // still looks for it under the old name.
        visit_(entry);
        for (std::size_t i = 0; i < entry.folder_names.size(); ++i)
            if (!is_link[i])
                walk(folder / entry.folder_names[i]);
    }

private:
    // Sorts the entries of `entry.path` into folders (links to folders
    // included) and others.
    bool list(WalkFolder& entry, std::vector<bool>& is_link) const {
        Result<SiteDir> dir = Error{};
        if (site_ != nullptr) {
            // A path with no relative form beneath the site is passed over like a folder that
            // cannot be listed.
            const std::optional<fs::path> relative = site_->relative(entry.path);
            if (!relative)
                return false;
            dir = site_->folder(*relative);
        } else {
            dir = SiteDir::open_site(entry.path);
        }
        if (!dir)
            return false;
        Result<std::vector<FolderEntry>> entries = dir->entries();
        if (!entries)
            return false;
        for (FolderEntry& found : *entries) {
            // The listing reports a link as a link whatever it leads to, so is_folder has to look
            // at its target.
            const bool link = found.kind == FolderEntry::Kind::Link;
            if (found.kind == FolderEntry::Kind::Folder ||
                (link && is_folder(entry.path / found.name))) {
                entry.folder_names.push_back(std::move(found.name));
                is_link.push_back(link);
            } else {
                // Stays zeroed when the status cannot be had. It is pushed all the same, so
                // other_status[i] goes with other_names[i].
                struct stat st {};
                if (const auto status = dir->entry_status(found.name))
                    st = *status;
                entry.other_status.push_back(st);
                entry.other_names.push_back(std::move(found.name));
            }
        }
        return true;
    }

    const std::function<void(const WalkFolder&)>& visit_;
    const SiteDir* site_;
    // Compares path texts, not the folders on disk, which is why the roots must be normalised:
    // "/a/b" and "/a/./b" would count as two.
    std::unordered_set<std::string> visited_;
};

} // namespace

void get_walk_stream(const std::vector<fs::path>& roots,
                     const std::function<void(const WalkFolder&)>& visit, const SiteDir* site) {
    Walker walker(visit, site);
    for (const fs::path& root : roots)
        walker.walk(root);
}

} // namespace plotwell
