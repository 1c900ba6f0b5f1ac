/*
 * Replaces a file's content, normally by a rename, so that the name leads to the old bytes or the
 * new ones and not to a part. replace_file_content examines the target, fills a TemporaryFile in
 * the same folder, gives it the old mode and, if asked, the owner, and renames it over the target.
 * Where the folder or the ownership forbids that, write_in_place overwrites the file itself.
 * Temporary names carry the writer's process id and, when known, its start time, by which
 * remove_dead_temporaries tells leftovers from files still being written.
 */
#include "base/file_replace.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plotwell {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryMark = ".plotwell-tmp-";
constexpr std::size_t kLongestName = 255;

// Shared by all threads, so two temporary files made at the same moment ask for different names.
std::atomic<unsigned long> temporary_counter{0};

bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Gathers small pieces into large writes; keeps the first error number.
class BufferedWriter {
public:
    explicit BufferedWriter(int fd) : fd_(fd) { buffer_.reserve(kCapacity); }
    void write(std::string_view piece) {
        // After the first error further pieces are dropped, so the producer can run to its end and
        // flush still reports what went wrong first.
        if (error_ != 0)
            return;
        // With 65,000 bytes buffered, a piece of 1,000 would pass 65,536, so the buffer goes out
        // first. A piece as large as the buffer bypasses it; flushing here first keeps the bytes
        // in order.
        if (buffer_.size() + piece.size() > kCapacity)
            flush();
        if (piece.size() >= kCapacity)
            write_through(piece);
        else
            buffer_.append(piece);
    }
    // Writes what is buffered: 0, or the first error number.
    int flush() {
        write_through(buffer_);
        buffer_.clear();
        return error_;
    }

private:
    static constexpr std::size_t kCapacity = 1 << 16;

    void write_through(std::string_view data) {
        if (error_ == 0)
            error_ = write_all(fd_, data);
    }

    int fd_;
    std::string buffer_;
    int error_ = 0;
};

// The end of a chain of links, followed by hand so that a dangling link leads
// to the file it names (which the write then creates). After 40 links the
// last one is given back, still a link.
fs::path link_end(const fs::path& path) {
    fs::path current = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(current, ec)))
            return current;
        fs::path next = fs::read_symlink(current, ec);
        if (ec)
            return current;
        // A relative link counts from the folder that holds it: "/site/a" leading to "../b"
        // becomes "/site/../b".
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return current;
}

