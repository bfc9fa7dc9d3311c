#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

//==============================================================================
// The levels of a render in bins of about a millisecond, and the decay time measured from them:
// Schroeder's backward integral of the energy, a straight line fitted from -5 to -25 dB and
// extended to -60 dB. Works on plain sample blocks and energy lists, so it needs no file.
namespace render
{
    // What the decay time is the time for: a fall of 60 dB.
    inline constexpr double kDecayRangeDb = 60.0;

    // Bins of about a millisecond resolve a decay of 0.05 s well and keep an hour of audio small.
    inline constexpr double kAnalysisBinSeconds = 0.001;

    // The bin size in samples at a sample rate.
    int analysisBinSize (double sampleRate);

    // Levels per analysis bin, kept for the decay measurement and the plot.
    struct Analysis
    {
        double sampleRate = 0.0;
        int binSize = 1;
        std::vector<float> inputPeak, inputEnergy, outputPeak, outputEnergy; // energy: mean square
        juce::int64 inputSamples = 0;
        juce::int64 totalSamples = 0;
        juce::int64 inputEndSample = 0; // one past the last input sample above the silence threshold
        float outputPeakValue = 0.0f;
    };

    // Peak and mean square per bin, over all channels, across block boundaries.
    class BinAccumulator final
    {
    public:
        BinAccumulator (int samplesPerBin, std::vector<float>& peaksToFill, std::vector<float>& energiesToFill);

        void add (const juce::AudioBuffer<float>& block, int numSamples);

        // Closes a partly filled last bin.
        void flush();

    private:
        const int binSize;
        std::vector<float>& peaks;
        std::vector<float>& energies;
        int count = 0;
        float peak = 0.0f;
        double energy = 0.0;

        JUCE_DECLARE_NON_COPYABLE (BinAccumulator)
    };

    struct DecayFit
    {
        double rt60Seconds = 0.0;
        double slopeDbPerSecond = 0.0;
        juce::int64 startBin = 0;                    // where the integral starts (0 dB)
        juce::int64 fitFirstBin = 0, fitLastBin = 0; // the -5 and -25 dB points
        double interceptDb = 0.0;                    // fitted level at startBin, relative to the integral
    };

    // The decay from startBin on; nothing when the energy there does not fall steadily by 25 dB
    // and more (silence, a steady or frozen signal, one that is simply cut off) or is not finite.
    std::optional<DecayFit> measureDecay (const std::vector<float>& energyBins, double binSeconds,
                                          juce::int64 startBin);

    // A render's decay: from the first bin that holds nothing of the input's last audible sample.
    std::optional<DecayFit> measureDecay (const Analysis& analysis);

    // For a plain signal: its decay from the first sample on.
    std::optional<double> measureRt60 (const float* samples, int numSamples, double sampleRate);
} // namespace render
