#include "AudioWriter.h"

namespace render
{
    std::unique_ptr<juce::AudioFormatWriter> createAudioWriter (juce::AudioFormat& format,
                                                                std::unique_ptr<juce::OutputStream>& stream,
                                                                double sampleRate, int numChannels, int bitDepth)
    {
        // The raw-stream call is deprecated in newer framework versions but is the one that all of
        // them have.
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitDepth, {}, 0));
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE

        if (writer != nullptr)
            stream.release(); // now owned by the writer

        return writer;
    }
} // namespace render
