// Who holds a site folder's lock, from /proc/locks.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "base/lock_holder.h"
#include "support/temp_dir.h"

namespace plotwell {
namespace {

TEST(FlockPidIn, findsTheGrantedFlockOfThatFileOnly) {
    // The device is written in hexadecimal, so fd:01 matches the arguments 0xfd and 1, while inode
    // 77 is decimal. Inode 770 catches a comparison that stops after the first digits.
    const std::string locks =
        "1: POSIX  ADVISORY  WRITE 111 fd:01:77 0 EOF\n"    // a POSIX lock: not ours
        "2: FLOCK  ADVISORY  WRITE 222 fd:02:77 0 EOF\n"    // another device
        "3: FLOCK  ADVISORY  WRITE 333 fd:01:770 0 EOF\n"   // another inode
        "3: -> FLOCK  ADVISORY  WRITE 444 fd:01:77 0 EOF\n" // waiting, holds nothing
        "4: FLOCK  ADVISORY  WRITE 555 fd:01:77 0 EOF\n";
    EXPECT_EQ(flock_pid_in(locks, 0xfd, 1, 77), 555);
    EXPECT_EQ(flock_pid_in(locks, 0xfd, 1, 78), std::nullopt);
    EXPECT_EQ(flock_pid_in("", 0xfd, 1, 77), std::nullopt);
    // A FLOCK line that ends before its pid and file fields must be passed over, like text of no
    // known form.
    EXPECT_EQ(flock_pid_in("garbage\n1: FLOCK\n", 0xfd, 1, 77), std::nullopt);
}

TEST(FlockHolder, namesThisProcessWhileItHoldsTheFolder) {
    test::TempDir dir;
    // With no lock on the folder there is no pid to name, so the text falls back to general words.
    EXPECT_EQ(flock_holder_text(dir.path()), "another process");
    const int held = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // The holder is looked up before the close, because closing the only descriptor drops the
    // lock.
    const std::optional<LockHolder> holder = flock_holder(dir.path());
    ::close(held);
    ASSERT_TRUE(holder.has_value());
    EXPECT_EQ(holder->pid, ::getpid());
    EXPECT_FALSE(holder->command.empty());
}

} // namespace
} // namespace plotwell
