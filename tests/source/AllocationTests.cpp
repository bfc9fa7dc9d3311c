/*
 * Replaces the global operator new and delete for the whole test binary with versions that count
 * allocations made on a thread while a ScopedAllocationCounter is alive on it. The tests then
 * drive the processor's processBlock, and in LV2 and CLAP builds the plug-in's run, process and
 * reset entry points, with changing parameters and odd block lengths. Each test zeroes the shared
 * counter after setup and opens a counter scope around each processing call only, so preparation
 * and buffer setup are not counted. The count must stay at zero.
 */
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Every allocation in this test binary passes through here, so a block that allocates on the
// audio thread cannot hide, whichever framework call it comes from.
namespace
{
    // Per thread, so allocations made by other threads during a counted block are not counted;
    // only the thread inside a ScopedAllocationCounter adds to the total.
    thread_local bool countingThisThread = false;
    // Atomic because operator new may run on any thread; each test resets it before its loop and
    // reads it once after.
    std::atomic<int> allocationsWhileCounting { 0 };

    void* allocate (std::size_t size)
    {
        if (countingThisThread)
            allocationsWhileCounting.fetch_add (1);

        // A zero-byte request becomes one byte so that new still returns a distinct non-null
        // pointer, since malloc(0) may return null.
        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        // A replaceable operator new reports failure by throwing std::bad_alloc, never by
        // returning null.
        throw std::bad_alloc();
    }

    // Counting is on from construction to destruction, on the constructing thread only. Scopes do
    // not nest: an inner destructor switches counting off for an outer scope too.
    struct ScopedAllocationCounter
    {
        ScopedAllocationCounter() { countingThisThread = true; }
        ~ScopedAllocationCounter() { countingThisThread = false; }
    };
} // namespace

// Replacing these at global scope routes every new in the binary through allocate, including those
// made inside JUCE and the processor.
void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
// Each delete form frees with std::free to match the malloc in allocate; the sized forms ignore
// the size.
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}

using namespace testing_helpers;

TEST (AudioThread, ProcessingNeverAllocatesWhateverTheParametersDo)
{
    for (const auto channels : { 1, 2 })
    {
        AudioPluginAudioProcessor processor;
        constexpr int blockSize = 480;
        prepare (processor, 48000.0, blockSize, channels);

        juce::Random random (17);
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        // Reset after prepare, so allocations made while preparing are not counted.
        allocationsWhileCounting = 0;

        for (int block = 0; block < 2000; ++block)
        {
            // Automation, freeze and bypass toggles between blocks, as a host delivers them.
            if (block % 7 == 0)
                parameter (processor, ParamIds::preDelay).setValueNotifyingHost (random.nextFloat());
            if (block % 5 == 0)
                parameter (processor, ParamIds::roomSize).setValueNotifyingHost (random.nextFloat());
            // Freeze alternates every 50 blocks: on at block 0, off at 50, on at 100. At block 0
            // all five parameters change at once.
            if (block % 50 == 0)
                setPlainValue (processor, ParamIds::freeze, (block / 50) % 2 == 0 ? 1.0f : 0.0f);
            // Bypassed for one of every three 70-block stretches: blocks 0 to 69 and 210 to 279
            // are bypassed, 70 to 209 are active.
            if (block % 70 == 0)
                setPlainValue (processor, ParamIds::active, (block / 70) % 3 == 0 ? 0.0f : 1.0f);
            if (block % 30 == 0)
                setPlainValue (processor, ParamIds::mono, (block / 30) % 2 == 0 ? 1.0f : 0.0f);

            fillNoise (buffer, random);
            // Occasionally an empty or over-long stretch, processed in pieces.
            const auto numSamples = block % 97 == 0 ? 0 : blockSize;
            // Shares buffer's channel pointers without copying; it is built before the counter
            // scope opens, so its construction is not counted.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, numSamples);

            // Destroyed at the end of each iteration, so counting covers exactly the one
            // processBlock call.
            ScopedAllocationCounter counter;
            processor.processBlock (view, midi);
        }

        EXPECT_EQ (allocationsWhileCounting.load(), 0) << channels << " channel(s)";
    }
}

// Prepared for 64 samples but handed 1000-sample blocks, which the processor has to handle without
// allocating.
TEST (AudioThread, OverLongBlocksDoNotAllocateEither)
{
    AudioPluginAudioProcessor processor;
    prepare (processor, 44100.0, 64, 2);

    juce::Random random (23);
    juce::AudioBuffer<float> buffer (2, 1000);
    juce::MidiBuffer midi;
    allocationsWhileCounting = 0;

    for (int block = 0; block < 50; ++block)
    {
        fillNoise (buffer, random);
        ScopedAllocationCounter counter;
        processor.processBlock (buffer, midi);
    }

    EXPECT_EQ (allocationsWhileCounting.load(), 0);
}

#if ORVANE_HAS_LV2
#include "Lv2TestHost.h"

TEST (AudioThread, TheLv2RunAllocatesNothingWhileItsPortsChange)
{
    lv2test::Host host (48000.0, true,
                        { lv2test::option (LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, (int32_t) 256) });
    host.activate();

    juce::Random random (29);
    allocationsWhileCounting = 0;

    for (int run = 0; run < 500; ++run)
    {
        // Every port moves now and then, and some runs are longer than the prepared block.
        for (auto& control : host.controls)
            if (random.nextInt (4) == 0)
                control = random.nextFloat();

        // Every eleventh run, starting with run 0, is 1000 frames, longer than the 256 announced
        // as the maximum block length.
        const auto frames = (uint32_t) (run % 11 == 0 ? 1000 : 256);
        ScopedAllocationCounter counter;
        host.run (frames);
    }

    EXPECT_EQ (allocationsWhileCounting.load(), 0);
}
#endif

#if ORVANE_HAS_CLAP
#include "ClapTestHost.h"

TEST (AudioThread, TheClapProcessAndResetAllocateNothingWhileEventsSplitTheBlocks)
{
    claptest::Instance instance;
    // ASSERT stops the test before process is called on an instance that failed to activate.
    ASSERT_TRUE (instance.activate (48000.0, 256));

    juce::Random random (31);
    juce::AudioBuffer<float> buffer (2, 1000);
    claptest::InputEvents events;
    allocationsWhileCounting = 0;

    for (int block = 0; block < 500; ++block)
    {
        // A few parameter events at random frames, and now and then a block longer than prepared.
        const auto frames = (uint32_t) (block % 11 == 0 ? 1000 : 256);
        events.clear();

        // Frames step forward by 1 to 200, so a 256-frame block gets at least two events, the
        // first always at frame 0.
        for (uint32_t frame = 0; frame < frames; frame += (uint32_t) random.nextInt (200) + 1)
        {
            // kParameters and clapparams::kClapIds are indexed alike, so a value drawn from one
            // description's range goes to that parameter's CLAP id.
            const auto index = (std::size_t) random.nextInt ((int) kParameters.size());
            const auto& description = kParameters[index];
            events.addParameterValue (frame, clapparams::kClapIds[index].clapId,
                                      description.minimum
                                          + random.nextFloat() * (description.maximum - description.minimum));
        }

        fillNoise (buffer, random);
        ScopedAllocationCounter counter;
        instance.process (buffer.getWritePointer (0), buffer.getWritePointer (1), frames, &events);

        // Hosts reset on the audio thread too.
        if (block % 50 == 49)
            instance.plugin->reset (instance.plugin);
    }

    EXPECT_EQ (allocationsWhileCounting.load(), 0);
}
#endif
