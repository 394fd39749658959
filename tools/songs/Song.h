#pragma once
// A song's note data and its arrangement into a clip.
//
// Note file (JSON):
//   { "tempo": 100,            beats per minute
//     "meter": 4,              beats per bar (3 for a waltz, 6 for 6/8 counted in eighths)
//     "key": "C",              for people reading the file
//     "lead": "piano",         melody instrument
//     "style": "arpeggio",     accompaniment: "arpeggio", "waltz", "oompah", "pad", "broken6"
//     "shift": 0,              semitones added to the melody
//     "melody": "E4:1 D4:1 C4:2 | R:1 ...",   pitch and beats; R is a rest; bars (|) are for reading
//     "chords": "C:4 G7:2 Am:2 ..." }         root, quality (m 7 m7 maj7 dim sus4), beats; R none
#include "tools/songs/Synth.h"

#include <string>
#include <vector>

namespace songs {

struct Event {
    double beat = 0;    // start
    double beats = 0;   // length
    int midi = -1;      // -1: rest
};

struct Chord {
    double beat = 0, beats = 0;
    int root = -1;              // pitch class, -1: no chord
    std::vector<int> intervals; // semitones above the root
};

struct Song {
    std::string key, title;
    double tempo = 100;
    int meter = 4;
    Instrument lead = Instrument::Piano;
    std::string style;
    int shift = 0;
    std::vector<Event> melody;
    std::vector<Chord> chords;
    double Beats() const;
};

// Throws std::runtime_error with the token and its position on bad data.
std::vector<Event> ParseMelody(const std::string& text);
std::vector<Chord> ParseChords(const std::string& text);
int ParsePitch(const std::string& name);  // "C4" = 60, "F#5", "Bb3"
Song LoadSong(const std::string& path);

struct ClipShape {
    double minSeconds = 18;   // the melody repeats until the clip is at least this long
    double maxSeconds = 28;   // and is cut (with a fade) beyond this
    double fadeOut = 2.5;
    float peak = 0.89f;       // about -1 dBFS
    float reverb = 0.16f;
    bool loop = false;        // seamless loop: no fades, the tail wraps round to the start
};

// The arranged, mixed and normalised clip.
Mix Arrange(const Song& song, const ClipShape& shape, uint32_t seed);

}  // namespace songs
