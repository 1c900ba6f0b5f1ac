/*
 * Puts a seccomp filter on the calling process that allows every call except the listed ones,
 * which fail with EPERM. Loading comes last, so an error from any step means that no filter is in
 * force.
 */
#include "barcodes/reader_sandbox.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <seccomp.h>
#include <sys/prctl.h>

namespace plotwell {

namespace {

// Opening files (io_uring can open them too), making, binding and reaching
// sockets, running programs, and reading or writing other processes.
constexpr const char* kRefusedCalls[] = {
    "open",
    "openat",
    "openat2",
    "creat",
    "open_by_handle_at",
    "name_to_handle_at",
    "io_uring_setup",
    "socket",
    "socketpair",
    "connect",
    "bind",
    "listen",
    "accept",
    "accept4",
    "execve",
    "execveat",
    "ptrace",
    "process_vm_readv",
    "process_vm_writev",
    "pidfd_getfd",
};

// libseccomp returns a negative errno value, so the sign is turned before strerror: -22 gives the
// text of error 22.
std::string call_error(const char* what, int rc) {
    return std::string(what) + ": " + std::strerror(-rc);
}

} // namespace

Result<void> enter_reader_sandbox() {
    // The kernel lets an unprivileged process load a filter only with this bit set, and the bit
    // cannot be cleared again.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return Error{std::string("PR_SET_NO_NEW_PRIVS: ") + std::strerror(errno)};
    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
    if (filter == nullptr)
        return Error{"seccomp_init failed"};
    for (const char* name : kRefusedCalls) {
        const int call = ::seccomp_syscall_resolve_name(name);
        if (call == __NR_SCMP_ERROR)
            continue; // not a call of this architecture
        if (const int rc = ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 0); rc < 0) {
            ::seccomp_release(filter);
            return Error{call_error(name, rc)};
        }
    }
    // Until here the rules are only a list in memory; releasing the context afterwards frees that
    // list and leaves the loaded filter working.
    const int rc = ::seccomp_load(filter);
    ::seccomp_release(filter);
    if (rc < 0)
        return Error{call_error("seccomp_load", rc)};
    return {};
}

} // namespace plotwell
