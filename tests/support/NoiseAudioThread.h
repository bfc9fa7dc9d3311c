#pragma once

#include "ProcessorTestHelpers.h"

#include <atomic>
#include <functional>
#include <thread>

namespace testing_helpers
{
    //==============================================================================
    // A host's audio thread, for the tests that run other host threads beside it: from the moment
    // it is made until stop(), blocks of noise from a fixed seed go through processBlock, and
    // every block whose output holds a sample that is not finite is counted. The hooks run on the
    // audio thread itself: once as it starts, and before each block (automation sent from the
    // audio thread, as some hosts do). The processor must be prepared before the thread is made.
    class NoiseAudioThread final
    {
    public:
        struct Hooks
        {
            std::function<void()> onStart;
            std::function<void()> beforeEachBlock;
        };

        NoiseAudioThread (juce::AudioProcessor& processorToRun, int blockSize, float noiseGain, Hooks hooksToRun = {})
            : processor (processorToRun),
              hooks (std::move (hooksToRun)),
              thread ([this, blockSize, noiseGain] { run (blockSize, noiseGain); })
        {
        }

        ~NoiseAudioThread() { stop(); }

        void stop()
        {
            running = false;

            if (thread.joinable())
                thread.join();
        }

        int blocks() const { return blockCount.load(); }
        int nonFiniteBlocks() const { return nonFiniteBlockCount.load(); }

    private:
        static constexpr juce::int64 kNoiseSeed = 1;

        void run (int blockSize, float noiseGain)
        {
            if (hooks.onStart)
                hooks.onStart();

            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            juce::Random random (kNoiseSeed);

            while (running.load())
            {
                if (hooks.beforeEachBlock)
                    hooks.beforeEachBlock();

                for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * noiseGain);

                processor.processBlock (buffer, midi);

                if (firstNonFiniteSample (buffer).has_value())
                    nonFiniteBlockCount.fetch_add (1);

                blockCount.fetch_add (1);
            }
        }

        juce::AudioProcessor& processor;
        const Hooks hooks;
        std::atomic<bool> running { true };
        std::atomic<int> blockCount { 0 };
        std::atomic<int> nonFiniteBlockCount { 0 };

        // Last, so that it starts only once everything it reads is in place.
        std::thread thread;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoiseAudioThread)
    };
} // namespace testing_helpers
