// Reader processes: they read as this process does, from behind their
// sandbox, and a reader that ends costs the photo it held only.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>

#include "barcodes/photo_reading.h"
#include "barcodes/reader_pool.h"
#include "barcodes/reader_sandbox.h"
#include "imaging/thumbnail.h"
#include "label_scene.h"
#include "support/case_name.h"
#include "support/temp_dir.h"

namespace plotwell {
namespace {

// A photo of a Code 128 label and a QR Code label, as a PNG file.
std::filesystem::path write_label_photo(const test::TempDir& dir, const std::string& name) {
    // The first label keeps the defaults, Code 128 at 3 pixels per module; the x positions keep
    // the two labels apart on the 1000 x 800 scene.
    const test::Photo photo =
        test::scene({{.data = "CODE-4711", .x = 0.3},
                     {.data = "QR-0815", .symbology = BARCODE_QRCODE, .module = 6, .x = 0.75}},
                    2.0);
    // The image borrows the photo's bytes, so the photo has to live until the save is done. The
    // stride equals the width because the rows are packed.
    QImage image(photo.pixels.data(), photo.width, photo.height, photo.width,
                 QImage::Format_Grayscale8);
    const std::filesystem::path path = dir / name;
    // EXPECT rather than ASSERT, which returns without a value and so cannot be used in a function
    // that returns a path.
    EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
    return path;
}

// Holds a descriptor for one scope. As a temporary in a call, OpenFile(path).fd stays open until
// the whole statement ends, so the callee can use it while it runs. Copying one would close the
// same descriptor twice.
struct OpenFile {
    explicit OpenFile(const std::filesystem::path& path)
        : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() { ::close(fd); }
    int fd;
};

// Flattens a reading to "symbology data" strings, full-size finds first. A failed reading becomes
// a single "error: ..." entry, so a comparison or a count of 2 fails, and a comparison prints the
// reason.
std::vector<std::string> texts(const Result<PhotoSymbols>& reading) {
    std::vector<std::string> all;
    if (!reading)
        return {"error: " + reading.error()};
    for (const auto* symbols : {&reading->full_size, &reading->added})
        for (const FoundSymbol& symbol : *symbols)
            all.push_back(symbol.symbology + " " + symbol.data);
    return all;
}

// The colon is part of the match, so "Seccomp" does not pick up the "Seccomp_filters" line. A
// process that is gone gives an empty string.
std::string status_line(int pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0)
            return line;
    return {};
}

// Clears the hooks on scope exit, also when an ASSERT returns early, so lambdas that refer to a
// test's locals are not left installed for the next test.
class ReaderHooks {
public:
    explicit ReaderHooks(ReaderTestHooks hooks) { set_reader_test_hooks(std::move(hooks)); }
    ~ReaderHooks() { set_reader_test_hooks({}); }
};

TEST(ReaderProcess, readsAPhotoAsThisProcessDoesFromBehindItsSandbox) {
    test::TempDir dir;
    const auto path = write_label_photo(dir, "labels.png");
    OpenFile file(path);
    PhotoReading here;
    // The reading made in this process is the yardstick; its count of 2 is checked first, so two
    // equally empty readings cannot pass.
    const Result<PhotoSymbols> expected = here.read(file.fd, {});
    ASSERT_TRUE(expected) << expected.error();
    ASSERT_EQ(texts(expected).size(), 2u) << ::testing::PrintToString(texts(expected));

    ReaderProcess reader;
    std::size_t asked = 0;
    // The budget callback notes the size asked for and hands back an empty pointer; the reading
    // must still match.
    const Result<PhotoSymbols> got =
        reader.read(file.fd, true, path, [&asked](std::size_t bytes) -> std::shared_ptr<void> {
            asked = bytes;
            return {};
        });
    EXPECT_EQ(texts(got), texts(expected));
    // The reader asked this process's budget for the photo's memory.
    EXPECT_GT(asked, std::size_t{1000 * 800});
    // Linux reports 2 for seccomp filter mode, and 1 once the process can no longer gain
    // privileges through exec.
    EXPECT_EQ(status_line(reader.pid(), "Seccomp"), "Seccomp:\t2");
    EXPECT_EQ(status_line(reader.pid(), "NoNewPrivs"), "NoNewPrivs:\t1");
}

// A report's thumbnail and capture time are parsed from the photo in the
// reader too: the same bytes as made here, and a reader that stops on a
// photo costs that photo's thumbnail only.
TEST(ReaderProcess, makesAReportsThumbnailAsThisProcessDoesAndAStopCostsThatPhotoOnly) {
    test::TempDir dir;
    const auto plain = write_label_photo(dir, "plain.png");
    // Both files have the same picture, so the path alone decides which one trips the hook.
    const auto marked = write_label_photo(dir, "marked.png");
    const std::optional<std::string> expected = photo_thumbnail_of_open_file(OpenFile(plain).fd);
    ASSERT_TRUE(expected);

    ReaderHooks hooks(ReaderTestHooks{
        .abort_on = [&](const std::filesystem::path& photo) { return photo == marked; },
        .handed = {}});
    ReaderProcess reader;
    const Result<PhotoFacts> made = reader.facts(OpenFile(plain).fd, plain);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->thumbnail, *expected);
    EXPECT_EQ(made->taken, std::nullopt); // a PNG written here has no capture time

