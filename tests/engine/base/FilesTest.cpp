#include "engine/base/Files.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 131 + 7) % 251);
    return v;
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Sizes around the read sizes: empty, one byte, just under, at and over 64 KiB, and a few reads.
TEST(ReadFileBytes, ReturnsEveryByteWhateverTheSize) {
    tq_test_support::TempDir dir("tq-files");
    for (size_t n : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{300001}}) {
        const std::string path = dir.Path() + "/f" + std::to_string(n);
        const auto bytes = Pattern(n);
        Write(path, bytes);
        auto read = engine::ReadFileBytes(path);
        ASSERT_TRUE(read.has_value()) << n;
        EXPECT_EQ(*read, bytes) << n;
    }
}

TEST(ReadFileBytes, NoneForAMissingFileOrAFolder) {
    tq_test_support::TempDir dir("tq-files");
    EXPECT_FALSE(engine::ReadFileBytes(dir.Path() + "/missing").has_value());
    EXPECT_FALSE(engine::ReadFileBytes(dir.Path()).has_value());
}

// A file whose size the system does not report in advance is still read to its end.
TEST(ReadFileBytes, ReadsAFileOfUnknownSizeToItsEnd) {
    auto read = engine::ReadFileBytes("/proc/self/status");
    ASSERT_TRUE(read.has_value());
    const std::string text(read->begin(), read->end());
    EXPECT_NE(text.find("Name:"), std::string::npos);
    EXPECT_NE(text.find("VmRSS"), std::string::npos);  // well past the start of the file
}

}  // namespace
