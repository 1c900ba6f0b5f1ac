#include "base/file_replace.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plotwell {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryMark = ".plotwell-tmp-";
constexpr std::size_t kLongestName = 255;

std::atomic<unsigned long> temporary_counter{0};

bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Gathers small pieces into large writes; keeps the first error number.
class BufferedWriter {
public:
    explicit BufferedWriter(int fd) : fd_(fd) { buffer_.reserve(kCapacity); }
    void write(std::string_view piece) {
        if (error_ != 0)
            return;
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
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return current;
}

// Writes the content over the regular file itself.
// Room for the whole text is taken first where the file system can, so a full
// disk leaves the old bytes whole; owner, group and mode stay as they are.
std::optional<ReplaceFailure> write_in_place(const fs::path& target, const ContentWriter& produce) {
    FileDescriptor file(
        ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.is_open())
        return ReplaceFailure{errno};
    struct stat st;
    if (::fstat(file.get(), &st) != 0)
        return ReplaceFailure{errno};
    if (!S_ISREG(st.st_mode))
        return ReplaceFailure{S_ISDIR(st.st_mode) ? EISDIR : 0};
    std::string text;
    produce([&text](std::string_view piece) { text.append(piece); });
    if (!text.empty() && ::fallocate(file.get(), 0, 0, static_cast<off_t>(text.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return ReplaceFailure{errno};
    if (const int error = write_all(file.get(), text))
        return ReplaceFailure{error};
    if (::ftruncate(file.get(), static_cast<off_t>(text.size())) != 0 || ::fsync(file.get()) != 0)
        return ReplaceFailure{errno};
    if (const int error = file.close())
        return ReplaceFailure{error};
    return std::nullopt;
}

} // namespace

std::string temporary_name(std::string_view name, pid_t pid, unsigned long n) {
    const std::string suffix =
        std::string(kTemporaryMark) + std::to_string(pid) + "-" + std::to_string(n);
    const std::size_t room = kLongestName - 1 - suffix.size();
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut; // not inside a character
        name = name.substr(0, cut);
    }
    return "." + std::string(name) + suffix;
}

std::optional<pid_t> temporary_writer(std::string_view entry) {
    const std::size_t mark = entry.rfind(kTemporaryMark);
    if (entry.empty() || entry[0] != '.' || mark == std::string_view::npos || mark < 1)
        return std::nullopt;
    const std::string_view numbers = entry.substr(mark + kTemporaryMark.size());
    const std::size_t dash = numbers.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const std::string_view pid = numbers.substr(0, dash);
    if (!all_digits(pid) || pid.size() > 9 || !all_digits(numbers.substr(dash + 1)))
        return std::nullopt;
    return static_cast<pid_t>(std::stol(std::string(pid)));
}

bool process_alive(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

void remove_dead_temporaries(const fs::path& folder) {
    const Result<std::vector<FolderEntry>> entries = list_folder(folder);
    if (!entries)
        return;
    for (const FolderEntry& entry : *entries) {
        if (entry.kind != FolderEntry::Kind::File)
            continue;
        const std::optional<pid_t> writer = temporary_writer(entry.name);
        if (writer && !process_alive(*writer))
            ::unlink((folder / entry.name).c_str());
    }
}

TemporaryFile::TemporaryFile(const fs::path& folder, std::string_view name, mode_t mode) {
    const fs::path where = folder.empty() ? fs::path(".") : folder;
    folder_ = FileDescriptor(::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int attempt = 0; attempt < 100; ++attempt) {
        name_ = temporary_name(name, ::getpid(), temporary_counter.fetch_add(1));
        path_ = folder / name_;
        if (!folder_.is_open()) {
            error_ = errno;
            return;
        }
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
    const int error = ::fsync(file_.get()) == 0 ? 0 : errno;
    const int closed = file_.close();
    return error != 0 ? error : closed;
}

void TemporaryFile::flush_folder() {
    ::fsync(folder_.get()); // the rename is done; this only makes it durable sooner
}

int TemporaryFile::replace(const fs::path& target) {
    int error = flush_and_close();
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
    if (!exists && errno != ENOENT)
        return ReplaceFailure{errno};
    if (exists && S_ISLNK(old.st_mode)) {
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

    TemporaryFile temp(target.parent_path(), target.filename().native());
    if (!temp.is_open()) {
        const int error = temp.error_number();
        if (exists && (error == EACCES || error == EPERM))
            return write_in_place(target, produce);
        return ReplaceFailure{error};
    }
    if (exists) {
        // Owner first: a change of owner clears set-id bits.
        if (rules.keep_owner && ::fchown(temp.fd(), old.st_uid, old.st_gid) != 0) {
            temp.discard();
            return write_in_place(target, produce);
        }
        if (::fchmod(temp.fd(), old.st_mode & 07777) != 0)
            return ReplaceFailure{errno};
    }
    BufferedWriter writer(temp.fd());
    produce([&writer](std::string_view piece) { writer.write(piece); });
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
