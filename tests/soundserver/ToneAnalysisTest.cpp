/*
 * Checks the window judgements on synthetic sines one second long at kAnalysisRate. Only the
 * tested pitch counts as tone, twice and half of it count as sound only, and a very quiet tone
 * counts as silence. The first tone window is found where the tone begins after silence, or none
 * when the tone is absent.
 */
#include "soundserver/ToneAnalysis.h"

#include "soundserver/SoundPipelines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

using namespace lq::test;

namespace {

constexpr double kPitch = 440.0;

TEST(ToneAnalysisTest, CountsOnlyTheTonesOwnPitchAsTone)
{
    struct Case
    {
        double frequency;
        float amplitude;
        double soundSeconds;
        double toneSeconds;
    };
    // Amplitude 0.005 has a root mean square of about 0.0035, under the silence floor of 0.01, so
    // that case is neither sound nor tone.
    const Case cases[] = {
        {kPitch, 0.5f, 1.0, 1.0},
        {kPitch * 2, 0.5f, 1.0, 0.0},
        {kPitch / 2, 0.5f, 1.0, 0.0},
        {kPitch, 0.005f, 0.0, 0.0},
    };
    for (const Case &tested : cases) {
        SCOPED_TRACE(tested.frequency);
        // One second of samples is a whole number of 50 ms windows, so every sample is judged.
        std::vector<float> samples(kAnalysisRate);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] = tested.amplitude * std::sin(2.0 * std::numbers::pi * tested.frequency *
                                                     double(i) / kAnalysisRate);
        }
        const ToneSpan span = measureTone(samples, kAnalysisRate, kPitch);
        EXPECT_NEAR(span.soundSeconds, tested.soundSeconds, 1e-9);
        EXPECT_NEAR(span.toneSeconds, tested.toneSeconds, 1e-9);
    }
}

// A tone after silence is first heard at the window where it begins.
TEST(ToneAnalysisTest, FindsWhereTheToneBegins)
{
    struct Case
    {
        double silentSeconds; // before the tone; the rest of the second is tone
        double frequency;
        std::optional<double> heardAt;
    };
    // 0.3 s lies on a window boundary (six windows of 50 ms), so the tone is heard exactly there;
    // a full second of silence has no tone window.
    const Case cases[] = {
        {0.0, kPitch, 0.0},
        {0.3, kPitch, 0.3},
        {0.3, kPitch * 2, std::nullopt},
        {1.0, kPitch, std::nullopt},
    };
    for (const Case &tested : cases) {
        SCOPED_TRACE(tested.silentSeconds);
        std::vector<float> samples(kAnalysisRate);
        // Samples before the start index stay zero, and the sine keeps the phase it would have had
        // from sample 0.
        for (std::size_t i = std::size_t(tested.silentSeconds * kAnalysisRate); i < samples.size();
             ++i) {
            samples[i] = 0.5f * std::sin(2.0 * std::numbers::pi * tested.frequency * double(i) /
                                         kAnalysisRate);
        }
        const std::optional<double> heardAt = secondsUntilTone(samples, kAnalysisRate, kPitch);
        ASSERT_EQ(heardAt.has_value(), tested.heardAt.has_value());
        if (heardAt) {
            EXPECT_NEAR(*heardAt, *tested.heardAt, 1e-9);
        }
    }
}

} // namespace
