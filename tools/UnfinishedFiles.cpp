#include "UnfinishedFiles.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace render
{
    namespace
    {
        // Temporary files are created, renamed into place and removed only under the lock, so an
        // interruption that takes the lock finds each one either not yet there, already complete
        // under its real name, or listed here for it to remove.
        std::mutex& unfinishedFilesLock()
        {
            static std::mutex lock;
            return lock;
        }

        std::vector<juce::String>& unfinishedFiles()
        {
            static std::vector<juce::String> paths;
            return paths;
        }

        // Call with the lock held.
        void forgetUnfinishedFile (const juce::File& file)
        {
            auto& paths = unfinishedFiles();
            paths.erase (std::remove (paths.begin(), paths.end(), file.getFullPathName()), paths.end());
        }

        void writeToStandardError (const char* message)
        {
            if (message == nullptr)
                return;

#if JUCE_WINDOWS
            DWORD written = 0;
            WriteFile (GetStdHandle (STD_ERROR_HANDLE), message, (DWORD) std::strlen (message), &written, nullptr);
#else
            [[maybe_unused]] const auto written = ::write (STDERR_FILENO, message, std::strlen (message));
#endif
        }
    } // namespace

    //==============================================================================
#if JUCE_WINDOWS
    namespace
    {
        // Windows' own words for the last error, as a message shows it.
        juce::String lastErrorText()
        {
            const auto error = GetLastError();
            wchar_t* text = nullptr;
            const auto length = FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                                    | FORMAT_MESSAGE_IGNORE_INSERTS,
                                                nullptr, error, 0, reinterpret_cast<wchar_t*> (&text), 0, nullptr);

            if (length == 0 || text == nullptr)
                return "error " + juce::String ((int) error);

            const auto message = juce::String (text, (size_t) length).trim();
            LocalFree (text);
            return message;
        }
    } // namespace

    UnfinishedFileStream::UnfinishedFileStream (const juce::File& file)
    {
        // FILE_SHARE_DELETE lets an interruption delete the file while this stream still has it.
        const auto opened =
            CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                         nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);

        if (opened == INVALID_HANDLE_VALUE)
            status = juce::Result::fail (lastErrorText());
        else
            handle = opened;
    }

    UnfinishedFileStream::~UnfinishedFileStream()
    {
        if (handle != nullptr)
            CloseHandle (handle);
    }

    bool UnfinishedFileStream::isOpen() const noexcept
    {
        return handle != nullptr;
    }

    // Every write goes straight to the file: there is nothing of ours to flush.
    void UnfinishedFileStream::flush() {}

    bool UnfinishedFileStream::setPosition (juce::int64 position)
    {
        LARGE_INTEGER distance {};
        distance.QuadPart = position;
        return isOpen() && SetFilePointerEx (handle, distance, nullptr, FILE_BEGIN) != 0;
    }

    juce::int64 UnfinishedFileStream::getPosition()
    {
        LARGE_INTEGER none {}, position {};
        return isOpen() && SetFilePointerEx (handle, none, &position, FILE_CURRENT) != 0 ? position.QuadPart : -1;
    }

    bool UnfinishedFileStream::write (const void* data, size_t numBytes)
    {
        if (! openedOk())
            return false;

        constexpr size_t kLargestWrite = 1u << 30;
        auto* bytes = static_cast<const char*> (data);

        while (numBytes > 0)
        {
            const auto piece = (DWORD) std::min (numBytes, kLargestWrite);
            DWORD written = 0;

            if (WriteFile (handle, bytes, piece, &written, nullptr) == 0 || written != piece)
            {
                status = juce::Result::fail (lastErrorText());
                return false;
            }

            bytes += piece;
            numBytes -= piece;
        }

        return true;
    }

    juce::Result UnfinishedFileStream::getStatus() const
    {
        return status;
    }
#else
    UnfinishedFileStream::UnfinishedFileStream (const juce::File& file)
        : stream (std::make_unique<juce::FileOutputStream> (file))
    {
    }

    UnfinishedFileStream::~UnfinishedFileStream() = default;

    bool UnfinishedFileStream::isOpen() const noexcept
    {
        return stream->openedOk();
    }
    void UnfinishedFileStream::flush()
    {
        stream->flush();
    }
    bool UnfinishedFileStream::setPosition (juce::int64 position)
    {
        return stream->setPosition (position);
    }
    juce::int64 UnfinishedFileStream::getPosition()
    {
        return stream->getPosition();
    }
    bool UnfinishedFileStream::write (const void* data, size_t numBytes)
    {
        return stream->write (data, numBytes);
    }

    juce::Result UnfinishedFileStream::getStatus() const
    {
        return stream->getStatus();
    }
#endif

    //==============================================================================
    std::unique_ptr<UnfinishedFileStream> createUnfinishedFile (const juce::File& file)
    {
        const std::lock_guard<std::mutex> lock (unfinishedFilesLock());
        unfinishedFiles().push_back (file.getFullPathName());
        return std::make_unique<UnfinishedFileStream> (file);
    }

    bool settleUnfinishedFile (juce::TemporaryFile& temporary, bool finished)
    {
        const std::lock_guard<std::mutex> lock (unfinishedFilesLock());
        const auto moved = finished && temporary.overwriteTargetFileWithTemporary();

        if (! moved)
            temporary.getFile().deleteFile();

        forgetUnfinishedFile (temporary.getFile());
        return moved;
    }

    void abandonUnfinishedFilesAndExit (int exitCode, const char* message)
    {
        // Held until the process ends, so that no file is created or moved into place after this.
        unfinishedFilesLock().lock();

        for (const auto& path : unfinishedFiles())
        {
#if JUCE_WINDOWS
            // Still open in its writer: it goes when the process ends and that handle closes.
            DeleteFileW (path.toWideCharPointer());
#else
            ::unlink (path.toRawUTF8());
#endif
        }

        writeToStandardError (message);

#if JUCE_WINDOWS
        // Ends the process without running anything more of ours (no static destructors).
        TerminateProcess (GetCurrentProcess(), (UINT) exitCode);
#endif
        ::_exit (exitCode);
    }
} // namespace render
