// Baseline: JPEG photos decoded straight to grey with libjpeg-turbo and read
// by ZBar, spread over N threads (default 2), one fresh scanner per photo and
// one reused pixel buffer per thread. Prints the number of symbols found.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <turbojpeg.h>
#include <zbar.h>

// Workers share the counter next, which starts at the first photo's argv index; each takes the
// next index until argc is reached, so photos are split by demand and not in fixed ranges. The
// JPEG handle and the grey buffer belong to the thread, and the total is printed once the threads
// have joined.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s [-tN] PHOTO...\n", argv[0]);
        return 2;
    }
    int first = 1;
    unsigned threads = 2;
    if (argv[1][0] == '-' && argv[1][1] == 't') {
        threads = static_cast<unsigned>(std::atoi(argv[1] + 2));
        first = 2;
    }
    std::atomic<int> next{first};
    std::atomic<long> symbols{0};
    auto work = [&] {
        tjhandle tj = tjInitDecompress();
        std::vector<unsigned char> grey;
        for (int i; (i = next.fetch_add(1)) < argc;) {
            std::ifstream in(argv[i], std::ios::binary);
            std::vector<unsigned char> jpeg((std::istreambuf_iterator<char>(in)), {});
            int w = 0, h = 0, sub = 0, cs = 0;
            // An unreadable file gives an empty buffer, whose header cannot be parsed; such a
            // photo adds nothing to the count.
            if (tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &sub, &cs) != 0)
                continue;
            if (grey.size() < static_cast<size_t>(w) * h)
                grey.resize(static_cast<size_t>(w) * h);
            tjDecompress2(tj, jpeg.data(), jpeg.size(), grey.data(), w, w, h, TJPF_GRAY, 0);
            zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
            zbar::zbar_image_t* image = zbar::zbar_image_create();
            zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
            zbar::zbar_image_set_size(image, w, h);
            // The null cleanup handler leaves the pixels with grey, so destroying the image does
            // not free them and the next photo can reuse the buffer.
            zbar::zbar_image_set_data(image, grey.data(), static_cast<unsigned long>(w) * h,
                                      nullptr);
            const int n = zbar::zbar_scan_image(scanner, image);
            // A scan error comes back as a negative number, which must not lower the total.
            if (n > 0)
                symbols += n;
            zbar::zbar_image_destroy(image);
            zbar::zbar_image_scanner_destroy(scanner);
        }
        tjDestroy(tj);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(work);
    for (auto& t : pool)
        t.join();
    std::printf("%ld\n", symbols.load());
    return 0;
}
