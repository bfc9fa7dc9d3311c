#pragma once

#include <juce_core/juce_core.h>

#include <memory>

//==============================================================================
// The registry of the files orvane-render is still writing (hidden temporary files beside their
// targets), so that an interruption can remove them wherever the render is.
namespace render
{
    // A new file being written. On Windows it is opened so that it can be deleted while still open:
    // an interruption cannot wait for the writer to close it, and Windows refuses to delete a file
    // that is open without that permission. Elsewhere it is the framework's file stream.
    class UnfinishedFileStream final : public juce::OutputStream
    {
    public:
        explicit UnfinishedFileStream (const juce::File& file);
        ~UnfinishedFileStream() override;

        bool openedOk() const { return isOpen() && getStatus().wasOk(); }
        // The first error met opening or writing the file.
        juce::Result getStatus() const;

        void flush() override;
        bool setPosition (juce::int64 position) override;
        juce::int64 getPosition() override;
        bool write (const void* data, size_t numBytes) override;

    private:
        bool isOpen() const noexcept;

#if JUCE_WINDOWS
        void* handle = nullptr;
        juce::Result status = juce::Result::ok();
#else
        std::unique_ptr<juce::FileOutputStream> stream;
#endif

        JUCE_DECLARE_NON_COPYABLE (UnfinishedFileStream)
    };

    // Opens a stream on a new temporary file, listed as unfinished until it is settled.
    std::unique_ptr<UnfinishedFileStream> createUnfinishedFile (const juce::File& file);

    // Moves a finished temporary file into place, or removes it when finished is false; either way
    // it is no longer listed. Its stream must be closed first. True when it was moved into place.
    bool settleUnfinishedFile (juce::TemporaryFile& temporary, bool finished);

    // For an interruption (Ctrl-C, SIGTERM, the console closing) that must end the process wherever
    // it is, even inside a decoder that never returns: removes every temporary file still being
    // written, writes the message to stderr and ends the process with the exit code. Call it from
    // a thread of its own, never from a signal handler.
    [[noreturn]] void abandonUnfinishedFilesAndExit (int exitCode, const char* message);
} // namespace render
