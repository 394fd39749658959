#pragma once
// Spectrum of a block of samples, shaped like a game engine's spectrum call: `bands` values from
// the FFT of the last 2 × bands samples with a window applied, each the magnitude of one bin
// scaled by 2 / (2 × bands), so a full-scale sine on a bin reads 1 with the rectangular window
// (lower with the others, by the window's mean).
#include <span>

namespace engine {

enum class FFTWindow { Rectangular, Triangle, Hamming, Hanning, Blackman, BlackmanHarris };

// Valid band counts: powers of two from 64 to 8192.
bool IsValidSpectrumSize(size_t bands);

// `input` holds 2 × out.size() samples, oldest first. Main thread (the FFT plans are cached).
void ComputeSpectrum(std::span<const float> input, std::span<float> out, FFTWindow window);

}  // namespace engine
