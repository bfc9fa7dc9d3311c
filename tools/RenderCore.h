#pragma once

#include "PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

//==============================================================================
// The pieces of orvane-render that can be exercised without files or a terminal: option parsing,
// processor set-up, the render loop, the decay measurement, the plot, and the whole command line
// behind a small console interface, so the tests drive exactly what the executable runs.
namespace render
{
    enum ExitCode
    {
        exitSuccess = 0,
        exitIoError = 1,
        exitUsageError = 2,
        exitInterrupted = 130
    };

    // Below this the output counts as silent when the automatic tail decides to stop.
    inline constexpr float kSilenceThresholdDb = -90.0f;
    inline constexpr double kSilenceHoldSeconds = 0.1;

    // What the decay time is the time for: a fall of 60 dB.
    inline constexpr double kDecayRangeDb = 60.0;

    struct TailLength
    {
        bool automatic = true;
        double seconds = 0.0; // used when not automatic
    };

    enum class SynthKind
    {
        none,
        impulse,
        burst,
        pluck
    };

    struct Options
    {
        juce::String inputPath, outputPath;
        SynthKind synth = SynthKind::none;
        double synthSampleRate = 48000.0;
        int synthChannels = 2;

        // Parameter options as given, in command-line order: (ID, text).
        std::vector<std::pair<juce::String, juce::String>> parameterTexts;
        juce::String presetName;
        juce::String statePath;
        int blockSize = 512;
        TailLength tail;
        juce::String plotPath;
        int bitDepth = 0; // 0: the output format's default (32-bit float WAV, 24-bit FLAC)
        bool force = false;
        bool listPresets = false;
        bool showHelp = false;
    };

    struct Status
    {
        int exitCode = exitSuccess;
        juce::String message;

        bool ok() const noexcept { return exitCode == exitSuccess; }
        static Status usage (const juce::String& text) { return { exitUsageError, text }; }
        static Status io (const juce::String& text) { return { exitIoError, text }; }
    };

    Status parseArguments (const juce::StringArray& args, Options& options);
    juce::String usageText();
    juce::String presetListText();

    //==============================================================================
    // Parameter values to set, already converted to the normalised values the host would send.
    struct ParameterSetting
    {
        juce::RangedAudioParameter* parameter = nullptr;
        float normalisedValue = 0.0f;
    };

    // Checks the preset and the parameter options against the processor's own parameters and
    // converts them with the parameters' own text conversion: preset values first, then each
    // parameter option, so an option given on the command line overrides the preset.
    Status resolveSettings (AudioPluginAudioProcessor& processor, const Options& options,
                            std::vector<ParameterSetting>& settings);

    // A state blob as saved by a host; refused when it is not one of this processor's.
    Status loadStateFile (const AudioPluginAudioProcessor& processor, const juce::File& file,
                          juce::MemoryBlock& state);

    // The saved state first, then the resolved settings.
    void applySettings (AudioPluginAudioProcessor& processor, const juce::MemoryBlock& state,
                        const std::vector<ParameterSetting>& settings);

    //==============================================================================
    // Levels per analysis bin of about one millisecond, kept for the decay measurement and the plot.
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

    struct RenderSetup
    {
        double sampleRate = 48000.0;
        int numChannels = 2;
        int blockSize = 512;
        TailLength tail;
    };

    // Fills up to maxSamples of the block with input; returns how many (0 at the end, -1 on error).
    using BlockReader = std::function<int (juce::AudioBuffer<float>& block, int maxSamples)>;
    // Takes numSamples of rendered output; returns false when they could not be stored.
    using BlockWriter = std::function<bool (const juce::AudioBuffer<float>& block, int numSamples)>;
    using ProgressCallback = std::function<void (juce::int64 inputSamplesDone, juce::int64 tailSamplesDone)>;

    // Runs the processor over the whole input, block by block as a host would (mono layout for one
    // channel, stereo for two), then over silence for the tail.
    Status renderStream (AudioPluginAudioProcessor& processor, const RenderSetup& setup, const BlockReader& read,
                         const BlockWriter& write, Analysis& analysis, const ProgressCallback& progress = {},
                         const std::atomic<bool>* cancel = nullptr);

    // Convenience for in-memory input: returns the rendered output (input length plus tail).
    juce::AudioBuffer<float> renderBuffer (AudioPluginAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                           double sampleRate, int blockSize, TailLength tail,
                                           Analysis* analysis = nullptr);

    //==============================================================================
    // Decay time from Schroeder's backward integral of the energy, with a straight line fitted from
    // -5 to -25 dB and extended to -60 dB.
    struct DecayFit
    {
        double rt60Seconds = 0.0;
        double slopeDbPerSecond = 0.0;
        juce::int64 startBin = 0;                      // where the integral starts (0 dB)
        juce::int64 fitFirstBin = 0, fitLastBin = 0;   // the -5 and -25 dB points
        double interceptDb = 0.0;                      // fitted level at startBin, relative to the integral
    };

    std::optional<DecayFit> measureDecay (const std::vector<float>& energyBins, double binSeconds,
                                          juce::int64 startBin);
    std::optional<DecayFit> measureDecay (const Analysis& analysis);

    // For a plain signal: its decay from the first sample on.
    std::optional<double> measureRt60 (const float* samples, int numSamples, double sampleRate);

    juce::Image drawPlot (const Analysis& analysis, const std::optional<DecayFit>& decay, const juce::String& title,
                          const juce::String& settingsLine);

    //==============================================================================
    // Synthesised test signals, so a demo needs no audio file.
    juce::AudioBuffer<float> synthesise (SynthKind kind, double sampleRate, int numChannels);

    //==============================================================================
    struct Console
    {
        std::function<void (const juce::String&)> out, err;
        bool errIsTerminal = false;
        const std::atomic<bool>* cancel = nullptr;
    };

    // The whole command line: parse, check, render, write, report. Returns the exit code.
    int runCommandLine (const juce::StringArray& args, const Console& console);
} // namespace render
