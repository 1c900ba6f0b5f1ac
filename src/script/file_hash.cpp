#include "script/file_hash.h"

#include <array>
#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include "base/fs_ops.h"

namespace plotwell {

namespace {

const EVP_MD* md5() {
    static EVP_MD* fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return fetched != nullptr ? fetched : EVP_md5();
}

struct ContextFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

std::string hex(const unsigned char* bytes, unsigned length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(length * 2, '0');
    for (unsigned i = 0; i < length; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    return out;
}

} // namespace

FileDigest get_file_hash(const std::filesystem::path& path) {
    FileDigest result;
    int open_error = 0;
    const int fd = open_regular_file(path, open_error);
    if (fd < 0) {
        result.error = open_error_text(open_error, path);
        return result;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), md5(), nullptr) != 1) {
        ::close(fd);
        result.error = "MD5 is not available";
        return result;
    }
    thread_local std::array<unsigned char, HASH_CHUNK_BYTES> chunk;
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.error = os_error_text(errno, path);
            ::close(fd);
            return result;
        }
        if (n == 0)
            break;
        EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        result.error = "MD5 digest failed";
        return result;
    }
    result.ok = true;
    result.digest = hex(digest, length);
    return result;
}

} // namespace plotwell
