#pragma once
// A small music synthesiser for the game's songs and sound effects: note data in, stereo
// float PCM out. Instruments are single-cycle wavetables (a bright and a mellow one, blended as
// a note ages) with an envelope; a light reverb sits on the mix.
#include <cstdint>
#include <string>
#include <vector>

namespace songs {

constexpr int kRate = 44100;

enum class Instrument { Piano, Flute, Bell, Strings, Organ, Bass, Keys, Pad, Pluck };
Instrument InstrumentByName(const std::string& name);  // throws on an unknown name

struct Note {
    double start = 0;     // seconds
    double length = 0;    // seconds the key is held
    double midi = 60;     // pitch (fractional allowed)
    float velocity = 1;
    float pan = 0;        // -1 left … 1 right
    Instrument instrument = Instrument::Piano;
};

struct Mix {
    std::vector<float> left, right;
    void Resize(size_t frames) { left.resize(frames, 0.0f); right.resize(frames, 0.0f); }
    size_t frames() const { return left.size(); }
};

// Adds the note into the mix (grows it when the note rings past the end).
void Render(const Note& note, float gain, Mix& mix);
// Room reverb mixed in at `wet`.
void Reverb(Mix& mix, float wet);
// Scales so the highest |sample| is `peak`; returns the gain applied.
float Normalise(Mix& mix, float peak);
// Linear fades (seconds) at both ends; the fade-out ends at the last frame.
void Fade(Mix& mix, double in, double out);

struct Levels {
    float peak = 0;
    float rms = 0;
    double seconds = 0;
};
Levels Measure(const Mix& mix);

double MidiToHz(double midi);

}  // namespace songs
