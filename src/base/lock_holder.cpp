/*
 * Finds the process holding a flock by matching a file's device and inode against the kernel's
 * lock table. flock_holder_text asks flock_holder, which stats the path, reads /proc/locks and
 * lets flock_pid_in search the text. A failed step yields nullopt, which becomes a general wording
 * in the message.
 */
#include "base/lock_holder.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace plotwell {

std::optional<long> flock_pid_in(std::string_view proc_locks, unsigned major, unsigned minor,
                                 unsigned long long inode) {
    // "1: FLOCK  ADVISORY  WRITE 4321 08:01:1234567 0 EOF"; waiting entries
    // carry "->" after the number and hold nothing.
    std::istringstream lines{std::string(proc_locks)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string number, type, mode, access, device;
        long pid = 0;
        // A waiting entry has "->" where the type is expected, so this test drops it as well as
        // the other lock types.
        if (!(fields >> number >> type) || type != "FLOCK")
            continue;
        if (!(fields >> mode >> access >> pid >> device))
            continue;
        unsigned file_major = 0, file_minor = 0;
        unsigned long long file_inode = 0;
        char tail = 0;
        // Device numbers are hexadecimal and the inode is decimal: "08:01:1234567" gives 8, 1 and
        // 1234567. Exactly 3 conversions are required, since a fourth means that characters follow
        // the inode.
        if (std::sscanf(device.c_str(), "%x:%x:%llu%c", &file_major, &file_minor, &file_inode,
                        &tail) != 3)
            continue;
        if (file_major == major && file_minor == minor && file_inode == inode && pid > 0)
            return pid;
    }
    return std::nullopt;
}

std::optional<LockHolder> flock_holder(const std::filesystem::path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    std::ifstream file("/proc/locks");
    if (!file)
        return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();
    const std::optional<long> pid =
        flock_pid_in(text.str(), ::major(st.st_dev), ::minor(st.st_dev), st.st_ino);
    if (!pid)
        return std::nullopt;
    LockHolder holder;
    holder.pid = *pid;
    std::ifstream comm("/proc/" + std::to_string(*pid) + "/comm");
    // If the process has ended by now, nothing is read, the command stays empty and the PID is
    // still returned.
    std::getline(comm, holder.command);
    return holder;
}

std::string flock_holder_text(const std::filesystem::path& path) {
    const std::optional<LockHolder> holder = flock_holder(path);
    if (!holder)
        return "another process";
    std::string text = "process " + std::to_string(holder->pid);
    if (!holder->command.empty())
        text += " (" + holder->command + ")";
    return text;
}

} // namespace plotwell
