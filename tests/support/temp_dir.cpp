/*
 * Makes a uniquely named folder under the system's temporary directory and deletes the whole tree
 * when the object goes away, even where a test has taken permissions off folders inside it.
 */
#include "support/temp_dir.h"

#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace plotwell::test {

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "plotwell-test-XXXXXX").string();
    // mkdtemp replaces the six X's in the string itself, so path_ is taken from it after the call.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave folders without write or search permission.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    // Rights are added to a folder before increment descends into it. Symlinks are skipped because
    // the change would reach their target.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::folder(const std::string& name) const {
    std::filesystem::path p = path_ / name;
    std::filesystem::create_directories(p);
    return p;
}

} // namespace plotwell::test
