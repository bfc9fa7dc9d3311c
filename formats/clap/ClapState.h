#pragma once

#include "ClapApi.h"
#include "PluginProcessor.h"

//==============================================================================
// The CLAP state is the very blob the processor saves for the VST3 (the "VC2!" container around
// the parameters' XML), so a project moves between the formats, and a blob saved by the VST3
// (which appends its wrapper's own trailer after the container) opens here too. Moving the bytes
// through the host's streams is all this unit adds.
namespace clapstate
{
    // A state larger than this is no state of ours: ours are a few hundred bytes.
    inline constexpr int64_t kMaxStateBytes = 1 << 20;

    bool writeAll (const clap_ostream_t& stream, const juce::MemoryBlock& blob);

    // Reads until the stream ends; false when it fails or holds more than kMaxStateBytes.
    bool readAll (const clap_istream_t& stream, juce::MemoryBlock& blob);

    // Whether the processor's state reader takes the blob, as the VST3's restore would: a blob it
    // refuses leaves every parameter as it was there, and fails the load here.
    bool isAccepted (const juce::MemoryBlock& blob, AudioPluginAudioProcessor& processor);
} // namespace clapstate
