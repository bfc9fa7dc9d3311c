/*
 * Moves the processor's saved-state blob through the host's CLAP streams. writeAll pushes it out
 * in as many write calls as the stream needs, and readAll pulls it back in fixed chunks up to the
 * size cap. isAccepted checks a blob with the same reader the processor's restore uses, before a
 * load commits.
 */
#include "ClapState.h"

#include "SavedStateReader.h"

namespace clapstate
{
    bool writeAll (const clap_ostream_t& stream, const juce::MemoryBlock& blob)
    {
        if (stream.write == nullptr || blob.isEmpty())
            return false;

        const auto* bytes = static_cast<const char*> (blob.getData());
        uint64_t written = 0;

        // A stream may take fewer bytes than offered; it is written to until it has them all.
        while (written < blob.getSize())
        {
            const auto count = stream.write (&stream, bytes + written, blob.getSize() - written);

            // Zero counts as failure along with a negative error, so a stream that stops taking
            // bytes cannot keep the loop running.
            if (count <= 0)
                return false;

            written += (uint64_t) count;
        }

        return true;
    }

    bool readAll (const clap_istream_t& stream, juce::MemoryBlock& blob)
    {
        if (stream.read == nullptr)
            return false;

        constexpr uint64_t kChunkBytes = 4096;
        char chunk[kChunkBytes];
        blob.reset();

        for (;;)
        {
            const auto count = stream.read (&stream, chunk, kChunkBytes);

            if (count < 0)
                return false;

            if (count == 0)
                return true;

            if ((int64_t) blob.getSize() + count > kMaxStateBytes)
                return false;

            blob.append (chunk, (size_t) count);
        }
    }

    bool isAccepted (const juce::MemoryBlock& blob, AudioPluginAudioProcessor& processor)
    {
        return readSavedState (blob.getData(), (int) blob.getSize(), processor.parameters).isValid();
    }
} // namespace clapstate
