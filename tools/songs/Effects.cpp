/*
 * Builds the table of non-song sounds that the synthesiser renders next to the catalogue. Each
 * entry holds a function that makes the samples when it is called, so building the table renders
 * nothing. The short effects list their notes by hand and share one mixing chain, while the music
 * loop is a Song written in code and sent through the same arranger as the catalogue songs. An
 * entry's loop flag also decides whether the result must begin and end in silence.
 */
#include "tools/songs/Effects.h"

#include "tools/songs/Song.h"

namespace songs {
namespace {

// The order matters: the fade follows the reverb so that it also covers the tail, and the level is
// set last, on the samples that are kept. The short fades bring both ends to the silence that is
// checked before encoding.
Mix Notes(std::initializer_list<Note> notes, float reverb, float peak) {
    Mix mix;
    for (const Note& n : notes) Render(n, 0.5f, mix);
    Reverb(mix, reverb);
    Fade(mix, 0.002, 0.08);
    Normalise(mix, peak);
    return mix;
}

// Times are in seconds, and the pitch is a double so that it can fall between keys: 59.7 is 0.3 of
// a semitone below 60.
Note N(double start, double length, double midi, Instrument in, float velocity = 1, float pan = 0) {
    Note n;
    n.start = start;
    n.length = length;
    n.midi = midi;
    n.instrument = in;
    n.velocity = velocity;
    n.pan = pan;
    return n;
}

// A light, unhurried loop for the menus: I–vi–IV–V twice, a music-box tune over broken chords.
Mix Bgm() {
    Song s;
    s.key = "bgm";
    s.tempo = 92;
    s.meter = 4;
    s.lead = Instrument::Bell;
    s.style = "arpeggio";
    // The bar line ending each row also separates tokens, because adjacent literals join without a
    // space. Tune and chords must both last 64 beats, as LoadSong's length check does not run
    // here.
    s.melody = ParseMelody(
        "E5:1 G5:1 C6:1.5 B5:0.5 | A5:2 E5:2 | F5:1 A5:1 C6:1 A5:1 | G5:3 R:1 |"
        "E5:1 G5:1 C6:1 D6:1 | E6:1.5 D6:0.5 C6:2 | A5:1 C6:1 B5:1 A5:1 | G5:2 D5:2 |"
        "C5:1 E5:1 G5:1.5 F5:0.5 | E5:2 C5:2 | D5:1 F5:1 A5:1 F5:1 | G5:3 R:1 |"
        "E5:1 G5:1 C6:1 B5:1 | A5:1.5 G5:0.5 E5:2 | F5:1 E5:1 D5:1 B4:1 | C5:4");
    s.chords = ParseChords("C:4 Am:4 F:4 G:4 C:4 Am:4 F:4 G:4 C:4 Am:4 Dm:4 G:4 C:4 Am:4 F:2 G:2 C:4");
    ClipShape shape;
    shape.loop = true;
    shape.peak = 0.7f;
    shape.reverb = 0.2f;
    return Arrange(s, shape, 20240601u);
}

}  // namespace

std::vector<Effect> Effects() {
    return {
        {"bgm", true, Bgm},
        // Right answer: a quick rising major arpeggio on bells.
        {"right", false, [] {
             return Notes({N(0.00, 0.10, 72, Instrument::Bell, 0.8f, -0.2f), N(0.07, 0.10, 76, Instrument::Bell, 0.85f, -0.1f),
                           N(0.14, 0.10, 79, Instrument::Bell, 0.9f, 0.1f), N(0.21, 0.45, 84, Instrument::Bell, 1.0f, 0.2f),
                           N(0.21, 0.45, 88, Instrument::Bell, 0.5f, 0.2f)},
                          0.18f, 0.85f);
         }},
        // Wrong answer: two soft falling tones, a little flat on the way down.
        {"wrong", false, [] {
             return Notes({N(0.00, 0.16, 64, Instrument::Organ, 0.9f), N(0.00, 0.16, 57, Instrument::Organ, 0.5f),
                           N(0.20, 0.38, 59.7, Instrument::Organ, 0.9f), N(0.20, 0.38, 53, Instrument::Organ, 0.5f)},
                          0.1f, 0.75f);
         }},
        // Coin: the classic short upward pair.
        {"coin", false, [] {
             return Notes({N(0.00, 0.07, 83, Instrument::Pluck, 0.9f), N(0.07, 0.25, 88, Instrument::Bell, 1.0f)}, 0.1f, 0.8f);
         }},
        // Reward: a sparkling run over a warm chord.
        {"reward", false, [] {
             return Notes({N(0.00, 0.9, 60, Instrument::Pad, 0.6f, -0.3f), N(0.00, 0.9, 64, Instrument::Pad, 0.6f, 0.3f),
                           N(0.00, 0.9, 67, Instrument::Pad, 0.6f), N(0.00, 0.08, 79, Instrument::Bell, 0.8f, -0.4f),
                           N(0.06, 0.08, 83, Instrument::Bell, 0.8f, -0.2f), N(0.12, 0.08, 86, Instrument::Bell, 0.85f, 0.0f),
                           N(0.18, 0.08, 91, Instrument::Bell, 0.9f, 0.2f), N(0.24, 0.6, 95, Instrument::Bell, 1.0f, 0.4f),
                           N(0.24, 0.6, 91, Instrument::Bell, 0.6f, -0.4f), N(0.24, 0.9, 72, Instrument::Piano, 0.7f)},
                          0.28f, 0.85f);
         }},
    };
}

}  // namespace songs
