#pragma once
// Whole files as bytes.

#include <filesystem>
#include <string>
#include <string_view>

namespace plotwell::test {

// Creates or empties the file and writes the bytes; throws when it cannot.
void write_bytes(const std::filesystem::path& path, std::string_view bytes);

// The file's bytes; empty when it cannot be read.
std::string read_bytes(const std::filesystem::path& path);

} // namespace plotwell::test
