#include "RenderInput.h"
#include "RenderLoop.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Feeds arbitrary bytes to orvane-render's input path, as a damaged or hostile audio file would
// reach it: decoded by the tool's own reader, checked as the tool checks a file, then rendered
// briefly through the processor. Nothing may crash, hang or read out of bounds, and whatever is
// rendered must stay finite and within what the file claims.
namespace
{
    // Enough input for several blocks and the reverb's first echoes, short enough for thousands
    // of inputs a second; a compressed file can claim far more than its bytes hold.
    constexpr int kBlockSize = 256;
    constexpr juce::int64 kMaxInputSamples = 4096;
    constexpr double kTailSeconds = 0.01;

    [[noreturn]] void fail (const char* what)
    {
        std::fprintf (stderr, "render input fuzzer: %s\n", what);
        std::abort();
    }

    // The processor's parameter state starts a timer, which needs the message machinery; the tool
    // has it running before it opens a file. Set up once, for the whole run.
    struct FrameworkRuntime
    {
        FrameworkRuntime() { AudioPluginAudioProcessor firstProcessor; }

        juce::ScopedJuceInitialiser_GUI initialiser;
    };

    render::BlockReader limited (render::BlockReader read, juce::int64 maxSamples)
    {
        return [read = std::move (read), maxSamples, done = (juce::int64) 0] (juce::AudioBuffer<float>& block,
                                                                              int maxCount) mutable
        {
            const auto count = read (block, (int) juce::jmin ((juce::int64) maxCount, maxSamples - done));
            done += juce::jmax (0, count);
            return count;
        };
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const FrameworkRuntime runtime;

    std::unique_ptr<juce::AudioFormatReader> reader;
    auto stream = std::make_unique<juce::MemoryInputStream> (data, size, false);

    if (! render::openInputStream (std::move (stream), "the input", reader).ok())
        return 0;

    const auto claimed = reader->lengthInSamples;
    AudioPluginAudioProcessor processor;
    const render::RenderSetup setup {
        reader->sampleRate, (int) reader->numChannels, kBlockSize, { false, kTailSeconds }, "the input"
    };
    render::Analysis analysis;
    const auto status =
        render::renderStream (processor, setup, limited (render::readFromFile (*reader), kMaxInputSamples),
                              [] (const juce::AudioBuffer<float>&, int) { return true; }, analysis);

    // Damage may be refused (a non-finite float sample, a decoder error), never anything else.
    if (! status.ok() && status.exitCode != render::exitIoError)
        fail ("the render ended neither done nor refused");

    if (analysis.inputSamples > juce::jmin (claimed, kMaxInputSamples))
        fail ("more input rendered than the file claims");

    return 0;
}
