#pragma once
// Whole files read into memory in a few large reads (never a character at a time).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace engine {

// The file's bytes; none when it cannot be opened or a read fails. A file that grows or whose
// size the system does not know (a pipe, /proc) is read to its end all the same.
std::optional<std::vector<uint8_t>> ReadFileBytes(const std::filesystem::path& path);

}  // namespace engine
