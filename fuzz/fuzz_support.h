#pragma once
// Small helpers shared by the fuzz targets.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

#include "base/fs_ops.h"
#include "config/json_document.h"

namespace plotwell::fuzz {

// A broken property: report it and abort, which libFuzzer records as a crash
// together with the input that caused it.
[[noreturn]] inline void fail(std::string_view what) {
    std::fprintf(stderr, "FUZZ PROPERTY BROKEN: %.*s\n", static_cast<int>(what.size()),
                 what.data());
    std::fflush(stderr);
    std::abort();
}

inline void check(bool condition, std::string_view what) {
    if (!condition)
        fail(what);
}

// A file in memory with a path, so that code that reads files by path can be
// fed the fuzzer's bytes without touching the disk.
class MemoryFile {
public:
    explicit MemoryFile(const char* name) : file_(::memfd_create(name, MFD_CLOEXEC)) {
        if (!file_.is_open())
            fail(std::string("memfd_create: ") + std::strerror(errno));
        path_ = "/proc/self/fd/" + std::to_string(file_.get());
    }

    void replace(const std::uint8_t* data, std::size_t size) {
        if (::ftruncate(file_.get(), 0) != 0)
            fail(std::string("ftruncate: ") + std::strerror(errno));
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n =
                ::pwrite(file_.get(), data + done, size - done, static_cast<off_t>(done));
            if (n <= 0)
                fail(std::string("pwrite: ") + std::strerror(errno));
            done += static_cast<std::size_t>(n);
        }
    }
    const std::string& path() const { return path_; }

private:
    FileDescriptor file_;
    std::string path_;
};

// Equality of documents as the file tells them apart: integers by value
// whatever their storage, reals bit for bit (so -0.0 differs from 0.0 and a
// NaN equals a NaN), member order significant.
inline bool same_json(const Json& a, const Json& b) {
    auto integer_kind = [](const Json& v) {
        return v.type() == Json::value_t::number_integer ||
               v.type() == Json::value_t::number_unsigned;
    };
    if (integer_kind(a) || integer_kind(b)) {
        if (!integer_kind(a) || !integer_kind(b))
            return false;
        if (a.is_number_unsigned() != b.is_number_unsigned()) {
            const Json& s = a.is_number_unsigned() ? b : a;
            const Json& u = a.is_number_unsigned() ? a : b;
            return s.get<std::int64_t>() >= 0 &&
                   static_cast<std::uint64_t>(s.get<std::int64_t>()) == u.get<std::uint64_t>();
        }
        return a == b;
    }
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Json::value_t::number_float: {
        const double x = a.get<double>();
        const double y = b.get<double>();
        if (std::isnan(x) || std::isnan(y))
            return std::isnan(x) && std::isnan(y);
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case Json::value_t::object: {
        const auto& ma = a.get_ref<const Json::object_t&>();
        const auto& mb = b.get_ref<const Json::object_t&>();
        if (ma.size() != mb.size())
            return false;
        for (auto ia = ma.begin(), ib = mb.begin(); ia != ma.end(); ++ia, ++ib) {
            if (ia->first != ib->first || !same_json(ia->second, ib->second))
                return false;
        }
        return true;
    }
    case Json::value_t::array: {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!same_json(a[i], b[i]))
                return false;
        }
        return true;
    }
    default:
        return a == b;
    }
}

} // namespace plotwell::fuzz
