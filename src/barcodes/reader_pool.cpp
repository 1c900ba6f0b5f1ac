#include "barcodes/reader_pool.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "barcodes/reader_channel.h"
#include "barcodes/reader_process.h"
#include "barcodes/reading_codec.h"
#include "base/console.h"

namespace plotwell {

namespace {

// The launcher's end of things: it forks readers and reaps them, one
// request at a time, over its control socket.
//   'S' with a socket: fork a reader on it; answer 'P' pid (0: failed)
//   'W' pid: wait for that reader; answer 'X' ok status
// It ends when the program's end of the socket closes, with the program
// (not by PR_SET_PDEATHSIG, which follows the thread that forked it), and
// ends and reaps its readers first, so that once the program has waited for
// the launcher no process of it holds the program's files.
[[noreturn]] void run_launcher(int control) {
    // Nothing the program had open stays open here but the standard streams
    // and the control socket: a copy of a lock's descriptor would hold the
    // lock for as long as the readers live.
    if (control > 3) {
        ::dup2(control, 3);
        control = 3;
    }
    if (::close_range(static_cast<unsigned>(control) + 1, ~0u, 0) != 0)
        for (int fd = control + 1; fd < 65536; ++fd)
            ::close(fd);
    ::signal(SIGCHLD, SIG_DFL);
    std::vector<pid_t> readers;
    ChannelMessage request;
    while (receive_message(control, request)) {
        std::string reply;
        if (request.kind == 'S' && request.fd.is_open()) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(control);
                run_reader_process(request.fd.get());
            }
            request.fd.close();
            if (child > 0)
                readers.push_back(child);
            put_u64(reply, child > 0 ? static_cast<std::uint64_t>(child) : 0);
            if (!send_message(control, 'P', reply))
                break;
        } else if (request.kind == 'W') {
            std::string_view in = request.bytes;
            std::uint64_t pid = 0;
            if (!get_u64(in, pid))
                break;
            int status = 0;
            pid_t waited;
            do
                waited = ::waitpid(static_cast<pid_t>(pid), &status, 0);
            while (waited < 0 && errno == EINTR);
            std::erase(readers, static_cast<pid_t>(pid));
            reply.push_back(waited == static_cast<pid_t>(pid) ? 1 : 0);
            put_u64(reply, static_cast<std::uint32_t>(status));
            if (!send_message(control, 'X', reply))
                break;
        } else {
            break;
        }
    }
    for (const pid_t reader : readers) {
        ::kill(reader, SIGKILL);
        while (::waitpid(reader, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    ::_exit(0);
}

class Launcher;
Launcher& launcher();

class Launcher {
public:
    void start() {
        std::lock_guard lock(mutex_);
        start_locked();
    }

    // Forks a reader that serves `socket`; its pid.
    Result<int> spawn(int socket) {
        std::lock_guard lock(mutex_);
        start_locked();
        if (!control_.is_open())
            return Error{failure_};
        ChannelMessage answer;
        std::uint64_t pid = 0;
        if (!send_message(control_.get(), 'S', {}, socket) ||
            !receive_message(control_.get(), answer) || answer.kind != 'P')
            return lost();
        std::string_view in = answer.bytes;
        if (!get_u64(in, pid) || pid == 0)
            return Error{"the reader could not be started"};
        return static_cast<int>(pid);
    }

    // At the program's exit: ends the launcher and its readers and waits for
    // them. A thread still talking to the launcher keeps it (exit does not
    // wait for threads).
    void stop() {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock() || !control_.is_open())
            return;
        control_.close();
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }

    // How the reader `pid`, which has closed its socket, ended (a wait
    // status); nullopt when that cannot be known.
    std::optional<int> wait(int pid) {
        std::lock_guard lock(mutex_);
        std::string request;
        put_u64(request, static_cast<std::uint64_t>(pid));
        ChannelMessage answer;
        if (!control_.is_open() || !send_message(control_.get(), 'W', request) ||
            !receive_message(control_.get(), answer) || answer.kind != 'X') {
            lost();
            return std::nullopt;
        }
        std::string_view in = answer.bytes;
        std::uint64_t status = 0;
        if (in.empty() || in.front() != 1)
            return std::nullopt;
        in.remove_prefix(1);
        if (!get_u64(in, status))
            return std::nullopt;
        return static_cast<int>(status);
    }

private:
    void start_locked() {
        if (started_)
            return;
        started_ = true;
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            failure_ =
                std::string("the reader launcher could not be started: ") + std::strerror(errno);
            return;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pair[0]);
            run_launcher(pair[1]);
        }
        ::close(pair[1]);
        if (pid < 0) {
            failure_ =
                std::string("the reader launcher could not be started: ") + std::strerror(errno);
            ::close(pair[0]);
            return;
        }
        control_ = FileDescriptor(pair[0]);
        pid_ = pid;
        std::atexit(stop_reader_launcher);
    }

    // The launcher is gone (it cannot be started again from a clean state).
    Error lost() {
        control_.close();
        failure_ = "the reader launcher stopped";
        return Error{failure_};
    }

    std::mutex mutex_;
    bool started_ = false;
    pid_t pid_ = 0;
    FileDescriptor control_;
    std::string failure_;
};

Launcher& launcher() {
    static Launcher* const instance = new Launcher; // lives as long as the process
    return *instance;
}

std::mutex hooks_mutex;
ReaderTestHooks test_hooks;

