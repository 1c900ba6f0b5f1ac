#pragma once
// Reader processes as the program sees them. A photo's decoders and readers
// run in a reader process, so that a photo that crashes them (an assertion
// of a library, a fault of a decoder) or makes them spin ends that process
// only and costs that photo only.
//
// Readers are forked from a launcher process, itself forked by
// start_reader_launcher() while the program is still one thread, so each
// reader starts from that clean state, also when one is started again after
// a crash in the middle of a run.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "barcodes/barcode_passes.h"
#include "barcodes/photo_reading.h"
#include "barcodes/reader_process.h"
#include "base/fs_ops.h"
#include "base/result.h"

namespace plotwell {

// Forks the launcher; call at the start of main, before any thread. Done at
// the first reading otherwise (tests). Idempotent.
void start_reader_launcher();

// Ends the launcher and its readers and waits until they are gone, so that
// no process of the program still executes its file. Done by exit(); call it
// before ending the program any other way (_Exit). A thread that is still
// reading keeps them.
void stop_reader_launcher();

// One reader process, used by one thread at a time. Started on its first
// photo, and again after it stopped.
class ReaderProcess {
public:
    ReaderProcess() = default;
    ~ReaderProcess();
    ReaderProcess(const ReaderProcess&) = delete;
    ReaderProcess& operator=(const ReaderProcess&) = delete;

    // Reads the photo open as `photo_fd` in the reader, its memory taken
    // from `gate` for the time the reader holds it. A reader that ends while
    // it holds the photo gives an Interrupted error, "the reader stopped
    // (SIGABRT)"; so does one that cannot be started.
    Result<PhotoSymbols> read(int photo_fd, bool matrix_reader, const std::filesystem::path& photo,
                              const MemoryGate& gate);

    // What a report shows of the photo open as `photo_fd`, made in the
    // reader; an Interrupted error when the reader stops on it.
    Result<PhotoFacts> facts(int photo_fd, const std::filesystem::path& photo);

    // Lets the reader give back the buffers it keeps between photos.
    void trim();

    // The reader's process id; 0 while none runs.
    int pid() const { return pid_; }

private:
    Result<void> start();
    // Reaps the reader that closed its socket; the text of how it ended.
    std::string reap();

    int pid_ = 0;
    FileDescriptor socket_;
};

// The readers of this process: one per reading thread at most, kept
// between runs.
class ReaderPool {
public:
    // A reader that no other thread uses; give it back when done.
    std::unique_ptr<ReaderProcess> take();
    void give_back(std::unique_ptr<ReaderProcess> reader);

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<ReaderProcess>> idle_;
};

ReaderPool& shared_reader_pool();

// One thread's reader: taken from the shared pool at its first use and
// given back when the lease ends.
class ReaderLease {
public:
    ReaderLease() = default;
    ~ReaderLease();
    ReaderLease(const ReaderLease&) = delete;
    ReaderLease& operator=(const ReaderLease&) = delete;

    ReaderProcess& reader();

private:
    std::unique_ptr<ReaderProcess> reader_;
};

// For tests: what happens to the photos handed to readers.
struct ReaderTestHooks {
    // The reader abort()s on the photos for which this is true.
    std::function<bool(const std::filesystem::path& photo)> abort_on;
    // Called once a photo has been handed to the reader `pid`.
    std::function<void(int pid, const std::filesystem::path& photo)> handed;
};
void set_reader_test_hooks(ReaderTestHooks hooks);

// "SIGSEGV" for SIGSEGV, "signal 99" for a number without a name.
std::string signal_name(int signal);

} // namespace plotwell
