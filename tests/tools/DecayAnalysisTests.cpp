/*
 * Checks the decay-time measurement against signals whose RT60 is known by construction:
 * exponential envelopes, smooth or on noise, at several rates, and an energy curve with a steady
 * lead-in. It also checks inputs that must give no answer: steady noise, silence, and an infinite
 * or NaN bin. An empty optional is how the measurement reports that there is no decay to give.
 */
#include "RenderTestSupport.h"

#include "DecayAnalysis.h"

#include <limits>
#include <ostream>

namespace
{
    using namespace render_testing;

    //==============================================================================
    struct DecayCase
    {
        double rt60Seconds;
        double sampleRate;
        bool noise;
    };

    void PrintTo (const DecayCase& testCase, std::ostream* stream)
    {
        *stream << "RT60 " << testCase.rt60Seconds << " s at " << testCase.sampleRate << " Hz"
                << (testCase.noise ? ", noise" : ", smooth");
    }

    class DecayMeasurement : public ::testing::TestWithParam<DecayCase>
    {
    };

    TEST_P (DecayMeasurement, FindsTheRt60OfAnExponentialDecay)
    {
        const auto& param = GetParam();
        // Runs 1.5 times the RT60, where the envelope has fallen 90 dB; for 0.25 s at 44.1 kHz
        // that is 16537 samples.
        const auto length = (int) (1.5 * param.rt60Seconds * param.sampleRate); // down 90 dB at the end
        std::vector<float> samples ((size_t) length);
        // A fixed seed makes the noise, and so the measured value, the same on every run.
        juce::Random random (99);

        for (int i = 0; i < length; ++i)
        {
            // -60 dB after rt60Seconds.
            const auto envelope = std::pow (10.0, -3.0 * (i / param.sampleRate) / param.rt60Seconds);
            // The noise carrier spans -1 to 1 and is why the tolerance below widens; the smooth
            // case is the bare envelope.
            const auto carrier = param.noise ? random.nextFloat() * 2.0f - 1.0f : 1.0f;
            samples[(size_t) i] = (float) envelope * carrier;
        }

        const auto measured = render::measureRt60 (samples.data(), length, param.sampleRate);
        ASSERT_TRUE (measured.has_value());
        // The tolerance is 1% smooth and 4% on noise, so 2.5 s with noise may read anywhere from
        // 2.4 to 2.6 s.
        EXPECT_NEAR (*measured, param.rt60Seconds, param.rt60Seconds * (param.noise ? 0.04 : 0.01));
    }

    INSTANTIATE_TEST_SUITE_P (Slopes, DecayMeasurement,
                              ::testing::Values (DecayCase { 0.25, 44100.0, false }, DecayCase { 1.2, 48000.0, false },
                                                 DecayCase { 4.0, 96000.0, false }, DecayCase { 0.4, 44100.0, true },
                                                 DecayCase { 2.5, 48000.0, true }),
                              [] (const ::testing::TestParamInfo<DecayCase>& testCase)
    {
        // Names must be unique within the suite; 0.25 s at 44.1 kHz, smooth, becomes
        // rt60_250ms_44100_smooth.
        return "rt60_" + std::to_string ((int) (testCase.param.rt60Seconds * 1000.0)) + "ms_"
               + std::to_string ((int) testCase.param.sampleRate) + (testCase.param.noise ? "_noise" : "_smooth");
    });

    TEST (DecayMeasurementLimits, SteadyOrSilentSignalsHaveNoDecayTime)
    {
        // One second of noise at 48 kHz, with no falling slope to fit.
        const auto steady = makeNoise (1, 48000, 4);
        EXPECT_FALSE (render::measureRt60 (steady.getReadPointer (0), steady.getNumSamples(), 48000.0).has_value());

        const std::vector<float> silence (48000, 0.0f);
        EXPECT_FALSE (render::measureRt60 (silence.data(), (int) silence.size(), 48000.0).has_value());
    }

    TEST (DecayMeasurementLimits, StartsWhereTheInputEnds)
    {
        // A loud steady second, then a decay of 0.8 s: only the part after the start counts.
        constexpr double binSeconds = 0.001;
        constexpr double rt60 = 0.8;
        std::vector<float> energy (1000, 1.0f);

        for (int bin = 0; bin < 1500; ++bin)
            energy.push_back ((float) std::pow (10.0, -6.0 * bin * binSeconds / rt60));

        // The third argument, 1000, is the number of steady bins before the decay starts.
        const auto fit = render::measureDecay (energy, binSeconds, 1000);
        ASSERT_TRUE (fit.has_value());
        EXPECT_NEAR (fit->rt60Seconds, rt60, rt60 * 0.01);
    }

    TEST (DecayMeasurementLimits, NonFiniteEnergyHasNoDecayTime)
    {
        for (auto bad : { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
        {
            std::vector<float> energy;

            for (int bin = 0; bin < 1500; ++bin)
                energy.push_back ((float) std::pow (10.0, -6.0 * bin * 0.001 / 0.8));

            // One bad bin in an otherwise clean decay must be enough to withhold a result;
            // streaming bad labels which of the two values failed.
            energy[700] = bad;
            EXPECT_FALSE (render::measureDecay (energy, 0.001, 0).has_value()) << bad;
        }
    }
} // namespace