// Writes the content over the regular file itself.
// Room for the whole text is taken first where the file system can, so a full
// disk leaves the old bytes whole; owner, group and mode stay as they are.
std::optional<ReplaceFailure> write_in_place(const fs::path& target, const ContentWriter& produce) {
    // O_NOFOLLOW refuses a link at the target, and O_NONBLOCK keeps the open from waiting on a
    // named pipe. The type is then checked on the opened file, not on the path.
    FileDescriptor file(
        ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.is_open())
        return ReplaceFailure{errno};
    struct stat st;
    if (::fstat(file.get(), &st) != 0)
        return ReplaceFailure{errno};
    if (!S_ISREG(st.st_mode))
        return ReplaceFailure{S_ISDIR(st.st_mode) ? EISDIR : 0};
    // The whole text is gathered before the file is touched: fallocate needs its size, and a
    // producer that throws leaves the old content as it was.
    std::string text;
    produce([&text](std::string_view piece) { text.append(piece); });
    // fallocate refuses a length of 0, so empty text skips it. The two error numbers let through
    // mean that the call is not supported here, and the write goes ahead without it.
    if (!text.empty() && ::fallocate(file.get(), 0, 0, static_cast<off_t>(text.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return ReplaceFailure{errno};
    if (const int error = write_all(file.get(), text))
        return ReplaceFailure{error};
    // Cuts off the old tail: 60 new bytes written over 100 old ones would otherwise leave 40 of
    // them behind.
    if (::ftruncate(file.get(), static_cast<off_t>(text.size())) != 0 || ::fsync(file.get()) != 0)
        return ReplaceFailure{errno};
    if (const int error = file.close())
        return ReplaceFailure{error};
    return std::nullopt;
}

} // namespace

std::optional<unsigned long long> process_start_ticks(pid_t pid) {
    if (pid <= 0)
        return std::nullopt;
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.is_open())
        return std::nullopt;
    std::array<char, 1024> buffer{};
    std::string text;
    if (read_chunks(file.get(), buffer, [&text](std::string_view piece) {
            text.append(piece);
            return text.size() > 65536 ? EFBIG : 0;
        }) != 0)
        return std::nullopt;
    // "pid (comm) state ppid ...": the command name may hold spaces and
    // parentheses, so the fields are counted from its last ')'. The state is
    // field 3, the start time field 22.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    // For "7 (a) b) S 1 ..." this is " S 1 ...", so the first field counted is the state.
    std::string_view rest = std::string_view(text).substr(close + 1);
    for (int field = 3; field <= 22; ++field) {
        const std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(start);
        const std::size_t end = std::min(rest.find(' '), rest.size());
        if (field == 22) {
            const std::string_view ticks = rest.substr(0, end);
            // Nineteen digits fit an unsigned long long, so stoull cannot overflow.
            if (!all_digits(ticks) || ticks.size() > 19)
                return std::nullopt;
            return std::stoull(std::string(ticks));
        }
        rest.remove_prefix(end);
    }
    return std::nullopt;
}

TemporaryWriter this_writer() {
    // Kept from the first call on, so /proc is not read again for each temporary file.
    static const TemporaryWriter writer{::getpid(), process_start_ticks(::getpid())};
    // A forked child is another writer.
    if (writer.pid != ::getpid())
        return {::getpid(), process_start_ticks(::getpid())};
    return writer;
}

std::string temporary_name(std::string_view name, const TemporaryWriter& writer, unsigned long n) {
    std::string suffix = std::string(kTemporaryMark) + std::to_string(writer.pid) + "-";
    if (writer.start_ticks)
        suffix += std::to_string(*writer.start_ticks) + "-";
    suffix += std::to_string(n);
    // One byte goes to the leading dot. With process 1234, ticks 567890 and n 7 the suffix takes
    // 27 bytes, which leaves 227 for the name.
    const std::size_t room = kLongestName - 1 - suffix.size();
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut; // not inside a character
        name = name.substr(0, cut);
    }
    return "." + std::string(name) + suffix;
}

std::optional<TemporaryWriter> temporary_writer(std::string_view entry) {
    // The last mark counts, since the file's own name may contain one too.
    const std::size_t mark = entry.rfind(kTemporaryMark);
    if (entry.empty() || entry[0] != '.' || mark == std::string_view::npos || mark < 1)
        return std::nullopt;
    // "{pid}-{start ticks}-{n}", or "{pid}-{n}" as older versions wrote.
    std::string_view numbers = entry.substr(mark + kTemporaryMark.size());
    std::vector<std::string_view> parts;
    // A fourth part is split off only to be refused below: "12-34-5" gives three parts,
    // "12-34-5-6" gives four.
    while (parts.size() < 4) {
        const std::size_t dash = numbers.find('-');
        parts.push_back(numbers.substr(0, dash));
        if (dash == std::string_view::npos)
            break;
        numbers.remove_prefix(dash + 1);
    }
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    for (const std::string_view part : parts)
        if (!all_digits(part) || part.size() > 19)
            return std::nullopt;
    // Nine digits fit a 32-bit pid_t, so the conversion below cannot overflow.
    if (parts.front().size() > 9)
        return std::nullopt;
    TemporaryWriter writer{static_cast<pid_t>(std::stol(std::string(parts.front())))};
    if (parts.size() == 3)
        writer.start_ticks = std::stoull(std::string(parts[1]));
    return writer;
}

