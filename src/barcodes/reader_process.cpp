#include "barcodes/reader_process.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <iconv.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "barcodes/photo_reading.h"
#include "barcodes/reader_channel.h"
#include "barcodes/reader_sandbox.h"
#include "barcodes/reading_codec.h"
#include "imaging/byte_buffer.h"
#include "imaging/capture_time.h"
#include "imaging/decode_budget.h"
#include "imaging/heif_grey.h"
#include "imaging/thumbnail.h"

namespace plotwell {

namespace {

// The conversions ZBar opens for QR Code texts (ISO 8859-1, Shift JIS and
// the character sets an ECI names); held open so that their modules stay
// loaded.
constexpr const char* kQrCharsets[] = {
    "ISO8859-1",  "SJIS",       "UTF-8",      "ISO8859-2", "ISO8859-3",  "ISO8859-4",  "ISO8859-5",
    "ISO8859-6",  "ISO8859-7",  "ISO8859-8",  "ISO8859-9", "ISO8859-10", "ISO8859-11", "ISO8859-13",
    "ISO8859-14", "ISO8859-15", "ISO8859-16", "CP437",     "BIG5",       "GB18030",    "EUC-KR",
    "UTF-16BE",   "CP1250",     "CP1251",     "CP1252",    "CP1256",     "ASCII",
};

void open_image_plugins() {
    // The plugins' complaints about the probe are no news.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QByteArray bytes("not an image");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Without a format Qt asks every plugin whether it knows the content.
    QImageReader(&buffer).canRead();
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        buffer.seek(0);
        QImageReader(&buffer, format).canRead();
    }
    qInstallMessageHandler(previous);
}

// The signals a photo can raise in the reader end it, whatever the program
// set up before the reader was made; none is blocked.
void default_signals() {
    for (const int sig :
         {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGXCPU, SIGTERM, SIGINT, SIGHUP, SIGPIPE})
        ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// From now on this reader may spend kReaderCpuSecondsPerPhoto more seconds.
void limit_cpu_for_next_photo() {
    rusage used{};
    rlimit limit{};
    if (::getrusage(RUSAGE_SELF, &used) != 0 || ::getrlimit(RLIMIT_CPU, &limit) != 0)
        return;
    const rlim_t spent = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1;
    rlim_t soft = spent + kReaderCpuSecondsPerPhoto;
    if (limit.rlim_max != RLIM_INFINITY && soft > limit.rlim_max)
        soft = limit.rlim_max;
    limit.rlim_cur = soft;
    ::setrlimit(RLIMIT_CPU, &limit);
}

class Reader {
public:
    explicit Reader(int socket) : socket_(socket) {}

    void serve() {
        ChannelMessage request;
        while (receive_message(socket_, request)) {
            if (request.kind == 'T') {
                matrix_reading_.reset();
                plain_reading_.reset();
                release_freed_memory();
                continue;
            }
            if ((request.kind != 'R' && request.kind != 'F') || request.bytes.size() != 1 ||
                !request.fd.is_open())
                return;
            const auto flags = static_cast<std::uint8_t>(request.bytes[0]);
            if (flags & kReadThenAbort)
                std::abort();
            if (request.kind == 'F') {
                limit_cpu_for_next_photo();
                PhotoFacts facts;
                facts.taken = photo_capture_time_of_open_file(request.fd.get());
                facts.thumbnail = photo_thumbnail_of_open_file(request.fd.get()).value_or("");
                request.fd.close();
                if (!send_message(socket_, 'F', encode_photo_facts(facts)))
                    return;
                continue;
            }
            const bool matrix = (flags & kReadMatrix) != 0;
            std::optional<PhotoReading>& reading = matrix ? matrix_reading_ : plain_reading_;
            if (!reading)
                reading.emplace(matrix);
            limit_cpu_for_next_photo();
            granted_ = 0;
            const Result<PhotoSymbols> symbols =
                reading->read(request.fd.get(), [this](std::size_t bytes) { return ask(bytes); });
            request.fd.close();
            if (granted_ > kKeptBufferBytes)
                release_freed_memory();
            if (!send_message(socket_, 'D', encode_reading(symbols)))
                return;
        }
    }

private:
    // Waits until the program grants `bytes` of its memory budget.
    std::shared_ptr<void> ask(std::size_t bytes) {
        std::string amount;
        put_u64(amount, bytes);
        ChannelMessage grant;
        if (!send_message(socket_, 'B', amount) || !receive_message(socket_, grant) ||
            grant.kind != 'G')
            ::_exit(0); // the program is gone
        granted_ = bytes;
        return {};
    }

    int socket_;
    std::size_t granted_ = 0;
    std::optional<PhotoReading> matrix_reading_;
    std::optional<PhotoReading> plain_reading_;
};

} // namespace

std::string encode_photo_facts(const PhotoFacts& facts) {
    std::string out;
    put_u64(out, facts.thumbnail.size());
    out += facts.thumbnail;
    if (facts.taken)
        out += *facts.taken;
    return out;
}

std::optional<PhotoFacts> decode_photo_facts(std::string_view bytes) {
    std::uint64_t size = 0;
    if (!get_u64(bytes, size) || size > bytes.size())
        return std::nullopt;
    PhotoFacts facts;
    facts.thumbnail = std::string(bytes.substr(0, size));
    bytes.remove_prefix(size);
    if (!bytes.empty())
        facts.taken = std::string(bytes);
    return facts;
}

void prepare_reader_libraries() {
    open_image_plugins();
    prepare_heif_reader();
    for (const char* charset : kQrCharsets) {
        const iconv_t cd = ::iconv_open("UTF-8", charset);
        (void)cd; // kept open for the life of the process
    }
}

void run_reader_process(int socket) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A reader that crashes leaves no core file in the folder it runs in.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    default_signals();
    prepare_reader_libraries();
    const Result<void> sandbox = enter_reader_sandbox();
    if (send_message(socket, 'H', sandbox ? std::string() : sandbox.error()))
        Reader(socket).serve();
    ::_exit(0);
}

} // namespace plotwell
