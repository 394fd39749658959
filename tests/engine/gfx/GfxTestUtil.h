#pragma once
#include "engine/gfx/Renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace gfxtest {

// Channels of 0xRRGGBBAA.
inline int R(uint32_t c) { return int(c >> 24); }
inline int G(uint32_t c) { return int((c >> 16) & 0xFF); }
inline int B(uint32_t c) { return int((c >> 8) & 0xFF); }
inline int A(uint32_t c) { return int(c & 0xFF); }

inline ::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance = 2) {
    int d = std::max({std::abs(R(actual) - R(expected)), std::abs(G(actual) - G(expected)), std::abs(B(actual) - B(expected)),
                      std::abs(A(actual) - A(expected))});
    if (d <= tolerance) return ::testing::AssertionSuccess();
    char buf[64];
    std::snprintf(buf, sizeof buf, "got #%08X, expected #%08X", actual, expected);
    return ::testing::AssertionFailure() << buf;
}

// A fresh folder for files a test writes.
inline std::filesystem::path TempDir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("tq-gfx-" + std::to_string(::getpid())) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace gfxtest
