/*
 * Computes the MD5 digest of a file as hexadecimal text. The path version opens the file and hands
 * its descriptor to the other, which rewinds it and feeds the content to OpenSSL piece by piece.
 * Failures come back as error results.
 */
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
    // Fetched once, on first use, and shared by all hashing threads; the built-in method is the
    // fallback if the fetch fails.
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
        // High half first: byte 0x3f gives 3 and 15, written "3f".
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    return out;
}

} // namespace

Result<std::string> get_file_hash(const std::filesystem::path& path) {
    Result<FileDescriptor> file = open_regular_file(path);
    if (!file)
        return Error{path_error_text(file.error(), path)};
    return get_open_file_hash(file->get(), path);
}

Result<std::string> get_open_file_hash(int fd, const std::filesystem::path& path) {
    // Moves the caller's file offset, and fails for a descriptor that cannot seek.
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return Error{os_error_text(errno, path)};
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), md5(), nullptr) != 1)
        return Error{"MD5 is not available"};
    // One buffer per thread, reused from file to file, so parallel hashing neither shares it nor
    // puts 64 KiB on the stack.
    thread_local std::array<char, kHashChunkBytes> chunk;
    if (const int error = read_chunks(fd, chunk, [&context](std::string_view piece) {
            EVP_DigestUpdate(context.get(), piece.data(), piece.size());
            return 0;
        }))
        return Error{os_error_text(error, path)};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return Error{"MD5 digest failed"};
    return hex(digest, length);
}

} // namespace plotwell
