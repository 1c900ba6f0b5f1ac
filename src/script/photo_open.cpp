/*
 * Opens the folders and photos of a run beneath the site folder and decides which links may be
 * followed. Folders come first: the open folder that the first function returns is what a photo is
 * then opened in. Both ask the site for a link's target and open that target from the site's side,
 * not through the link.
 */
#include "script/photo_open.h"

#include <cerrno>
#include <cstring>

namespace plotwell {

namespace fs = std::filesystem;

Result<SiteDir> open_run_folder(const RunContext& run, const fs::path& path) {
    if (const SiteDir* site = run.site()) {
        if (const std::optional<fs::path> relative = site->relative(path)) {
            // The plain open is tried first, and its error is the one returned when the link's
            // target cannot be opened either.
            Result<SiteDir> folder = site->folder(*relative);
            // A link to a folder inside the site is followed there, one step.
            if (!folder)
                if (const std::optional<fs::path> target = site->link_target(*relative, *site))
                    if (Result<SiteDir> linked = site->folder(*target))
                        return linked;
            return folder;
        }
        // No system call has failed here; EXDEV is chosen to say that the path has no place
        // beneath the site.
        return Error{os_error_text(EXDEV, path)};
    }
    return SiteDir::open_site(path);
}

OpenedPhoto open_photo(const RunContext& run, const SiteDir& folder, const std::string& name) {
    OpenedPhoto opened;
    const auto finish = [&opened](Result<FileDescriptor> file) {
        struct stat st;
        if (!file) {
            opened.error_number = errno;
            opened.error = file.error();
        } else if (::fstat(file->get(), &st) != 0) {
            opened.error = std::strerror(errno);
        } else {
            opened.state = OpenedPhoto::State::Opened;
            opened.fd = std::move(*file);
            opened.status = st;
        }
        // A variable captured by reference is not moved implicitly on return, so the move is
        // written out; `opened` must not be used after this call.
        return std::move(opened);
    };
    const std::optional<struct stat> entry = folder.entry_status(name);
    // An entry without a status takes this way too, so that regular_file supplies the error.
    if (!entry || !S_ISLNK(entry->st_mode))
        return finish(folder.regular_file(name));

    // A link: followed only into the site (or the folder links may lead into).
    const SiteDir* site = run.site() ? run.site() : &folder;
    // Without a site the photo's own folder takes its place, and the bare name is already relative
    // to it.
    const fs::path link =
        site == &folder ? fs::path(name) : site->relative(folder.path() / name).value_or(name);
    // The site is tried before links_into. The first of them that holds the target settles the
    // result, even when opening the file there fails.
    for (const SiteDir* into : {site, run.links_into()}) {
        if (into == nullptr)
            continue;
        if (const std::optional<fs::path> target = site->link_target(link, *into))
            return finish(into->regular_file(*target));
    }
    opened.state = OpenedPhoto::State::OutsideLink;
    return opened;
}

std::string outside_file_link_line(const fs::path& path) {
    return "Skipped " + path.string() + ": a link to a file outside the site folder";
}

std::string changed_photo_line(const fs::path& path) {
    return "Left " + path.string() + ": changed during the run; run again";
}

} // namespace plotwell