    OpenFile held(marked);
    const Result<PhotoFacts> stopped = reader.facts(held.fd, marked);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), "the reader stopped (SIGABRT)");
    EXPECT_EQ(stopped.error_kind(), ErrorKind::Interrupted);
    // The same ReaderProcess object is used after the stop, so this covers its recovery as well as
    // the thumbnail.
    const Result<PhotoFacts> again = reader.facts(OpenFile(plain).fd, plain);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->thumbnail, *expected);
}

// What a sandboxed process gets from each call, sent back over a pipe.
TEST(ReaderSandbox, refusesOpeningFilesNewSocketsAndPrograms) {
    // The child sends its findings through `results`, then blocks on `hold` until the parent
    // closes its end. Each side closes the ends it does not use; otherwise a read could wait
    // forever for an end of file.
    int results[2];
    int hold[2];
    ASSERT_EQ(::pipe(results), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(results[0]);
        ::close(hold[1]);
        // The -1 values stay if the sandbox cannot be entered, and 0 marks a call that went
        // through; neither equals EPERM, so both fail the checks below.
        int errors[4] = {-1, -1, -1, -1};
        if (enter_reader_sandbox()) {
            errno = 0;
            errors[0] = ::open("/etc/hostname", O_RDONLY) < 0 ? errno : 0;
            errno = 0;
            errors[1] = ::openat(AT_FDCWD, "/proc/self/status", O_RDONLY) < 0 ? errno : 0;
            errno = 0;
            errors[2] = ::socket(AF_UNIX, SOCK_STREAM, 0) < 0 ? errno : 0;
            // execv comes last because it returns only on failure. Were it allowed, the child
            // would be replaced before writing, and the parent's read would come up short.
            char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
            errno = 0;
            ::execv("/bin/true", argv);
            errors[3] = errno;
        }
        (void)!::write(results[1], errors, sizeof errors);
        char byte;
        (void)!::read(hold[0], &byte, 1); // stays until the test has looked at it
        ::_exit(0);
    }
    ::close(results[1]);
    ::close(hold[0]);
    int errors[4] = {};
    // Waits for the child's report, so the sandbox has been tried before the status is looked at.
    // The four ints fit in one atomic pipe write and arrive together.
    ASSERT_EQ(::read(results[0], errors, sizeof errors), static_cast<ssize_t>(sizeof errors));
    EXPECT_EQ(status_line(child, "Seccomp"), "Seccomp:\t2");
    ::close(hold[1]);
    ::close(results[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // EPERM tells a refusal from a missing file (ENOENT), and getting it back at all shows that
    // the refused call returned an error instead of killing the child.
    EXPECT_EQ(errors[0], EPERM) << "open";
    EXPECT_EQ(errors[1], EPERM) << "openat";
    EXPECT_EQ(errors[2], EPERM) << "socket";
    EXPECT_EQ(errors[3], EPERM) << "execv";
}

struct StopCase {
    const char* name;
    bool abort_in_reader; // else killed from here with `signal`
    // Not sent when abort_in_reader is set; there the hook brings about the stop, and `text` names
    // the expected signal.
    int signal;
    const char* text;
};

class ReaderStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(ReaderStops, costsThePhotoItHeldAndTheReaderStartsAgain) {
    const StopCase& c = GetParam();
    test::TempDir dir;
    const auto marked = write_label_photo(dir, "marked.png");
    const auto plain = write_label_photo(dir, "plain.png");
    // Each case arms one of the two hooks, and both ignore the plain photo, so the reads before
    // and after the stop go through undisturbed.
    ReaderHooks hooks(ReaderTestHooks{.abort_on =
                                          [&](const std::filesystem::path& photo) {
                                              return c.abort_in_reader && photo == marked;
                                          },
                                      .handed =
                                          [&](int pid, const std::filesystem::path& photo) {
                                              if (!c.abort_in_reader && photo == marked)
                                                  ::kill(pid, c.signal);
                                          }});
    ReaderProcess reader;
    OpenFile first(plain);
    ASSERT_EQ(texts(reader.read(first.fd, true, plain, {})).size(), 2u);
    const int before = reader.pid();

    OpenFile held(marked);
    const Result<PhotoSymbols> stopped = reader.read(held.fd, true, marked, {});
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), c.text);
    EXPECT_EQ(stopped.error_kind(), ErrorKind::Interrupted);
    // After a stop the pid is 0 until the next read starts a reader.
    EXPECT_EQ(reader.pid(), 0);

    OpenFile again(plain);
    EXPECT_EQ(texts(reader.read(again.fd, true, plain, {})).size(), 2u);
    EXPECT_NE(reader.pid(), before);
    // Needed beside the check above, since 0 would also differ from the old pid.
    EXPECT_NE(reader.pid(), 0);
}

// SIGXCPU is sent directly, so no CPU time has to be used up. SIGKILL cannot be caught, so that
// stop has to be noticed from outside the reader.
INSTANTIATE_TEST_SUITE_P(
    Signals, ReaderStops,
    ::testing::Values(
        StopCase{"an assertion in the reader", true, SIGABRT, "the reader stopped (SIGABRT)"},
        StopCase{"a fault sent from outside", false, SIGSEGV, "the reader stopped (SIGSEGV)"},
        StopCase{"the CPU limit's signal", false, SIGXCPU, "the reader stopped (SIGXCPU)"},
        StopCase{"killed", false, SIGKILL, "the reader stopped (SIGKILL)"}),
    [](const auto& info) { return test::case_name(info.param.name); });

} // namespace
} // namespace plotwell
