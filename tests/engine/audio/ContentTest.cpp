// The built song clips and sounds: every catalogue entry has a clip that our decoder reads, of
// the right length, loud enough and never clipped; the note data parses.
#include "engine/audio/AudioClip.h"
#include "tests/engine/audio/TestSignals.h"
#include "tools/songs/Song.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <set>

namespace engine {
namespace {

struct Stats {
    float peak = 0, rms = 0;
    double seconds = 0;
    float first = 0, last = 0;
};

// Peak and RMS run over the samples of both channels together. The data is interleaved, so first
// is one channel of the opening frame and last is the other channel of the closing frame in a
// stereo clip. The clip must hold at least one sample: front and back are undefined on an empty
// vector, and the mean would divide by zero.
Stats Measure(const AudioClip& c) {
    Stats s;
    double sum = 0;
    for (float v : c.data()) {
        s.peak = std::max(s.peak, std::abs(v));
        sum += v * v;
    }
    s.rms = static_cast<float>(std::sqrt(sum / static_cast<double>(c.data().size())));
    s.seconds = c.length();
    s.first = std::abs(c.data().front());
    s.last = std::abs(c.data().back());
    return s;
}

// Reads the file afresh on each call. If it can't be opened, the parser sees empty input and
// throws, which fails the calling test.
nlohmann::json Catalogue() {
    std::ifstream f(std::string(TQ_CONTENT_DIR) + "/songs/catalogue.json");
    return nlohmann::json::parse(f);
}

TEST(SongContent, CatalogueHasUniqueAsciiKeysAndChineseTitles) {
    auto list = Catalogue();
    ASSERT_GE(list.size(), 24u);
    std::set<std::string> keys, titles;
    for (const auto& e : list) {
        std::string key = e.at("key"), title = e.at("title");
        EXPECT_TRUE(keys.insert(key).second) << key;
        EXPECT_TRUE(titles.insert(title).second) << title;
        // The lambda takes unsigned char because islower and isdigit are undefined for negative
        // values, which a plain char holding a UTF-8 byte can be.
        EXPECT_TRUE(std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::islower(c) || std::isdigit(c); })) << key;
        // Chinese titles: UTF-8 multi-byte text.
        EXPECT_TRUE(std::any_of(title.begin(), title.end(), [](unsigned char c) { return c >= 0xE4 && c <= 0xE9; })) << title;
    }
}

TEST(SongContent, EverySongClipDecodesWithSaneLevels) {
    for (const auto& e : Catalogue()) {
        std::string key = e.at("key");
        auto bytes = tq_test::ReadFile(std::string(TQ_SONGS_DIR) + "/" + key + ".mp3");
        // An ASSERT ends the whole test, so the songs after a missing or undecodable clip go
        // unchecked, while a failed EXPECT below lets the loop go on.
        ASSERT_FALSE(bytes.empty()) << key << ": clip missing (built by tq_songs)";
        auto r = DecodeMp3(bytes, key);
        ASSERT_TRUE(r) << key << ": " << r.error;
        Stats s = Measure(*r.clip);
        EXPECT_EQ(r.clip->frequency(), 44100) << key;
        EXPECT_EQ(r.clip->channels(), 2) << key;
        EXPECT_GE(s.seconds, 15.0) << key;
        EXPECT_LE(s.seconds, 30.0) << key;
        EXPECT_LT(s.peak, 0.99f) << key << " clips";
        EXPECT_GT(s.peak, 0.7f) << key << " is not normalised";
        EXPECT_GT(s.rms, 0.1f) << key << " is too quiet";
        EXPECT_LT(s.first, 0.01f) << key << " starts with a click";
        EXPECT_LT(s.last, 0.01f) << key << " ends with a click";
    }
}

