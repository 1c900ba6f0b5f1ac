#pragma once
// Which process holds the flock(2) lock of a file or folder, as the kernel
// lists it in /proc/locks. Reading it changes nothing on the locked file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plotwell {

struct LockHolder {
    long pid = 0;
    std::string command; // the process's name from /proc/{pid}/comm; empty when gone
};

// The process holding a granted flock lock on the file at `path`; nullopt
// when none is listed (no lock, or /proc not mounted).
std::optional<LockHolder> flock_holder(const std::filesystem::path& path);

// "process 4321 (plotwell-run)" for the holder of the lock on `path`;
// "another process" when it is not known.
std::string flock_holder_text(const std::filesystem::path& path);

// Parses /proc/locks text for a granted FLOCK entry on the file with this
// device (major, minor) and inode; its PID, or nullopt.
std::optional<long> flock_pid_in(std::string_view proc_locks, unsigned major, unsigned minor,
                                 unsigned long long inode);

} // namespace plotwell
