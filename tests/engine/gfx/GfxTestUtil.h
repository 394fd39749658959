/*
 * Gives the graphics tests channel access for packed colours, a tolerant colour comparison and a
 * scratch folder named after the process id. Test folders live under that root, and one inline
 * global, shared by the including sources, deletes the root when the program exits.
 */
#pragma once
#include "engine/gfx/Renderer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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
    // The largest channel difference decides, alpha included: 0xFF8000FF against 0xFF7F00FF gives
    // 1 and passes at the default tolerance of 2.
    int d = std::max({std::abs(R(actual) - R(expected)), std::abs(G(actual) - G(expected)), std::abs(B(actual) - B(expected)),
                      std::abs(A(actual) - A(expected))});
    if (d <= tolerance) return ::testing::AssertionSuccess();
    char buf[64];
    std::snprintf(buf, sizeof buf, "got #%08X, expected #%08X", actual, expected);
    return ::testing::AssertionFailure() << buf;
}

inline std::filesystem::path TempRoot() {
    return std::filesystem::temp_directory_path() / ("tq-gfx-" + std::to_string(::getpid()));
}

// Removes the test program's temporary folder when it ends.
struct TempCleanup {
    ~TempCleanup() {
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would terminate the program.
        std::error_code ec;
        std::filesystem::remove_all(TempRoot(), ec);
    }
};
inline TempCleanup g_tempCleanup;

// A fresh folder for files a test writes.
inline std::filesystem::path TempDir(const std::string& name) {
    auto dir = TempRoot() / name;
    // Emptying first means a second call with the same name deletes what the first call's user
    // wrote there.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace gfxtest
