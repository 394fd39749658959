/*
 * Additive wavetable synthesis and the mixing steps after it. Render looks up a fixed voice for
 * the note's instrument, then adds enveloped samples to a stereo Mix that grows as needed, so
 * notes can be rendered in any order. Reverb, Normalise and Fade then rework the whole Mix in
 * place, and Measure only reads it. Reverb changes the length and the peak, so it belongs before
 * Normalise and Fade; run after Fade, it would ring on past the faded end. The two channels must
 * stay equally long, because frames() looks at the left one alone.
 */
#include "tools/songs/Synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>

namespace songs {
namespace {

constexpr int kTable = 2048;
using Table = std::array<float, kTable + 1>;  // one guard sample for interpolation

// Sums sine harmonics into one cycle, the first amplitude being the fundamental. A zero still
// takes up a harmonic number, so {1, 0, .32f} gives harmonics 1 and 3. At least one amplitude must
// be nonzero, since the sum is divided by its own peak.
Table MakeTable(std::initializer_list<float> harmonics) {
    Table t{};
    int h = 1;
    for (float a : harmonics) {
        // Runs up to and including kTable, so the guard sample repeats the start of the cycle and
        // interpolation across the wrap has no step.
        for (int i = 0; i <= kTable; ++i)
            t[static_cast<size_t>(i)] += a * static_cast<float>(std::sin(2 * std::numbers::pi * h * i / kTable));
        ++h;
    }
    float peak = 0;
    for (float v : t) peak = std::max(peak, std::abs(v));
    for (float& v : t) v /= peak;
    return t;
}

struct Voice {
    Table bright, mellow;
    double attack, decay, sustain, release;  // envelope (seconds, level)
    double ring;        // > 0: the level also falls as exp(-t / ring) while held (struck sounds)
    double mellowing;   // seconds for the bright table to give way to the mellow one
    double vibratoRate, vibratoDepth, vibratoDelay;
    double tail;        // extra seconds rendered after release starts
};

// The tables are built once, on the first call, and the returned reference stays valid afterwards.
// An Instrument without an entry here makes at() throw.
const Voice& VoiceOf(Instrument i) {
    static const std::map<Instrument, Voice> voices = {
        {Instrument::Piano, {MakeTable({1, .55f, .32f, .22f, .12f, .08f, .05f, .03f}), MakeTable({1, .18f, .05f}),
                             .004, .25, .55, .18, 1.6, .35, 0, 0, 0, .3}},
        {Instrument::Flute, {MakeTable({1, .28f, .09f, .03f}), MakeTable({1, .2f, .05f}),
                             .045, .12, .85, .12, 0, 1, 5.2, .0045, .18, .2}},
        {Instrument::Bell, {MakeTable({1, 0, .32f, 0, .14f, 0, .05f}), MakeTable({1, 0, .08f}),
                            .002, .05, .9, .35, .75, .15, 0, 0, 0, .5}},
        {Instrument::Strings, {MakeTable({1, .5f, .3f, .2f, .13f, .08f, .05f, .03f}), MakeTable({1, .4f, .2f, .1f}),
                               .07, .2, .85, .22, 0, .8, 5.0, .0035, .25, .3}},
        {Instrument::Organ, {MakeTable({1, .6f, .45f, .2f, .15f, .1f}), MakeTable({1, .45f, .25f, .1f}),
                             .012, .08, .8, .07, 0, .5, 0, 0, 0, .12}},
        {Instrument::Bass, {MakeTable({1, .4f, .15f, .06f}), MakeTable({1, .15f, .03f}),
                            .006, .3, .6, .09, 1.4, .3, 0, 0, 0, .15}},
        {Instrument::Keys, {MakeTable({1, .3f, .12f, .05f, .02f}), MakeTable({1, .1f}),
                            .006, .3, .45, .16, 1.2, .4, 0, 0, 0, .25}},
        {Instrument::Pad, {MakeTable({1, .35f, .18f, .1f, .05f}), MakeTable({1, .25f, .08f}),
                           .25, .4, .8, .45, 0, 1.5, 0, 0, 0, .5}},
        {Instrument::Pluck, {MakeTable({1, .7f, .45f, .3f, .18f, .1f, .05f}), MakeTable({1, .08f}),
                             .002, .12, .2, .08, .45, .08, 0, 0, 0, .15}},
    };
    return voices.at(i);
}

}  // namespace

// Matches the exact lower-case spelling; "Piano" throws.
Instrument InstrumentByName(const std::string& name) {
    static const std::map<std::string, Instrument> names = {
        {"piano", Instrument::Piano}, {"flute", Instrument::Flute},     {"bell", Instrument::Bell},
        {"strings", Instrument::Strings}, {"organ", Instrument::Organ}, {"bass", Instrument::Bass},
        {"keys", Instrument::Keys},   {"pad", Instrument::Pad},         {"pluck", Instrument::Pluck}};
    auto it = names.find(name);
    if (it == names.end()) throw std::runtime_error("unknown instrument \"" + name + "\"");
    return it->second;
}

// Equal temperament around note 69 at 440 Hz: 81 gives 880 Hz, 60 about 261.6 Hz.
double MidiToHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

void Render(const Note& n, float gain, Mix& mix) {
    const Voice& v = VoiceOf(n.instrument);
    // A note shorter than its attack is held until the attack completes. A 0.1 s Pad note is held
    // 0.25 s, then rings for 0.45 + 0.5 s, 1.2 s in total.
    const double held = std::max(n.length, v.attack);
    const double total = held + v.release + v.tail;
    // A negative start moves the whole note to frame 0 instead of cutting its beginning.
    const size_t first = static_cast<size_t>(std::max(0.0, n.start) * kRate);
    const size_t count = static_cast<size_t>(total * kRate);
    if (mix.frames() < first + count) mix.Resize(first + count);
    const double hz = MidiToHz(n.midi);
    const double pan = std::clamp<double>(n.pan, -1, 1);
    // Equal-power panning: the squares of the two gains have the same sum at any position. Centre
    // gives about 0.707 on each side, -1 gives the left channel alone.
    const float gl = static_cast<float>(std::cos((pan + 1) * std::numbers::pi / 4)) * gain * n.velocity;
    const float gr = static_cast<float>(std::sin((pan + 1) * std::numbers::pi / 4)) * gain * n.velocity;
    double phase = 0;
    double releaseFrom = -1;  // level when the key went up
    // Exponential curves advance by one multiplication per sample.
    const double ringStep = v.ring > 0 ? std::exp(-1.0 / (v.ring * kRate)) : 1.0;
    // After `mellowing` seconds the bright share is down to 1/e, about 37%.
    const double blendStep = std::exp(-1.0 / (v.mellowing * kRate));
    // The factor 5 brings the release down to e^-5, under 1% of its starting level, after
    // `release` seconds; the extra tail lets the rest die away.
    const double releaseStep = std::exp(-5.0 / (v.release * kRate));
    const double vibratoStep = 2 * std::numbers::pi * v.vibratoRate / kRate;
    double ringGain = 1, blend = 1, releaseGain = 1;
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double level;
        if (t < v.attack) {
            level = t / v.attack;
        } else if (t < v.attack + v.decay) {
            // Falls in a straight line from 1 to the sustain level. Piano is halfway, at 0.775,
            // 0.125 s after its attack ends.
            level = 1.0 - (1.0 - v.sustain) * (t - v.attack) / v.decay;
        } else {
            level = v.sustain;
        }
        level *= ringGain;
        ringGain *= ringStep;
        if (t >= held) {
            // Caught once, on the first released sample and with the ring decay included, so the
            // release continues from the current level without a click even if the decay was still
            // running.
            if (releaseFrom < 0) releaseFrom = level;
            // Exponential release, tapered so that the last rendered sample is exactly zero.
            const double r = t - held;
            level = releaseFrom * releaseGain * std::max(0.0, 1.0 - r / (v.release + v.tail));
            releaseGain *= releaseStep;
        }
        double f = hz;
        if (v.vibratoDepth > 0 && t > v.vibratoDelay)
            f *= 1.0 + v.vibratoDepth * std::min(1.0, (t - v.vibratoDelay) / 0.3) * std::sin(vibratoStep * static_cast<double>(i));
        // Phase is accumulated in cycles rather than computed from t, so vibrato bends the pitch
        // without breaking the waveform. Keeping it in [0, 1) keeps a + 1 inside the table.
        phase += f / kRate;
        phase -= std::floor(phase);
        const double pos = phase * kTable;
        const size_t a = static_cast<size_t>(pos);
        const float frac = static_cast<float>(pos - static_cast<double>(a));
        const float b = v.bright[a] + (v.bright[a + 1] - v.bright[a]) * frac;
        const float m = v.mellow[a] + (v.mellow[a + 1] - v.mellow[a]) * frac;
        const float s = static_cast<float>(level) * (m + (b - m) * static_cast<float>(blend));
        blend *= blendStep;
        mix.left[first + i] += s * gl;
        mix.right[first + i] += s * gr;
    }
}

