/*
 * Splits mono samples into back-to-back windows of 50 ms, dropping any shorter tail, and judges
 * each one. A window is silent by its root mean square; otherwise it is tone or other sound, by
 * the share of its energy that a Goertzel filter finds at the frequency. measureTone adds up
 * window lengths for each judgement, secondsUntilTone stops at the first tone window, and
 * measureLevel averages the power of the windows above a quieter floor.
 */
#include "soundserver/ToneAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lq::test {
namespace {

constexpr double kWindowSeconds = 0.05;
constexpr double kSilence = 0.01; // -40 dBFS as root mean square
constexpr double kQuiet = 0.001;  // -60 dBFS
constexpr double kToneShare = 0.5;

// The part of a window's energy at the frequency (Goertzel), 1 for a pure tone there.
double energyOf(const float *window, int length)
{
    // A plain sum of squared samples; dividing it by length and taking the square root gives the
    // root mean square that judge and measureLevel compare.
    double energy = 0.0;
    for (int i = 0; i < length; ++i)
        energy += double(window[i]) * window[i];
    return energy;
}

// The Goertzel recurrence leaves the power at the frequency in its last two states. Divided by
// energy * length / 2, it is 1 for a pure sine there: amplitude A over N samples gives power
// (A·N/2)² and energy A²·N/2.
double toneShare(const float *window, int length, int rate, double frequency, double energy)
{
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / rate);
    double previous = 0.0;
    double beforePrevious = 0.0;
    for (int i = 0; i < length; ++i) {
        const double current = window[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double power = previous * previous + beforePrevious * beforePrevious -
                         coefficient * previous * beforePrevious;
    return power / (energy * length / 2.0);
}

enum class Window { Silent, Sound, Tone };

Window judge(const float *window, int length, int rate, double frequency)
{
    const double energy = energyOf(window, length);
    // Silence is judged first, so toneShare never divides by zero energy.
    if (std::sqrt(energy / length) < kSilence)
        return Window::Silent;
    return toneShare(window, length, rate, frequency, energy) >= kToneShare ? Window::Tone
                                                                            : Window::Sound;
}

} // namespace

ToneSpan measureTone(const std::vector<float> &samples, int rate, double frequency)
{
    ToneSpan span;
    const int length = static_cast<int>(rate * kWindowSeconds);
    // At a rate of 48000 a window holds 2400 samples, so one second of samples is 20 windows, each
    // adding 0.05 s.
    for (std::size_t start = 0; start + length <= samples.size(); start += length) {
        const Window window = judge(samples.data() + start, length, rate, frequency);
        span.soundSeconds += window == Window::Silent ? 0.0 : kWindowSeconds;
        span.toneSeconds += window == Window::Tone ? kWindowSeconds : 0.0;
    }
    return span;
}

std::optional<double> secondsUntilTone(const std::vector<float> &samples, int rate,
                                       double frequency)
{
    const int length = static_cast<int>(rate * kWindowSeconds);
    for (std::size_t start = 0; start + length <= samples.size(); start += length) {
        if (judge(samples.data() + start, length, rate, frequency) == Window::Tone)
            return double(start) / rate;
    }
    return std::nullopt;
}

SoundLevel measureLevel(const std::vector<float> &samples, int rate)
{
    SoundLevel level;
    const int length = static_cast<int>(rate * kWindowSeconds);
    double energy = 0.0;
    std::size_t counted = 0;
    for (std::size_t start = 0; start + length <= samples.size(); start += length) {
        const double windowEnergy = energyOf(samples.data() + start, length);
        // Windows under -60 dBFS are left out of both the energy and the count, so pauses do not
        // lower the level.
        if (std::sqrt(windowEnergy / length) < kQuiet)
            continue;
        energy += windowEnergy;
        counted += length;
    }
    // 10·log10 of the mean square equals 20·log10 of the root mean square, so a sine of amplitude
    // 0.5 gives about -9 dBFS; with nothing counted this is log10(0), minus infinity.
    level.decibels = 10.0 * std::log10(counted ? energy / double(counted) : 0.0);
    // The peak looks at every sample, the dropped tail too.
    for (const float sample : samples)
        level.peak = std::max(level.peak, std::abs(sample));
    return level;
}

} // namespace lq::test
