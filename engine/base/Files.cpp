#include "engine/base/Files.h"

#include <cstdio>
#include <memory>

namespace engine {

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::filesystem::path& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return std::nullopt;
    std::error_code ec;
    const auto size = std::filesystem::is_regular_file(path, ec) ? std::filesystem::file_size(path, ec) : 0;
    std::vector<uint8_t> bytes;
    // One read of the size the system reports, then reads of 64 KiB until the end.
    size_t used = 0;
    bytes.resize(ec ? 0 : static_cast<size_t>(size) + 1);
    for (;;) {
        if (bytes.size() == used) bytes.resize(used + 65536);
        const size_t asked = bytes.size() - used;
        const size_t got = std::fread(bytes.data() + used, 1, asked, file.get());
        used += got;
        if (got < asked) {  // the end, or a failure
            if (std::ferror(file.get())) return std::nullopt;
            break;
        }
    }
    bytes.resize(used);
    return bytes;
}

}  // namespace engine
