/*
 * Measures how strong each frequency in a block of samples is, using FFTW's real-to-complex
 * transform. ComputeSpectrum checks the sizes, multiplies the samples by a window table, runs the
 * transform and writes scaled magnitudes. Plans and window tables are built on first use and then
 * kept, shared by callers under one mutex.
 */
#include "engine/audio/FrequencyAnalysis.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

namespace engine {
namespace {

// The FFTW plan is tied to the two arrays it was created with, so samples are copied into `in` and
// results read from `out`. Copying a Plan would free both twice.
struct Plan {
    int size = 0;
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    fftwf_plan plan = nullptr;
    Plan(int n) : size(n) {
        in = fftwf_alloc_real(static_cast<size_t>(n));
        out = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
        plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
    }
    ~Plan() {
        fftwf_destroy_plan(plan);
        fftwf_free(in);
        fftwf_free(out);
    }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;
};

float Window(FFTWindow w, int i, int n) {
    // x runs from 0 at the first sample to 1 at the last, so n must be at least 2.
    const double x = static_cast<double>(i) / (n - 1);
    const double pi2 = 2 * std::numbers::pi;
    switch (w) {
        case FFTWindow::Triangle: return static_cast<float>(1.0 - std::abs(2.0 * x - 1.0));
        case FFTWindow::Hamming: return static_cast<float>(0.54 - 0.46 * std::cos(pi2 * x));
        case FFTWindow::Hanning: return static_cast<float>(0.5 - 0.5 * std::cos(pi2 * x));
        case FFTWindow::Blackman:
            return static_cast<float>(0.42 - 0.5 * std::cos(pi2 * x) + 0.08 * std::cos(2 * pi2 * x));
        case FFTWindow::BlackmanHarris:
            return static_cast<float>(0.35875 - 0.48829 * std::cos(pi2 * x) + 0.14128 * std::cos(2 * pi2 * x) -
                                      0.01168 * std::cos(3 * pi2 * x));
        default: return 1.0f;
    }
}

}  // namespace

// A power of two shares no bit with the number below it: 64 & 63 is 0, but 96 & 95 is 64.
bool IsValidSpectrumSize(size_t bands) { return bands >= 64 && bands <= 8192 && (bands & (bands - 1)) == 0; }

void ComputeSpectrum(std::span<const float> input, std::span<float> out, FFTWindow window) {
    // Cleared first, so a rejected size leaves zeros rather than old values.
    std::fill(out.begin(), out.end(), 0.0f);
    const size_t bands = out.size();
    if (!IsValidSpectrumSize(bands) || input.size() != bands * 2) return;
    const int n = static_cast<int>(bands * 2);

    // FFTW's planner is not thread-safe; one lock covers the plan cache and its buffers.
    static std::mutex mutex;
    static std::map<std::pair<int, int>, std::vector<float>> windows;
    static std::map<int, std::unique_ptr<Plan>> plans;
    std::lock_guard lock(mutex);
    auto& plan = plans[n];
    if (!plan) plan = std::make_unique<Plan>(n);
    auto& win = windows[{n, static_cast<int>(window)}];
    if (win.empty()) {
        win.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) win[static_cast<size_t>(i)] = Window(window, i, n);
    }
    for (int i = 0; i < n; ++i) plan->in[i] = input[static_cast<size_t>(i)] * win[static_cast<size_t>(i)];
    fftwf_execute(plan->plan);
    const float scale = 2.0f / static_cast<float>(n);
    // The transform yields bands + 1 bins; the last, at half the sample rate, is left out.
    for (size_t k = 0; k < bands; ++k)
        out[k] = std::hypot(plan->out[k][0], plan->out[k][1]) * scale;
}

}  // namespace engine
