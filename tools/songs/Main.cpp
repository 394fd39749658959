// song_synth: turns the song catalogue's note data into MP3 clips and makes the game's sound
// effects, at build time.
//
//   song_synth --catalogue content/songs/catalogue.json --notes content/songs --out build/content
//
// writes <out>/songs/<key>.mp3 for every catalogue entry and <out>/sounds/{bgm,right,wrong,coin,
// reward}.mp3, one worker per core. Fails (non-zero exit) on bad note data, a clipped or nearly
// silent result, or an encoder error. --png FILE draws the waveform and spectrogram of --png-song.
#include "tools/songs/Effects.h"
#include "tools/songs/Song.h"
#include "tools/songs/Synth.h"

#include <CLI/CLI.hpp>
#include <lame/lame.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <set>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace fs = std::filesystem;
using namespace songs;

namespace {

// Returns the complete MP3 file in memory. The encoder handle is closed on each way out, including
// before both throws.
std::vector<uint8_t> EncodeMp3(const Mix& mix, int kbps) {
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, kRate);
    lame_set_out_samplerate(lame, kRate);
    lame_set_num_channels(lame, 2);
    lame_set_brate(lame, kbps);
    lame_set_quality(lame, 3);
    lame_set_bWriteVbrTag(lame, 1);  // the info frame lets decoders trim delay and padding
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        throw std::runtime_error("lame_init_params failed");
    }
    const int frames = static_cast<int>(mix.frames());
    // This is LAME's worst-case output size, so the buffer never has to grow: 100000 frames give
    // 132200 bytes.
    std::vector<uint8_t> out(static_cast<size_t>(1.25 * frames + 7200));
    int n = lame_encode_buffer_ieee_float(lame, mix.left.data(), mix.right.data(), frames, out.data(),
                                          static_cast<int>(out.size()));
    if (n < 0) {
        lame_close(lame);
        throw std::runtime_error("lame_encode_buffer failed: " + std::to_string(n));
    }
    size_t size = static_cast<size_t>(n);
    // The encoder holds back samples until a frame is full. The flush writes these last frames
    // behind the bytes already produced; without it the end of the clip would be lost.
    n = lame_encode_flush(lame, out.data() + size, static_cast<int>(out.size() - size));
    if (n > 0) size += static_cast<size_t>(n);
    out.resize(size);
    std::vector<uint8_t> tag(8192);
    // The info frame can be filled in only when the whole stream is known. LAME reserves its place
    // as the first frame, so it is copied over the start of the output and not inserted. A size of
    // 0 leaves the output as it is.
    size_t tagSize = lame_get_lametag_frame(lame, tag.data(), tag.size());
    if (tagSize > 0 && tagSize <= out.size()) std::copy(tag.begin(), tag.begin() + static_cast<long>(tagSize), out.begin());
    lame_close(lame);
    return out;
}

// The bytes go to a ".part" file in the same folder, which is then renamed, so an interrupted run
// does not leave half a clip under the final name.
void WriteAtomically(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    fs::path tmp = path;
    tmp += ".part";
    {
        // The inner block closes the stream before the rename. The throw leaves an existing clip
        // at the final path untouched.
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!f) throw std::runtime_error("cannot write " + tmp.string());
    }
    fs::rename(tmp, path);
}

// Runs on the samples before encoding. An rms of 0.02 is about -34 dBFS. The silence test reads
// the left channel's first sample and the right channel's last, and is skipped for loops, which
// are cut from running music and have no fades.
void Check(const std::string& what, const Mix& mix, bool fadedIn) {
    Levels l = Measure(mix);
    if (l.peak >= 0.999f) throw std::runtime_error(what + ": clipped (peak " + std::to_string(l.peak) + ")");
    if (l.rms < 0.02f) throw std::runtime_error(what + ": nearly silent (rms " + std::to_string(l.rms) + ")");
    if (fadedIn && (std::abs(mix.left.front()) > 1e-3f || std::abs(mix.right.back()) > 1e-3f))
        throw std::runtime_error(what + ": does not start and end at silence");
}