namespace {
// Feedback delay as long as its buffer, which must not be empty. The one-pole low-pass in `store`
// makes high frequencies fade faster on each pass; feedback below 1 makes the echoes die out.
struct Comb {
    std::vector<float> buf;
    size_t at = 0;
    float store = 0;
    float Process(float in, float feedback, float damp) {
        float out = buf[at];
        store = out * (1 - damp) + store * damp;
        buf[at] = in + store * feedback;
        if (++at == buf.size()) at = 0;
        return out;
    }
};
// Smears the comb echoes into a denser sound. Also needs a non-empty buffer.
struct AllPass {
    std::vector<float> buf;
    size_t at = 0;
    float Process(float in) {
        float b = buf[at];
        float out = -in + b;
        buf[at] = in + b * 0.5f;
        if (++at == buf.size()) at = 0;
        return out;
    }
};
}  // namespace

void Reverb(Mix& mix, float wet) {
    const size_t tail = static_cast<size_t>(1.2 * kRate);
    // The added silence is fed through the filters like the rest, giving the echoes 1.2 s to ring
    // out.
    mix.Resize(mix.frames() + tail);
    const int combs[] = {1116, 1188, 1277, 1356, 1422, 1491};
    const int passes[] = {556, 441, 341};
    for (int ch = 0; ch < 2; ++ch) {
        auto& x = ch == 0 ? mix.left : mix.right;
        // Slightly longer delays on the right make the two reverbs differ, which widens the stereo
        // image.
        const int spread = ch == 0 ? 0 : 23;
        std::vector<Comb> cs;
        for (int d : combs) cs.push_back(Comb{std::vector<float>(static_cast<size_t>(d + spread)), 0, 0});
        std::vector<AllPass> as;
        for (int d : passes) as.push_back(AllPass{std::vector<float>(static_cast<size_t>(d + spread)), 0});
        for (auto& s : x) {
            float in = s * 0.12f;
            float acc = 0;
            for (auto& c : cs) acc += c.Process(in, 0.8f, 0.35f);
            for (auto& a : as) acc = a.Process(acc);
            // With wet at 0.16 the dry signal stays at 0.92 and the reverb is added at 0.16.
            s = s * (1 - wet * 0.5f) + acc * wet;
        }
    }
    // Drop the silent end of the tail.
    size_t end = mix.frames();
    while (end > 0 && std::abs(mix.left[end - 1]) < 1e-5f && std::abs(mix.right[end - 1]) < 1e-5f) --end;
    mix.left.resize(end);
    mix.right.resize(end);
}

