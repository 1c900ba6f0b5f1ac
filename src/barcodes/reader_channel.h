#pragma once
// Messages between the program and its reader processes over a Unix stream
// socket: a kind byte, a length and the bytes, and with some an open
// descriptor passed along (SCM_RIGHTS).

#include <cstdint>
#include <string>
#include <string_view>

#include "base/fs_ops.h"

namespace plotwell {

struct ChannelMessage {
    char kind = 0;
    std::string bytes;
    FileDescriptor fd; // the descriptor passed with the message, if any
};

// Sends one message (and `pass_fd` with it, when not -1); false when the
// other end is gone. Never raises SIGPIPE.
bool send_message(int socket, char kind, std::string_view bytes = {}, int pass_fd = -1);

// Receives one message; false when the other end closed or failed.
bool receive_message(int socket, ChannelMessage& message);

// Numbers in messages, as fixed-width little-endian bytes.
void put_u64(std::string& out, std::uint64_t value);
bool get_u64(std::string_view& in, std::uint64_t& value);

} // namespace plotwell