// Waveform strip above a log-magnitude spectrogram (0 … 8 kHz), for looking at a song.
void DrawPng(const Mix& mix, const std::string& path) {
    const int width = 1200, waveH = 160, specH = 320, height = waveH + specH;
    std::vector<uint8_t> img(static_cast<size_t>(width * height * 3), 16);
    const size_t n = mix.frames();
    for (int x = 0; x < width; ++x) {
        // Column x covers the samples from n*x/1200 up to n*(x+1)/1200, so 2400000 frames give
        // 2000 samples a column. Both extremes start at 0, which makes each bar touch the centre
        // line even in a silent or empty column.
        size_t a = n * static_cast<size_t>(x) / width, b = n * static_cast<size_t>(x + 1) / width;
        float lo = 0, hi = 0;
        for (size_t i = a; i < b; ++i) {
            float s = 0.5f * (mix.left[i] + mix.right[i]);
            lo = std::min(lo, s);
            hi = std::max(hi, s);
        }
        // The strip's middle is row 80 and full scale is 78 rows: a high of 0.5 is drawn from row
        // 41. Samples within ±1 stay inside rows 2 to 158, and the caller has already refused
        // clipped mixes.
        int y0 = static_cast<int>(waveH / 2 - hi * (waveH / 2 - 2)), y1 = static_cast<int>(waveH / 2 - lo * (waveH / 2 - 2));
        for (int y = y0; y <= y1; ++y) {
            uint8_t* p = &img[static_cast<size_t>((y * width + x) * 3)];
            p[0] = 90; p[1] = 200; p[2] = 255;
        }
    }
    const int fft = 2048;
    for (int x = 0; x < width; ++x) {
        size_t center = n * static_cast<size_t>(x) / width;
        std::vector<double> mag(specH, 0);
        for (int row = 0; row < specH; ++row) {
            // Each row is 25 Hz high and is measured at its middle, from 12.5 Hz for row 0 to
            // 7987.5 Hz for row 319.
            double hz = 8000.0 * (row + 0.5) / specH;
            // Goertzel-style single bin with a Hann window: slow but plenty for one picture.
            double re = 0, im = 0;
            // Taking every second sample of the window halves the work. Positions before the start
            // or after the end of the clip are skipped and so count as silence.
            for (int i = 0; i < fft; i += 2) {
                long at = static_cast<long>(center) - fft / 2 + i;
                if (at < 0 || at >= static_cast<long>(n)) continue;
                double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / fft);
                double s = w * 0.5 * (mix.left[static_cast<size_t>(at)] + mix.right[static_cast<size_t>(at)]);
                double ph = 2 * M_PI * hz * i / kRate;
                re += s * std::cos(ph);
                im -= s * std::sin(ph);
            }
            mag[static_cast<size_t>(row)] = std::sqrt(re * re + im * im);
        }
        for (int row = 0; row < specH; ++row) {
            // The tiny addend keeps log10 away from zero. After the 10 dB lift, a range of 60 dB
            // maps to 0…1: a magnitude of 0.01 gives -30 dB and v = 0.5, drawn with red near 204
            // and green near 51.
            double db = 20 * std::log10(mag[static_cast<size_t>(row)] + 1e-9) + 10;
            double v = std::clamp((db + 60) / 60, 0.0, 1.0);
            uint8_t* p = &img[static_cast<size_t>(((height - 1 - row) * width + x) * 3)];
            p[0] = static_cast<uint8_t>(255 * std::min(1.0, v * 1.6));
            p[1] = static_cast<uint8_t>(255 * std::clamp(v * 1.6 - 0.6, 0.0, 1.0));
            p[2] = static_cast<uint8_t>(120 * v);
        }
    }
    if (!stbi_write_png(path.c_str(), width, height, 3, img.data(), width * 3))
        throw std::runtime_error("cannot write " + path);
}

