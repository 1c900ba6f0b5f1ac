/*
 * Frames messages on a stream socket as a five-byte header and a body, with an optional descriptor
 * attached to the header. A stream may split any transfer, so both directions finish short ones in
 * loops. A failure partway leaves the stream in the middle of a message, after which the two ends
 * are no longer in step.
 */
#include "barcodes/reader_channel.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace plotwell {

namespace {

constexpr std::size_t kHeaderBytes = 5; // kind, then the length (4 bytes)
// A reading is a few symbols; anything far larger is a broken peer.
constexpr std::uint32_t kMaxMessageBytes = 64u << 20;

bool send_all(int socket, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool receive_all(int socket, char* data, std::size_t size) {
    // A size of 0 succeeds without touching the socket, as an empty body needs.
    while (size > 0) {
        const ssize_t got = ::recv(socket, data, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // 0 means that the peer closed, which is a failure here since bytes are still due.
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace

void put_u64(std::string& out, std::uint64_t value) {
    // Lowest byte first: 258 becomes 2, 1 and six zeros.
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool get_u64(std::string_view& in, std::uint64_t& value) {
    // Too short an input leaves both arguments as they were; otherwise the eight bytes are taken
    // off, so that calls can follow one another.
    if (in.size() < 8)
        return false;
    value = 0;
    // Through unsigned char, or a byte from 0x80 up could be sign-extended over the higher ones.
    for (int i = 0; i < 8; ++i)
        value |= std::uint64_t{static_cast<unsigned char>(in[static_cast<std::size_t>(i)])}
                 << (8 * i);
    in.remove_prefix(8);
    return true;
}

bool send_message(int socket, char kind, std::string_view bytes, int pass_fd) {
    // Refused before anything is written, so the stream stays in step.
    if (bytes.size() > kMaxMessageBytes)
        return false;
    char header[kHeaderBytes];
    header[0] = kind;
    const auto length = static_cast<std::uint32_t>(bytes.size());
    // In the machine's own byte order, as both ends of a Unix socket run on one machine.
    std::memcpy(header + 1, &length, sizeof length);

    iovec part{header, sizeof header};
    msghdr msg{};
    msg.msg_iov = &part;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    if (pass_fd >= 0) {
        std::memset(control, 0, sizeof control);
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
        cmsg->cmsg_level = SOL_SOCKET;
        cmsg->cmsg_type = SCM_RIGHTS;
        cmsg->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(cmsg), &pass_fd, sizeof(int));
    }
    ssize_t sent;
    do
        sent = ::sendmsg(socket, &msg, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return false;
    // The descriptor went with the first bytes sent, so the rest of the header needs no control
    // data.
    if (static_cast<std::size_t>(sent) < sizeof header &&
        !send_all(socket, header + sent, sizeof header - static_cast<std::size_t>(sent)))
        return false;
    return send_all(socket, bytes.data(), bytes.size());
}

bool receive_message(int socket, ChannelMessage& message) {
    char header[kHeaderBytes];
    iovec part{header, sizeof header};
    msghdr msg{};
    msg.msg_iov = &part;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t got;
    do
        got = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    if (got <= 0)
        return false;
    // Callers reuse `message`, and a descriptor from the previous one must not seem to belong to
    // this one.
    message.fd = FileDescriptor();
    for (cmsghdr* cmsg = CMSG_FIRSTHDR(&msg); cmsg != nullptr; cmsg = CMSG_NXTHDR(&msg, cmsg))
        if (cmsg->cmsg_level == SOL_SOCKET && cmsg->cmsg_type == SCM_RIGHTS &&
            cmsg->cmsg_len >= CMSG_LEN(sizeof(int))) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(cmsg), sizeof fd);
            // Owned at once, before a return below could leak it.
            message.fd = FileDescriptor(fd);
        }
    if (static_cast<std::size_t>(got) < sizeof header &&
        !receive_all(socket, header + got, sizeof header - static_cast<std::size_t>(got)))
        return false;
    message.kind = header[0];
    std::uint32_t length = 0;
    std::memcpy(&length, header + 1, sizeof length);
    // Checked before the length is used to allocate.
    if (length > kMaxMessageBytes)
        return false;
    message.bytes.assign(length, '\0');
    return receive_all(socket, message.bytes.data(), length);
}

} // namespace plotwell