float Normalise(Mix& mix, float peak) {
    float top = 0;
    for (size_t i = 0; i < mix.frames(); ++i) top = std::max({top, std::abs(mix.left[i]), std::abs(mix.right[i])});
    // A silent or empty mix is left alone, avoiding a division by zero.
    if (top <= 0) return 1;
    // Quiet mixes are raised as well as loud ones lowered: a top of 1.78 with peak 0.89 gives 0.5.
    // Both channels share the gain, so the stereo balance holds.
    float g = peak / top;
    for (size_t i = 0; i < mix.frames(); ++i) {
        mix.left[i] *= g;
        mix.right[i] *= g;
    }
    return g;
}

// Each fade is cut to the mix length. Where they overlap both gains apply, and a zero duration
// skips its loop and so its division.
void Fade(Mix& mix, double in, double out) {
    const size_t n = mix.frames();
    const size_t fin = std::min(n, static_cast<size_t>(in * kRate));
    const size_t fout = std::min(n, static_cast<size_t>(out * kRate));
    for (size_t i = 0; i < fin; ++i) {
        float g = static_cast<float>(i) / static_cast<float>(fin);
        mix.left[i] *= g;
        mix.right[i] *= g;
    }
    for (size_t i = 0; i < fout; ++i) {
        // Cosine-shaped fade to exactly zero on the last frame.
        float g = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / static_cast<double>(fout)));
        // i counts back from the end, so the gain is 0 on the last frame and rises towards the
        // start of the fade.
        mix.left[n - 1 - i] *= g;
        mix.right[n - 1 - i] *= g;
    }
}

Levels Measure(const Mix& mix) {
    Levels l;
    double sum = 0;
    for (size_t i = 0; i < mix.frames(); ++i) {
        l.peak = std::max({l.peak, std::abs(mix.left[i]), std::abs(mix.right[i])});
        sum += mix.left[i] * mix.left[i] + mix.right[i] * mix.right[i];
    }
    // The mean covers both channels, hence 2 * frames: a steady 0.5 on the left with a silent
    // right gives about 0.354. An empty mix reports 0.
    l.rms = mix.frames() ? static_cast<float>(std::sqrt(sum / (2.0 * static_cast<double>(mix.frames())))) : 0;
    l.seconds = static_cast<double>(mix.frames()) / kRate;
    return l;
}

}  // namespace songs