// 32-bit FNV-1a over the key's bytes, relying on unsigned wrap-around. Unlike std::hash it gives
// the same value with any standard library, so a song's random variation stays tied to its key.
uint32_t Seed(const std::string& key) {
    uint32_t h = 2166136261u;
    for (unsigned char c : key) h = (h ^ c) * 16777619u;
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Synthesises the game's songs and sound effects to MP3"};
    std::string catalogue, notes, out, png, pngSong;
    // hardware_concurrency may return 0 when the count is unknown, hence the minimum of 1.
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    int kbps = 128;
    bool verbose = false;
    app.add_option("--catalogue", catalogue, "song catalogue (JSON list of {key, title, ...})")->required();
    app.add_option("--notes", notes, "folder of <key>.json note files")->required();
    app.add_option("--out", out, "output folder (songs/ and sounds/ are made inside)")->required();
    app.add_option("--jobs", jobs, "parallel workers");
    app.add_option("--kbps", kbps, "MP3 bit rate");
    app.add_option("--png", png, "also draw a waveform and spectrogram PNG");
    app.add_option("--png-song", pngSong, "song key for --png (default: the first)");
    app.add_flag("--verbose", verbose, "print the levels of every file");
    CLI11_PARSE(app, argc, argv);

    struct Job {
        std::string name;
        fs::path path;
        std::function<Mix()> make;
        bool fadedIn;
    };
    std::vector<Job> work;
    // All note files are read and checked before a thread starts, so bad data ends the run with
    // nothing written.
    try {
        std::ifstream f(catalogue);
        if (!f) throw std::runtime_error("cannot read " + catalogue);
        auto list = nlohmann::json::parse(f);
        std::set<std::string> keys, titles;
        for (const auto& entry : list) {
            std::string key = entry.at("key").get<std::string>();
            std::string title = entry.at("title").get<std::string>();
            // The key becomes a file name, so slashes and dots must not get in; underscores are
            // accepted as well. The unsigned char parameter keeps isalnum defined for bytes above
            // 127.
            if (key.empty() || !std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; }))
                throw std::runtime_error("catalogue: key \"" + key + "\" must be ASCII letters and digits");
            // Two equal keys would have two jobs writing the same file.
            if (!keys.insert(key).second) throw std::runtime_error("catalogue: key \"" + key + "\" twice");
            if (!titles.insert(title).second) throw std::runtime_error("catalogue: title \"" + title + "\" twice");
            Song song = LoadSong((fs::path(notes) / (key + ".json")).string());
            // Song and key are captured by value because both are gone by the time a worker calls
            // the function.
            work.push_back({key, fs::path(out) / "songs" / (key + ".mp3"),
                            [song, key] { return Arrange(song, ClipShape{}, Seed(key)); }, true});
        }
        // This stands before the effects are added, so the default picture is of a song.
        if (!png.empty() && pngSong.empty() && !work.empty()) pngSong = work.front().name;
        for (const auto& e : Effects())
            work.push_back({e.name, fs::path(out) / "sounds" / (e.name + ".mp3"), e.make, !e.loop});
    } catch (const std::exception& e) {
        std::cerr << "song_synth: " << e.what() << "\n";
        return 1;
    }

    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex io;
    // Workers share the finished job list, which nobody changes any more. The atomic counter gives
    // each index to one worker, and after a failure no new job is started, though those already
    // running finish.
    auto worker = [&] {
        for (size_t i; (i = next++) < work.size() && !failed;) {
            const Job& job = work[i];
            try {
                Mix mix = job.make();
                Check(job.name, mix, job.fadedIn);
                WriteAtomically(job.path, EncodeMp3(mix, kbps));
                if (job.name == pngSong && !png.empty()) DrawPng(mix, png);
                if (verbose) {
                    Levels l = Measure(mix);
                    std::lock_guard lock(io);
                    std::printf("%-24s %5.1f s  peak %6.1f dBFS  rms %6.1f dBFS\n", job.name.c_str(), l.seconds,
                                20 * std::log10(l.peak), 20 * std::log10(l.rms));
                }
            } catch (const std::exception& e) {
                std::lock_guard lock(io);
                std::cerr << "song_synth: " << job.name << ": " << e.what() << "\n";
                failed = true;
            }
        }
    };
    std::vector<std::thread> threads;
    // The clamp turns --jobs 0 into one worker. Workers beyond the number of jobs find no index
    // left and return at once. The join must come before work and the counters go out of scope,
    // since the threads refer to them.
    for (int t = 0; t < std::clamp(jobs, 1, 64); ++t) threads.emplace_back(worker);
    for (auto& t : threads) t.join();
    if (failed) return 1;
    std::printf("song_synth: %zu clips written to %s\n", work.size(), out.c_str());
    return 0;
}
