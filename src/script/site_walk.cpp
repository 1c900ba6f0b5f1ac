#include "script/site_walk.h"

#include <cerrno>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace plotwell {

namespace fs = std::filesystem;

namespace {

class Walker {
public:
    explicit Walker(const std::function<void(const WalkFolder&)>& visit) : visit_(visit) {}

    void walk(const fs::path& folder) {
        // Everything below a handled folder has been handled with it.
        if (!visited_.insert(folder.native()).second)
            return;
        WalkFolder entry{folder, {}, {}};
        std::vector<bool> is_link;
        if (!list(entry, is_link))
            return;
        visit_(entry);
        for (std::size_t i = 0; i < entry.folder_names.size(); ++i)
            if (!is_link[i])
                walk(folder / entry.folder_names[i]);
    }

private:
    // Sorts the entries of `entry.path` into folders and others.
    static bool list(WalkFolder& entry, std::vector<bool>& is_link) {
        DIR* dir = ::opendir(entry.path.c_str());
        if (dir == nullptr)
            return false;
        const int dir_fd = ::dirfd(dir);
        for (;;) {
            errno = 0;
            const dirent* d = ::readdir(dir);
            if (d == nullptr)
                break;
            const std::string_view name = d->d_name;
            if (name == "." || name == "..")
                continue;
            bool folder = false, link = false;
            unsigned char type = d->d_type;
            struct stat st;
            if (type == DT_UNKNOWN && ::fstatat(dir_fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
            if (type == DT_DIR) {
                folder = true;
            } else if (type == DT_LNK) {
                link = true;
                folder = ::fstatat(dir_fd, d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
            }
            if (folder) {
                entry.folder_names.emplace_back(name);
                is_link.push_back(link);
            } else {
                entry.other_names.emplace_back(name);
            }
        }
        const bool ok = errno == 0;
        ::closedir(dir);
        return ok;
    }

    const std::function<void(const WalkFolder&)>& visit_;
    std::unordered_set<std::string> visited_;
};

} // namespace

void get_walk_stream(const std::vector<fs::path>& roots,
                     const std::function<void(const WalkFolder&)>& visit) {
    Walker walker(visit);
    for (const fs::path& root : roots)
        walker.walk(root);
}

} // namespace plotwell
