/*
 * Turns note text into timed events and arranges them into a stereo mix. The parsers lay tokens
 * end to end on a beat line starting at 0, and LoadSong adds range checks and the rule that tune
 * and chords last equally long. Arrange converts beats to seconds, renders the lead and then the
 * accompaniment for each pass, and finishes with reverb, cutting or fading, and levelling. One
 * seeded random generator serves both parts in call order, so adding or removing a note also
 * changes the loudness variation of later ones.
 */
#include "tools/songs/Song.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>

namespace songs {
namespace {

std::vector<std::string> Tokens(const std::string& text) {
    std::string spaced = text;
    std::replace(spaced.begin(), spaced.end(), '|', ' ');  // bar lines are for reading only
    std::vector<std::string> out;
    std::istringstream in(spaced);
    std::string t;
    while (in >> t) out.push_back(t);
    return out;
}

// Accepts a number or a fraction: "3/2" gives 1.5. Writing the test as !(v > 0) also refuses the
// NaN of "0/0", and "1/0" fails the upper limit. The catch replaces every failure, including the
// empty one thrown here, with a message that quotes the whole token.
double ParseBeats(const std::string& s, const std::string& token) {
    try {
        size_t slash = s.find('/');
        double v = slash == std::string::npos ? std::stod(s) : std::stod(s.substr(0, slash)) / std::stod(s.substr(slash + 1));
        if (!(v > 0) || v > 64) throw std::runtime_error("");
        return v;
    } catch (...) {
        throw std::runtime_error("bad length in \"" + token + "\"");
    }
}

// Reports through used how many characters the root took, so that the caller can read the rest as
// the chord type: "F#m7" gives 6 with used = 2, leaving "m7".
int PitchClass(const std::string& name, size_t& used) {
    static const std::map<char, int> base = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
    if (name.empty() || !base.count(name[0])) throw std::runtime_error("bad note name \"" + name + "\"");
    int pc = base.at(name[0]);
    used = 1;
    if (name.size() > 1 && (name[1] == '#' || name[1] == 'b')) {
        pc += name[1] == '#' ? 1 : -1;
        used = 2;
    }
    // Wraps the accidentals at the octave's edges: Cb is -1 and becomes 11, B# is 12 and becomes
    // 0.
    return ((pc % 12) + 12) % 12;
}

}  // namespace

// C4 is 60 and Bb3 is 12 * 4 + 10 = 58. The accidental is not wrapped, so the octave belongs to
// the letter: Cb4 is 59, just below C4.
int ParsePitch(const std::string& name) {
    static const std::map<char, int> base = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
    if (name.size() < 2 || !base.count(name[0])) throw std::runtime_error("bad pitch \"" + name + "\"");
    int semis = base.at(name[0]);
    size_t at = 1;
    if (name[1] == '#' || name[1] == 'b') {
        semis += name[1] == '#' ? 1 : -1;
        at = 2;
    }
    if (at >= name.size()) throw std::runtime_error("pitch without octave \"" + name + "\"");
    int octave = 0;
    try {
        size_t used = 0;
        octave = std::stoi(name.substr(at), &used);
        // Comparing used with the remaining length refuses trailing text such as "4x", which stoi
        // alone would accept.
        if (used != name.size() - at || octave < 0 || octave > 8) throw std::runtime_error("");
    } catch (...) {
        throw std::runtime_error("bad octave in \"" + name + "\"");
    }
    return 12 * (octave + 1) + semis;
}

// Rests stay in the list with midi -1, so they move the beat on and a final rest counts towards
// the length. "C4:1 R:1/2 E4:1" gives events at beats 0, 1 and 1.5.
std::vector<Event> ParseMelody(const std::string& text) {
    std::vector<Event> out;
    double beat = 0;
    for (const auto& t : Tokens(text)) {
        size_t colon = t.find(':');
        if (colon == std::string::npos) throw std::runtime_error("note without length \"" + t + "\"");
        Event e;
        e.beat = beat;
        e.beats = ParseBeats(t.substr(colon + 1), t);
        std::string p = t.substr(0, colon);
        e.midi = p == "R" ? -1 : ParsePitch(p);
        beat += e.beats;
        out.push_back(e);
    }
    if (out.empty()) throw std::runtime_error("empty melody");
    return out;
}

// Empty text gives an empty list, which means no accompaniment; only the melody is required.
// "G7:4" splits into root 7 and type "7", giving the intervals 0, 4, 7, 10.
std::vector<Chord> ParseChords(const std::string& text) {
    static const std::map<std::string, std::vector<int>> qualities = {
        {"", {0, 4, 7}},      {"m", {0, 3, 7}},        {"7", {0, 4, 7, 10}}, {"m7", {0, 3, 7, 10}},
        {"maj7", {0, 4, 7, 11}}, {"dim", {0, 3, 6}}, {"sus4", {0, 5, 7}},  {"6", {0, 4, 7, 9}}};
    std::vector<Chord> out;
    double beat = 0;
    for (const auto& t : Tokens(text)) {
        size_t colon = t.find(':');
        if (colon == std::string::npos) throw std::runtime_error("chord without length \"" + t + "\"");
        Chord c;
        c.beat = beat;
        c.beats = ParseBeats(t.substr(colon + 1), t);
        std::string name = t.substr(0, colon);
        if (name != "R") {
            size_t used = 0;
            c.root = PitchClass(name, used);
            auto q = qualities.find(name.substr(used));
            if (q == qualities.end()) throw std::runtime_error("unknown chord \"" + t + "\"");
            c.intervals = q->second;
        }
        beat += c.beats;
        out.push_back(c);
    }
    return out;
}

// Events lie end to end, so the last one's end is the length of the list. The longer list counts,
// which matters for songs built in code without LoadSong's check.
double Song::Beats() const {
    double m = melody.empty() ? 0 : melody.back().beat + melody.back().beats;
    double c = chords.empty() ? 0 : chords.back().beat + chords.back().beats;
    return std::max(m, c);
}

Song LoadSong(const std::string& path) {
    std::ifstream f(path);
    if (!f) throw std::runtime_error("cannot read " + path);
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(f);
    } catch (const std::exception& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
    Song s;
    try {
        s.tempo = j.at("tempo").get<double>();
        s.meter = j.value("meter", 4);
        s.lead = InstrumentByName(j.value("lead", std::string("piano")));
        s.style = j.value("style", std::string());
        s.shift = j.value("shift", 0);
        s.melody = ParseMelody(j.at("melody").get<std::string>());
        s.chords = ParseChords(j.value("chords", std::string()));
        if (s.tempo < 20 || s.tempo > 400) throw std::runtime_error("tempo out of range");
        if (s.meter < 1 || s.meter > 12) throw std::runtime_error("meter out of range");
    } catch (const std::exception& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
    // Chosen only after the meter is known. A style name that Accompany does not recognise is
    // played as sustained pads.
    if (s.style.empty()) s.style = s.meter == 3 ? "waltz" : s.meter == 6 ? "broken6" : "arpeggio";
    // Both parts must end together, or one would fall silent before each repeat. Missing chords
    // take the melody's length and pass. The tolerance absorbs rounding in sums of fractions such
    // as 1/3.
    const double m = s.melody.back().beat + s.melody.back().beats;
    const double c = s.chords.empty() ? m : s.chords.back().beat + s.chords.back().beats;
    if (std::abs(m - c) > 1e-6)
        throw std::runtime_error(path + ": melody lasts " + std::to_string(m) + " beats, chords " + std::to_string(c));
    return s;
}

namespace {

// C++ remainders can be negative, hence the added 12. With low = 40, class 4 stays at 40, while
// class 3 gives -37 % 12 = -1, then 11, and lands on 51.
int Place(int pitchClass, int low) {  // lowest pitch of the class at or above `low`
    int p = low + ((pitchClass - low) % 12 + 12) % 12;
    return p;
}

// The offset is in beats and is added to each note's start only; the position in the bar is taken
// from the beat within the song.
void Accompany(const Song& song, double offset, double beatSec, std::mt19937& rng, Mix& mix) {
    std::uniform_real_distribution<float> jitter(0.92f, 1.04f);
    const int meter = song.meter;
    auto note = [&](double beat, double beats, int midi, Instrument in, float vel, float pan, float gain) {
        Note n;
        n.start = (offset + beat) * beatSec;
        n.length = beats * beatSec;
        n.midi = midi;
        n.velocity = vel * jitter(rng);
        n.pan = pan;
        n.instrument = in;
        Render(n, gain, mix);
    };
    for (const auto& c : song.chords) {
        if (c.root < 0) continue;
        const int bass = Place(c.root, 40);          // E2 … D#3
        // Both forms are the chord's fifth, in different octaves, chosen so that it never rises
        // above 52: a bass of 40 gives 47, but 48 would give 55 and takes 43 instead.
        const int fifth = bass + 7 > 52 ? bass - 5 : bass + 7;
        const int low = Place(c.root, 53);           // chord root F3 … E4
        std::vector<int> tones;
        for (int i : c.intervals) tones.push_back(low + i);
        const double end = c.beat + c.beats;
        if (song.style == "arpeggio") {
            note(c.beat, c.beats, bass, Instrument::Bass, 0.9f, 0, 0.34f);
            // Broken chord in eighths: root, fifth, octave, tenth, and back.
            const int third = c.intervals.size() > 1 ? c.intervals[1] : 4;
            // Eight eighths fill a 4-beat chord: C major plays 48, 55, 60, 64, 67, 64, 60, 55. The
            // pattern restarts with each chord, and a shorter chord cuts it off.
            const int pattern[] = {0, 7, 12, 12 + third, 19, 12 + third, 12, 7};
            int k = 0;
            // The small margin keeps rounding in the summed beats from adding one more note at the
            // chord's end.
            for (double b = c.beat; b < end - 1e-6; b += 0.5, ++k)
                note(b, 0.5 * 1.6, Place(c.root, 48) + pattern[k % 8], Instrument::Keys, k % 8 == 0 ? 0.75f : 0.6f,
                     (k % 2 ? 0.35f : -0.35f), 0.16f);
        } else if (song.style == "waltz" || song.style == "oompah") {
            for (double b = c.beat; b < end - 1e-6; b += 1) {
                const double inBar = std::fmod(b, meter);
                const bool down = inBar < 1e-6;
                // Only oompah in four has this second bass beat, giving bass, chord, fifth, chord.
                // Waltz has its bass on the first beat of the bar alone, and oompah also restates
                // it where a chord begins on an even beat.
                const bool half = song.style == "oompah" && meter == 4 && std::abs(inBar - 2) < 1e-6;
                if (down || half || (b == c.beat && song.style == "oompah" && static_cast<int>(inBar) % 2 == 0)) {
                    note(b, 0.9, half ? fifth : bass, Instrument::Bass, 0.95f, 0, 0.36f);
                } else {
                    // With four tones the lowest goes up an octave and the fourth is added
                    // separately below: G7 on 55, 59, 62, 65 sounds as 67, 59, 62, 65.
                    for (size_t i = 0; i < tones.size() && i < 3; ++i)
                        note(b, 0.45, tones[i] + (i == 0 && tones.size() > 3 ? 12 : 0), Instrument::Keys, 0.6f,
                             i == 1 ? 0.0f : (i == 0 ? -0.3f : 0.3f), 0.13f);
                    if (tones.size() > 3) note(b, 0.45, tones[3], Instrument::Keys, 0.55f, 0.15f, 0.13f);
                }
            }
        } else if (song.style == "broken6") {
            for (double b = c.beat; b < end - 1e-6; b += 1) {
                // Rounded to a whole beat before the comparisons, so accumulated fractions cannot
                // miss beats 0 and 3, which carry the bass and its fifth.
                const int inBar = static_cast<int>(std::lround(std::fmod(b, meter)));
                if (inBar == 0 || inBar == 3) {
                    note(b, 2.6, inBar == 0 ? bass : fifth, Instrument::Bass, 0.9f, 0, 0.34f);
                } else {
                    int which = (inBar % 3 == 1) ? 1 : 2;
                    note(b, 1.2, tones[static_cast<size_t>(which) % tones.size()] + (which == 2 ? 0 : 0), Instrument::Keys,
                         0.55f, which == 1 ? -0.3f : 0.3f, 0.15f);
                    note(b, 1.2, tones[0] + 12, Instrument::Keys, 0.45f, 0.1f, 0.12f);
                }
            }
        } else {  // pad
            // The bass is struck again every bar's length from the chord's start, and the last
            // note is shortened to fit: 6 beats in four give notes of 4 and 2.
            for (double b = c.beat; b < end - 1e-6; b += meter)
                note(b, std::min<double>(meter, end - b), bass, Instrument::Bass, 0.85f, 0, 0.32f);
            for (size_t i = 0; i < tones.size(); ++i)
                note(c.beat, c.beats, tones[i], Instrument::Pad, 0.6f, i % 2 ? 0.4f : -0.4f, 0.12f);
        }
    }
}

}  // namespace

Mix Arrange(const Song& song, const ClipShape& shape, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> jitter(0.93f, 1.03f);
    const double beatSec = 60.0 / song.tempo;
    const double pass = song.Beats();
    // A clip repeats the song until it reaches minSeconds: a 10 s pass with a 25 s minimum gives 3
    // passes. The limit of 6 also ends the loop for a song of no length.
    int passes = 1;
    while (!shape.loop && passes * pass * beatSec < shape.minSeconds && passes < 6) ++passes;
    // A loop is rendered twice because only its second half is kept.
    const int rendered = shape.loop ? passes * 2 : passes;
    Mix mix;
    for (int p = 0; p < rendered; ++p) {
        const double offset = p * pass;
        for (size_t i = 0; i < song.melody.size(); ++i) {
            const Event& e = song.melody[i];
            if (e.midi < 0) continue;
            // The gap taken off below is 18% of the note but at most 0.05 s, so a note of 0.2 s
            // loses 0.036 s and one of 0.5 s loses 0.05 s.
            const double sec = e.beats * beatSec;
            Note n;
            n.start = (offset + e.beat) * beatSec;
            // A small gap before the next note keeps repeated pitches distinct.
            n.length = sec - std::min(0.05, 0.18 * sec);
            n.midi = e.midi + song.shift;
            const bool down = std::fmod(e.beat, song.meter) < 1e-6;
            n.velocity = (down ? 1.0f : 0.86f) * jitter(rng);
            n.pan = 0.05f;
            n.instrument = song.lead;
            Render(n, 0.5f, mix);
        }
        Accompany(song, offset, beatSec, rng, mix);
    }
    Reverb(mix, shape.reverb);
    const size_t rate = static_cast<size_t>(kRate);
    if (shape.loop) {
        // The second pass already carries the notes and reverb ringing over from the first, just
        // as a repeat would, so the end runs into the start without a break. It must therefore not
        // be faded.
        const size_t len = static_cast<size_t>(passes * pass * beatSec * kRate);
        Mix one;
        one.left.assign(mix.left.begin() + static_cast<long>(len), mix.left.begin() + static_cast<long>(std::min(2 * len, mix.frames())));
        one.right.assign(mix.right.begin() + static_cast<long>(len), mix.right.begin() + static_cast<long>(std::min(2 * len, mix.frames())));
        // Forces the exact loop length even if the rendered mix stops before the second pass is
        // full.
        one.Resize(len);
        Normalise(one, shape.peak);
        return one;
    }
    const size_t cap = static_cast<size_t>(shape.maxSeconds * kRate);
    // Music cut off at the cap needs the shape's own fade-out, since the cut can fall in the
    // middle of a note.
    if (mix.frames() > cap) {
        mix.left.resize(cap);
        mix.right.resize(cap);
        Fade(mix, 0.004, shape.fadeOut);
    } else {
        // A clip that ends by itself fades over a quarter of its length, at most 1 s: 2 s of sound
        // fades for 0.5 s.
        Fade(mix, 0.004, std::min(1.0, static_cast<double>(mix.frames()) / static_cast<double>(rate) / 4));
    }
    // Levelling comes after the cut and fade, so the peak is measured on what is kept.
    Normalise(mix, shape.peak);
    return mix;
}

}  // namespace songs
