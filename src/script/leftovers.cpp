#include "script/leftovers.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>

#include <unistd.h>

#include "base/fs_ops.h"

namespace plotwell {

namespace fs = std::filesystem;

namespace {

// True when the process id in a temporary name ".{name}.{pid}.{...}.tmp"
// belongs to a live process on this machine.
bool writer_alive(std::string_view rest) {
    const std::size_t end = rest.find('.');
    const std::string digits(rest.substr(0, end));
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

} // namespace

void remove_leftovers(const fs::path& base_dir) {
    const Result<std::vector<FolderEntry>> entries = list_folder(base_dir);
    if (!entries)
        return;
    constexpr std::string_view config_start = ".config.json.";
    for (const FolderEntry& entry : *entries) {
        const std::string_view name = entry.name;
        bool leftover = is_replace_temporary(name, "room_manifest.csv");
        if (!leftover && name.starts_with(config_start) && name.ends_with(".tmp"))
            leftover = !writer_alive(name.substr(config_start.size()));
        if (leftover && entry.kind == FolderEntry::Kind::File)
            ::unlink((base_dir / entry.name).c_str());
    }
}

} // namespace plotwell