// Signal 0 delivers nothing and only asks whether the process exists; EPERM means that it does but
// may not be signalled. Ids of zero or less are refused first, because kill takes them as groups
// of processes.
bool process_alive(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

namespace {

// The wall-clock second the process started, from its start ticks and the
// boot time in /proc/stat.
std::optional<std::int64_t> start_second(unsigned long long ticks) {
    const long per_second = ::sysconf(_SC_CLK_TCK);
    const FileDescriptor file(::open("/proc/stat", O_RDONLY | O_CLOEXEC));
    if (per_second <= 0 || !file.is_open())
        return std::nullopt;
    std::array<char, 4096> buffer{};
    std::string text;
    if (read_chunks(file.get(), buffer, [&text](std::string_view piece) {
            text.append(piece);
            return text.size() > (1 << 20) ? EFBIG : 0;
        }) != 0)
        return std::nullopt;
    const std::size_t at = text.find("\nbtime ");
    if (at == std::string::npos)
        return std::nullopt;
    const std::size_t start = at + 7;
    const std::string_view digits =
        std::string_view(text).substr(start, text.find('\n', start) - start);
    if (!all_digits(digits) || digits.size() > 18)
        return std::nullopt;
    // With a boot time of 1000000, 100 ticks a second and 4550 ticks this gives 1000045; the
    // fraction is dropped.
    return std::stoll(std::string(digits)) + static_cast<std::int64_t>(ticks / per_second);
}

} // namespace

// When the start time of a living process cannot be found out, the answer is false, so the file is
// kept.
bool temporary_writer_gone(const TemporaryWriter& writer, std::int64_t changed) {
    if (!process_alive(writer.pid))
        return true;
    const std::optional<unsigned long long> start = process_start_ticks(writer.pid);
    if (!start)
        return false; // living, and nothing more can be told
    // Process ids are used again; a different start time shows that the id now belongs to another
    // process.
    if (writer.start_ticks)
        return *start != *writer.start_ticks;
    // An older name: the boot time is whole seconds, so a margin of two.
    const std::optional<std::int64_t> started = start_second(*start);
    // If the file changed at 1000 and the process started at 1003, the file is not its work; a
    // start at 1002 is within the margin, and the file stays.
    return started && *started > changed + 2;
}

bool left_by_gone_writer(const fs::path& folder, std::string_view entry) {
    const std::optional<TemporaryWriter> writer = temporary_writer(entry);
    if (!writer)
        return false;
    struct stat st;
    if (::lstat((folder / entry).c_str(), &st) != 0)
        return false;
    return temporary_writer_gone(*writer, st.st_mtime);
}

void remove_dead_temporaries(const fs::path& folder) {
    // Clearing up is best effort: a folder that cannot be listed and an unlink that fails are both
    // passed over without a report.
    const Result<std::vector<FolderEntry>> entries = list_folder(folder);
    if (!entries)
        return;
    for (const FolderEntry& entry : *entries)
        if (entry.kind == FolderEntry::Kind::File && left_by_gone_writer(folder, entry.name))
            ::unlink((folder / entry.name).c_str());
}

TemporaryFile::TemporaryFile(const fs::path& folder, std::string_view name, mode_t mode) {
    const fs::path where = folder.empty() ? fs::path(".") : folder;
    // The folder stays open, so openat, renameat and unlinkat reach the same folder even if its
    // path changes meanwhile.
    folder_ = FileDescriptor(::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int attempt = 0; attempt < 100; ++attempt) {
        name_ = temporary_name(name, this_writer(), temporary_counter.fetch_add(1));
        path_ = folder / name_;
        if (!folder_.is_open()) {
            error_ = errno;
            return;
        }
        // O_EXCL fails on any existing entry, so another writer's file is not opened. Only that
        // case tries again, with the next number, up to 100 times.
        file_ =
            FileDescriptor(::openat(folder_.get(), name_.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        created_ = file_.is_open();
        error_ = created_ ? 0 : errno;
        if (error_ != EEXIST)
            return;
    }
}

TemporaryFile::~TemporaryFile() {
    discard();
}

int TemporaryFile::flush_and_close() {
    if (!file_.is_open())
        return 0;
    // The bytes must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file. The file is closed even when fsync fails, and the fsync error is the one
    // reported.
    const int error = ::fsync(file_.get()) == 0 ? 0 : errno;
    const int closed = file_.close();
    return error != 0 ? error : closed;
}

void TemporaryFile::flush_folder() {
    ::fsync(folder_.get()); // the rename is done; this only makes it durable sooner
}

int TemporaryFile::replace(const fs::path& target) {
    int error = flush_and_close();
    // The source name is relative to the open folder, the target to the working directory. On
    // failure created_ stays true, so the destructor still removes the file.
    if (error == 0 && ::renameat(folder_.get(), name_.c_str(), AT_FDCWD, target.c_str()) != 0)
        error = errno;
    if (error != 0)
        return error;
    created_ = false; // the file lives on under its new name
    flush_folder();
    return 0;
}

int TemporaryFile::rename_to_free(const fs::path& target) {
    int error = flush_and_close();
    if (error == 0)
        error = rename_no_replace(path_, target);
    if (error != 0)
        return error;
    created_ = false;
    flush_folder();
    return 0;
}

// The destructor calls this too, even after a rename or an earlier discard; created_ is false by
// then, so nothing is unlinked under the old name.
void TemporaryFile::discard() {
    file_.close();
    if (created_)
        ::unlinkat(folder_.get(), name_.c_str(), 0);
    created_ = false;
}

std::string ReplaceFailure::description() const {
    return error_number != 0 ? std::strerror(error_number) : "Not a regular file";
}

std::optional<ReplaceFailure> replace_file_content(const fs::path& path,
                                                   const ContentWriter& produce,
                                                   const ReplaceRules& rules) {
    const fs::path target = rules.through_links ? link_end(path) : path;
    struct stat old;
    bool exists = ::lstat(target.c_str(), &old) == 0;
    // A missing target is no error: the rename then creates it, with the temporary file's own
    // mode.
    if (!exists && errno != ENOENT)
        return ReplaceFailure{errno};
    if (exists && S_ISLNK(old.st_mode)) {
        // link_end has already followed the chain, so a link found here means it gave up.
        if (rules.through_links)
            return ReplaceFailure{ELOOP};
        exists = false; // the link itself is replaced; what it leads to is never looked at
    } else if (exists && S_ISDIR(old.st_mode)) {
        return ReplaceFailure{EISDIR};
    } else if (exists && !S_ISREG(old.st_mode)) {
        return ReplaceFailure{0};
    }
    // A file the user could not write in place is never replaced either.
    if (exists && rules.keep_owner && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return ReplaceFailure{errno};

    // Made beside the target because a rename cannot cross file systems. The early returns below
    // rely on its destructor to remove the file.
    TemporaryFile temp(target.parent_path(), target.filename().native());
    if (!temp.is_open()) {
        const int error = temp.error_number();
        // A folder that takes no new files may still hold a file that can itself be written.
        if (exists && (error == EACCES || error == EPERM))
            return write_in_place(target, produce);
        return ReplaceFailure{error};
    }
    if (exists) {
        // Owner first: a change of owner clears set-id bits.
        if (rules.keep_owner && ::fchown(temp.fd(), old.st_uid, old.st_gid) != 0) {
            // A rename would now change the file's owner, so the file itself is overwritten. The
            // producer has not run yet, so it still runs only once.
            temp.discard();
            return write_in_place(target, produce);
        }
        // The mask carries over the set-id and sticky bits as well as the permissions.
        if (::fchmod(temp.fd(), old.st_mode & 07777) != 0)
            return ReplaceFailure{errno};
    }
    BufferedWriter writer(temp.fd());
    produce([&writer](std::string_view piece) { writer.write(piece); });
    // The target is renamed over only when all bytes were written; until then its old content is
    // untouched.
    int error = writer.flush();
    if (error == 0)
        error = temp.replace(target);
    if (error != 0)
        return ReplaceFailure{error};
    return std::nullopt;
}

Result<void> replace_file(const fs::path& path, const ContentWriter& produce,
                          const ReplaceRules& rules) {
    if (const std::optional<ReplaceFailure> failure = replace_file_content(path, produce, rules))
        return Error{path_error_text(failure->description(), path)};
    return {};
}

Result<void> replace_file(const fs::path& path, std::string_view text, const ReplaceRules& rules) {
    return replace_file(
        path, [text](const auto& out) { out(text); }, rules);
}

} // namespace plotwell
