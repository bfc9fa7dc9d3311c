/*
 * Writes the render's audio and plot files so that each reaches its target name only once
 * complete. AudioFileOutput opens an unfinished stream on a hidden temporary file beside the
 * target and gives an audio writer a forwarding stream over it. commit() then destroys the writer
 * so it finishes the file, checks the real stream's status and settles the temporary into place;
 * the destructor discards it if commit() never succeeded. chooseOutputFormat picks WAV or FLAC and
 * the bit depth, and checkWritableTarget vets the target first. writePngFile takes the same
 * temporary-then-settle path for a plot image.
 */
#include "RenderOutput.h"

#include "AudioWriter.h"

namespace render
{
    namespace
    {
        // Lets an audio writer own a stream while the file itself stays ours, so that its status can
        // still be checked after the writer has finished the file (headers, FLAC metadata).
        class ForwardingStream final : public juce::OutputStream
        {
        public:
            // Only a reference is held, so when the writer deletes this wrapper the real file
            // stream stays open; fileStream must outlive the writer.
            explicit ForwardingStream (juce::OutputStream& destination) : target (destination) {}

            void flush() override { target.flush(); }
            bool setPosition (juce::int64 position) override { return target.setPosition (position); }
            juce::int64 getPosition() override { return target.getPosition(); }
            // Each call passes straight through, so a failing write or seek reaches the writer as
            // its own result.
            bool write (const void* data, size_t numBytes) override { return target.write (data, numBytes); }

        private:
            juce::OutputStream& target;

            JUCE_DECLARE_NON_COPYABLE (ForwardingStream)
        };
    } // namespace

    //==============================================================================
    Status checkWritableTarget (const juce::File& file, const juce::String& what, bool force)
    {
        // Checked in this order, so a directory target gets the directory message even with
        // --force.
        if (file.isDirectory())
            return Status::io ("cannot write " + what + " " + file.getFullPathName().quoted() + ": it is a directory");

        // With force an existing file passes here; it is replaced only when commit() settles the
        // temporary.
        if (file.exists() && ! force)
            return Status::io (file.getFullPathName().quoted() + " already exists; add --force to replace it");

        if (! file.getParentDirectory().isDirectory())
            return Status::io ("cannot write " + what + " " + file.getFullPathName().quoted() + ": the directory "
                               + file.getParentDirectory().getFullPathName().quoted() + " does not exist");

        return {};
    }

    //==============================================================================
    juce::String OutputFormat::description() const
    {
        if (isFlac)
            return juce::String (bitDepth) + "-bit FLAC";

        // Only 32 bits is written as float in WAV; other depths are integer samples.
        return bitDepth == 32 ? juce::String ("32-bit float WAV") : juce::String (bitDepth) + "-bit WAV";
    }

    Status chooseOutputFormat (const juce::File& file, const juce::String& pathAsGiven, int requestedBits,
                               OutputFormat& format)
    {
        // Lower-cased, so ".WAV" and ".Flac" are accepted too.
        const auto extension = file.getFileExtension().toLowerCase();
        format.isFlac = extension == ".flac";

        if (! format.isFlac && extension != ".wav" && extension != ".wave")
            return Status::usage ("OUTPUT must end in .wav or .flac, not " + pathAsGiven.quoted());

        // For example, 0 with "out.flac" gives 24 and with "out.wav" gives 32; any nonzero request
        // is kept as given, and open() reports it if no writer can be made.
        format.bitDepth = requestedBits != 0 ? requestedBits : (format.isFlac ? 24 : 32);

        // A FLAC default is 24, so only an explicit --bits 32 reaches this refusal.
        if (format.isFlac && format.bitDepth == 32)
            return Status::usage ("FLAC holds 16 or 24 bits; use --bits 16 or 24, or a .wav OUTPUT for 32-bit float");

        return {};
    }

    //==============================================================================
    AudioFileOutput::AudioFileOutput (const juce::File& target)
        : targetFile (target), temporary (target, juce::TemporaryFile::useHiddenFile)
    {
    }

    AudioFileOutput::~AudioFileOutput()
    {
        // The writer first: it finishes the file through the stream, before the temporary goes.
        writer.reset();
        fileStream.reset();

        // When commit() stops at a stream error, committed is still false, so the temporary is
        // discarded here and nothing appears under the target name.
        if (! committed)
            settleUnfinishedFile (temporary, false);
    }

    Status AudioFileOutput::open (const OutputFormat& format, double sampleRate, int numChannels)
    {
        const auto quoted = targetFile.getFullPathName().quoted();
        fileStream = createUnfinishedFile (temporary.getFile());

        if (! fileStream->openedOk())
            return Status::io ("cannot write " + quoted + ": " + fileStream->getStatus().getErrorMessage());

        // The writer takes ownership of this wrapper only; fileStream stays owned here so its
        // status can be read after the writer is gone.
        std::unique_ptr<juce::OutputStream> stream = std::make_unique<ForwardingStream> (*fileStream);
        juce::WavAudioFormat wavFormat;
        juce::FlacAudioFormat flacFormat;
        writer = createAudioWriter (format.isFlac ? static_cast<juce::AudioFormat&> (flacFormat) : wavFormat, stream,
                                    sampleRate, numChannels, format.bitDepth);

        // The message names what was asked for, for example "as 24-bit FLAC at 44100 Hz".
        if (writer == nullptr)
            return Status::io ("cannot write " + quoted + " as " + juce::String (format.bitDepth) + "-bit "
                               + (format.isFlac ? "FLAC" : "WAV") + " at " + juce::String (sampleRate) + " Hz");

        return {};
    }

    bool AudioFileOutput::write (const juce::AudioBuffer<float>& block, int numSamples)
    {
        // False before a successful open() and after commit() has released the writer.
        return writer != nullptr && writer->writeFromAudioSampleBuffer (block, 0, numSamples);
    }

    Status AudioFileOutput::commit()
    {
        const auto quoted = targetFile.getFullPathName().quoted();
        writer.reset(); // completes the file's headers
        // Flushed before the status check so that errors on buffered bytes show up in it.
        fileStream->flush();

        if (fileStream->getStatus().failed())
            return Status::io ("cannot write " + quoted + ": " + fileStream->getStatus().getErrorMessage());

        fileStream.reset();
        // Set before settling, so the destructor does not settle the temporary again even if the
        // rename fails.
        committed = true;

        if (! settleUnfinishedFile (temporary, true))
            return Status::io ("cannot replace " + quoted);

        return {};
    }

    //==============================================================================
    bool writePngFile (const juce::Image& image, const juce::File& target)
    {
        juce::TemporaryFile temporaryPlot (target, juce::TemporaryFile::useHiddenFile);
        auto written = false;

        {
            // The inner scope closes the stream before the file is settled, so only a closed file
            // is renamed.
            const auto plotStream = createUnfinishedFile (temporaryPlot.getFile());
            juce::PNGImageFormat png;
            written = plotStream->openedOk() && png.writeImageToStream (image, *plotStream);
            plotStream->flush();
            // Counts as written only if the stream opened, the PNG encoded and the stream status
            // is clean after the flush; otherwise the temporary is settled as failed.
            written = written && plotStream->getStatus().wasOk();
        }

        return settleUnfinishedFile (temporaryPlot, written);
    }
} // namespace render