ReaderTestHooks current_hooks() {
    std::lock_guard lock(hooks_mutex);
    return test_hooks;
}

std::string stopped_text(const std::string& how) {
    return "the reader stopped (" + how + ")";
}

void warn_unfiltered(const std::string& why) {
    static std::once_flag once;
    std::call_once(once, [&why] {
        write_stderr_line("Warning: photos are read without the reader sandbox: " + why);
    });
}

} // namespace

void start_reader_launcher() {
    launcher().start();
}

void stop_reader_launcher() {
    launcher().stop();
}

std::string signal_name(int signal) {
    if (const char* abbreviation = ::sigabbrev_np(signal))
        return std::string("SIG") + abbreviation;
    return "signal " + std::to_string(signal);
}

void set_reader_test_hooks(ReaderTestHooks hooks) {
    std::lock_guard lock(hooks_mutex);
    test_hooks = std::move(hooks);
}

ReaderProcess::~ReaderProcess() {
    if (pid_ != 0)
        reap();
}

Result<void> ReaderProcess::start() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return Error{std::string("the reader could not be started: ") + std::strerror(errno)};
    FileDescriptor mine(pair[0]);
    FileDescriptor theirs(pair[1]);
    const Result<int> pid = launcher().spawn(theirs.get());
    theirs.close();
    if (!pid)
        return Error{pid.error()};
    pid_ = *pid;
    socket_ = std::move(mine);
    ChannelMessage hello;
    if (!receive_message(socket_.get(), hello) || hello.kind != 'H')
        return Error{stopped_text(reap())};
    if (!hello.bytes.empty())
        warn_unfiltered(hello.bytes);
    return {};
}

std::string ReaderProcess::reap() {
    // A reader that is still there (it answered nonsense) is ended first.
    ::kill(pid_, SIGKILL);
    socket_.close();
    const std::optional<int> status = launcher().wait(pid_);
    pid_ = 0;
    if (!status)
        return "unknown";
    if (WIFSIGNALED(*status))
        return signal_name(WTERMSIG(*status));
    return "exit status " + std::to_string(WEXITSTATUS(*status));
}

Result<PhotoSymbols> ReaderProcess::read(int photo_fd, bool matrix_reader,
                                         const std::filesystem::path& photo,
                                         const MemoryGate& gate) {
    if (pid_ == 0)
        if (const Result<void> started = start(); !started)
            return Error{started.error(), ErrorKind::Interrupted};
    const ReaderTestHooks hooks = current_hooks();
    std::uint8_t flags = matrix_reader ? kReadMatrix : 0;
    if (hooks.abort_on && hooks.abort_on(photo))
        flags |= kReadThenAbort;
    if (send_message(socket_.get(), 'R', std::string(1, static_cast<char>(flags)), photo_fd)) {
        if (hooks.handed)
            hooks.handed(pid_, photo);
        std::shared_ptr<void> memory;
        ChannelMessage answer;
        while (receive_message(socket_.get(), answer)) {
            if (answer.kind == 'B') {
                std::string_view in = answer.bytes;
                std::uint64_t bytes = 0;
                if (!get_u64(in, bytes))
                    break;
                if (gate)
                    memory = gate(static_cast<std::size_t>(bytes));
                if (!send_message(socket_.get(), 'G'))
                    break;
                continue;
            }
            if (answer.kind != 'D')
                break;
            std::optional<CachedReading> reading = decode_reading(answer.bytes);
            if (!reading)
                break;
            return std::move(*reading);
        }
    }
    return Error{stopped_text(reap()), ErrorKind::Interrupted};
}

Result<PhotoFacts> ReaderProcess::facts(int photo_fd, const std::filesystem::path& photo) {
    if (pid_ == 0)
        if (const Result<void> started = start(); !started)
            return Error{started.error(), ErrorKind::Interrupted};
    const ReaderTestHooks hooks = current_hooks();
    const std::uint8_t flags = hooks.abort_on && hooks.abort_on(photo) ? kReadThenAbort : 0;
    ChannelMessage answer;
    if (send_message(socket_.get(), 'F', std::string(1, static_cast<char>(flags)), photo_fd) &&
        receive_message(socket_.get(), answer) && answer.kind == 'F')
        if (std::optional<PhotoFacts> facts = decode_photo_facts(answer.bytes))
            return std::move(*facts);
    return Error{stopped_text(reap()), ErrorKind::Interrupted};
}

void ReaderProcess::trim() {
    if (pid_ != 0 && !send_message(socket_.get(), 'T'))
        reap();
}

std::unique_ptr<ReaderProcess> ReaderPool::take() {
    std::lock_guard lock(mutex_);
    if (idle_.empty())
        return std::make_unique<ReaderProcess>();
    std::unique_ptr<ReaderProcess> reader = std::move(idle_.back());
    idle_.pop_back();
    return reader;
}

void ReaderPool::give_back(std::unique_ptr<ReaderProcess> reader) {
    reader->trim();
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(reader));
}

ReaderPool& shared_reader_pool() {
    static ReaderPool* const pool = new ReaderPool; // readers live as long as the process
    return *pool;
}

ReaderLease::~ReaderLease() {
    if (reader_)
        shared_reader_pool().give_back(std::move(reader_));
}

ReaderProcess& ReaderLease::reader() {
    if (!reader_)
        reader_ = shared_reader_pool().take();
    return *reader_;
}

} // namespace plotwell
