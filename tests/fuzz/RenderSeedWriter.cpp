#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>

// Writes the input fuzzer's starting points into a folder: a few short files of every format and
// sample format that orvane-render reads, mono and stereo, made by the framework's own writers so
// they are valid to the byte. The build runs it; the files are not kept in the repository.
namespace
{
    constexpr int kNumSamples = 200;
    constexpr float kLevel = 0.5f;

    struct Seed
    {
        const char* extension;
        int bitDepth;
        int numChannels;
        double sampleRate;
    };

    constexpr Seed kSeeds[] = {
        { "wav", 8, 1, 8000.0 },    { "wav", 16, 2, 44100.0 },  { "wav", 24, 1, 48000.0 },  { "wav", 32, 2, 96000.0 },
        { "aiff", 8, 2, 22050.0 },  { "aiff", 16, 1, 44100.0 }, { "aiff", 24, 2, 48000.0 }, { "aiff", 24, 1, 192000.0 },
        { "flac", 16, 1, 44100.0 }, { "flac", 16, 2, 48000.0 }, { "flac", 24, 2, 96000.0 }, { "flac", 24, 1, 8000.0 },
    };

    // A decaying tone with a little noise, so the encoders have something to do.
    juce::AudioBuffer<float> makeSignal (int numChannels)
    {
        juce::Random random (7);
        juce::AudioBuffer<float> buffer (numChannels, kNumSamples);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < kNumSamples; ++i)
                buffer.setSample (
                    channel, i,
                    kLevel * (1.0f - (float) i / kNumSamples)
                        * (std::sin ((float) i * 0.3f * (float) (channel + 1)) + 0.1f * random.nextFloat()));

        return buffer;
    }

    std::unique_ptr<juce::AudioFormat> formatFor (const juce::String& extension)
    {
        if (extension == "wav")
            return std::make_unique<juce::WavAudioFormat>();

        if (extension == "aiff")
            return std::make_unique<juce::AiffAudioFormat>();

        return std::make_unique<juce::FlacAudioFormat>();
    }

    bool writeSeed (const juce::File& folder, const Seed& seed)
    {
        const auto file = folder.getChildFile (juce::String ("valid_") + juce::String (seed.bitDepth) + "bit_"
                                               + (seed.numChannels == 1 ? "mono" : "stereo") + "_"
                                               + juce::String ((int) seed.sampleRate) + "." + seed.extension);
        file.deleteFile();
        const auto format = formatFor (seed.extension);
        auto* stream = new juce::FileOutputStream (file);
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (stream, seed.sampleRate, (unsigned int) seed.numChannels, seed.bitDepth, {}, 0));
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE

        if (writer == nullptr)
        {
            delete stream;
            file.deleteFile();
            return false;
        }

        return writer->writeFromAudioSampleBuffer (makeSignal (seed.numChannels), 0, kNumSamples);
    }
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    if (! folder.createDirectory())
        return 1;

    for (const auto& seed : kSeeds)
        if (! writeSeed (folder, seed))
        {
            std::fprintf (stderr, "cannot write the %d-bit %s seed\n", seed.bitDepth, seed.extension);
            return 1;
        }

    return 0;
}
