#pragma once
// Signals and MP3 files made by the tests themselves.
#include "tests/support/TempDir.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace tq_test {

// Interleaved stereo: a chord on the left, a gliding tone on the right, with a fade in and out.
inline std::vector<float> MusicLike(int rate, double seconds) {
    const int n = static_cast<int>(rate * seconds);
    std::vector<float> out(static_cast<size_t>(n) * 2);
    const double pi2 = 2 * std::numbers::pi;
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / rate;
        double env = std::min({1.0, t / 0.05, (seconds - t) / 0.05});
        double l = 0.3 * std::sin(pi2 * 440 * t) + 0.2 * std::sin(pi2 * 554.37 * t) + 0.15 * std::sin(pi2 * 659.26 * t);
        phase += pi2 * (300 + 500 * t / seconds) / rate;
        double r = 0.5 * std::sin(phase);
        out[2 * static_cast<size_t>(i)] = static_cast<float>(l * env);
        out[2 * static_cast<size_t>(i) + 1] = static_cast<float>(r * env);
    }
    return out;
}

// MP3 of interleaved stereo float samples, with the LAME info frame written so that decoders
// can trim the encoder's delay and padding.
inline std::vector<uint8_t> EncodeMp3(const std::vector<float>& stereo, int rate, int kbps) {
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_num_channels(lame, 2);
    lame_set_brate(lame, kbps);
    lame_set_quality(lame, 5);
    lame_set_bWriteVbrTag(lame, 1);
    lame_init_params(lame);
    const int frames = static_cast<int>(stereo.size() / 2);
    std::vector<uint8_t> out(static_cast<size_t>(1.25 * frames + 7200));
    int n = lame_encode_buffer_interleaved_ieee_float(lame, stereo.data(), frames, out.data(), static_cast<int>(out.size()));
    size_t size = n > 0 ? static_cast<size_t>(n) : 0;
    n = lame_encode_flush(lame, out.data() + size, static_cast<int>(out.size() - size));
    if (n > 0) size += static_cast<size_t>(n);
    out.resize(size);
    std::vector<uint8_t> tag(4096);
    size_t tagSize = lame_get_lametag_frame(lame, tag.data(), tag.size());
    if (tagSize > 0 && tagSize <= out.size()) std::copy(tag.begin(), tag.begin() + static_cast<long>(tagSize), out.begin());
    lame_close(lame);
    return out;
}

// A file in the test program's own temporary folder, removed when the program ends.
inline std::filesystem::path TempFile(const std::string& name) {
    static const tq_test_support::TempDir dir("tq-audio");
    return std::filesystem::path(dir.Path()) / name;
}

inline void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace tq_test