TEST(SongContent, GameSoundsDecodeAndAreShortExceptTheLoop) {
    struct Case { const char* name; double minSeconds, maxSeconds; };
    for (Case c : {Case{"bgm", 15, 60}, Case{"right", 0.3, 3}, Case{"wrong", 0.3, 3}, Case{"coin", 0.1, 2}, Case{"reward", 0.5, 4}}) {
        auto bytes = tq_test::ReadFile(std::string(TQ_SOUNDS_DIR) + "/" + c.name + ".mp3");
        auto r = DecodeMp3(bytes, c.name);
        ASSERT_TRUE(r) << c.name << ": " << r.error;
        Stats s = Measure(*r.clip);
        EXPECT_GE(s.seconds, c.minSeconds) << c.name;
        EXPECT_LE(s.seconds, c.maxSeconds) << c.name;
        EXPECT_LT(s.peak, 0.99f) << c.name;
        EXPECT_GT(s.rms, 0.03f) << c.name;
    }
}

TEST(SongContent, BackgroundMusicLoopsWithoutASeam) {
    auto r = DecodeMp3(tq_test::ReadFile(std::string(TQ_SOUNDS_DIR) + "/bgm.mp3"), "bgm");
    ASSERT_TRUE(r) << r.error;
    const auto& d = r.clip->data();
    const size_t n = d.size();
    double mean = 0;
    // Stepping back two samples compares a channel with itself in interleaved stereo. With n = 6,
    // i runs from 2 to 5 and gives four differences, hence the division by n - 2.
    for (size_t i = 2; i < n; ++i) mean += std::abs(d[i] - d[i - 2]);
    mean /= static_cast<double>(n - 2);
    // From the last frame back to the first is a step like any other.
    for (size_t ch = 0; ch < 2; ++ch) EXPECT_LT(std::abs(d[ch] - d[n - 2 + ch]), 3 * mean) << "channel " << ch;
    // A track faded at both ends would pass the seam check with a step near zero, yet dip audibly
    // at each pass.
    EXPECT_GT(std::abs(d[0]) + std::abs(d[1]), 1e-4f) << "a loop starts mid-sound, not faded in";
}

TEST(SongNotes, PitchesAndBadTokens) {
    // The numbers follow 12 × (octave + 1) + semitone: F#5 is 72 + 6 = 78 and Bb3 is 48 + 10 = 58.
    EXPECT_EQ(songs::ParsePitch("C4"), 60);
    EXPECT_EQ(songs::ParsePitch("A4"), 69);
    EXPECT_EQ(songs::ParsePitch("F#5"), 78);
    EXPECT_EQ(songs::ParsePitch("Bb3"), 58);
    // The bar line yields no note, but the rest does, with pitch -1. Starts add up as 0, 1, 1.5
    // and 2, so G4 begins on beat 2.
    auto m = songs::ParseMelody("C4:1 | R:0.5 E4:1/2 G4:2");
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[1].midi, -1);
    EXPECT_DOUBLE_EQ(m[2].beats, 0.5);
    EXPECT_DOUBLE_EQ(m[3].beat, 2.0);
    auto c = songs::ParseChords("Am:2 G7:2 R:1");
    ASSERT_EQ(c.size(), 3u);
    // Roots count semitones from C, so A is 9.
    EXPECT_EQ(c[0].root, 9);
    EXPECT_EQ(c[0].intervals, (std::vector<int>{0, 3, 7}));
    EXPECT_EQ(c[1].intervals.size(), 4u);
    EXPECT_EQ(c[2].root, -1);
    // C9 is well formed and would be 120 by the sum above, so it is refused for its range, not its
    // spelling.
    for (const char* bad : {"H4:1", "C4", "C:1", "C4:0", "C4:x", "C9:1", "C4:1/0"})
        EXPECT_THROW(songs::ParseMelody(bad), std::runtime_error) << bad;
    for (const char* bad : {"Cx:1", "Q:1", "C"}) EXPECT_THROW(songs::ParseChords(bad), std::runtime_error) << bad;
}

}  // namespace
}  // namespace engine
