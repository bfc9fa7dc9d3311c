#include "NoiseAudioThread.h"
#include "PluginEditor.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

// A host's threads all at once for a few seconds: one processes blocks as an audio thread does,
// one automates random parameters, one saves and restores the state, and the message thread keeps
// an editor open and runs its timers. Built with ThreadSanitizer (build-tsan) it finds data races;
// in every build it checks that the audio thread never takes a lock.

//==============================================================================
// The test binary is linked with --wrap for the pthread lock calls, so every lock taken by code
// linked into it (our code and the framework compiled into the plug-in library) comes through
// here first. Locks taken on the thread marked as the audio thread are counted.
namespace
{
    thread_local bool isAudioThread = false;
    std::atomic<int> locksOnAudioThread { 0 };

    void noteLock()
    {
        if (isAudioThread)
            locksOnAudioThread.fetch_add (1, std::memory_order_relaxed);
    }
} // namespace

extern "C"
{
    int __real_pthread_mutex_lock (pthread_mutex_t*);
    int __real_pthread_mutex_trylock (pthread_mutex_t*);
    int __real_pthread_rwlock_rdlock (pthread_rwlock_t*);
    int __real_pthread_rwlock_wrlock (pthread_rwlock_t*);

    int __wrap_pthread_mutex_lock (pthread_mutex_t*);
    int __wrap_pthread_mutex_trylock (pthread_mutex_t*);
    int __wrap_pthread_rwlock_rdlock (pthread_rwlock_t*);
    int __wrap_pthread_rwlock_wrlock (pthread_rwlock_t*);

    int __wrap_pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        noteLock();
        return __real_pthread_mutex_lock (mutex);
    }

    int __wrap_pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        noteLock();
        return __real_pthread_mutex_trylock (mutex);
    }

    int __wrap_pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        noteLock();
        return __real_pthread_rwlock_rdlock (lock);
    }

    int __wrap_pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        noteLock();
        return __real_pthread_rwlock_wrlock (lock);
    }
}

namespace
{
    constexpr double kSampleRate = 48000.0;
    constexpr int kBlockSize = 256;
    constexpr int kRunMilliseconds = 3000;
    constexpr float kNoiseGain = 1.0f; // full scale

    // Pauses that keep the helper threads busy without starving the audio thread on two cores.
    constexpr auto kAutomationPause = std::chrono::microseconds (200);
    constexpr auto kStatePause = std::chrono::milliseconds (2);
} // namespace

TEST (StressTest, HostThreadsTogetherRaceNothingAndTheAudioThreadTakesNoLock)
{
    // The wrapper must be live, or a zero count below would prove nothing.
    {
        std::mutex probe;
        isAudioThread = true;
        probe.lock();
        probe.unlock();
        isAudioThread = false;
        ASSERT_EQ (locksOnAudioThread.exchange (0), 1) << "the lock wrappers are not linked in";
    }

    AudioPluginAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (kSampleRate, kBlockSize);
    processor.prepareToPlay (kSampleRate, kBlockSize);

    std::atomic<bool> running { true };
    std::atomic<int> automationChanges { 0 };
    std::atomic<int> stateRoundTrips { 0 };

    // The thread marks itself as the audio thread for the lock count.
    testing_helpers::NoiseAudioThread audio (processor, kBlockSize, kNoiseGain, { [] { isAudioThread = true; }, {} });

    std::thread automation ([&]
    {
        juce::Random random (2);
        const auto& parameters = processor.getParameters();

        while (running.load())
        {
            auto* parameter = parameters[random.nextInt (parameters.size())];
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (random.nextFloat());
            parameter->endChangeGesture();
            automationChanges.fetch_add (1);
            std::this_thread::sleep_for (kAutomationPause);
        }
    });

    std::thread state ([&]
    {
        while (running.load())
        {
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            processor.setStateInformation (saved.getData(), (int) saved.getSize());
            stateRoundTrips.fetch_add (1);
            std::this_thread::sleep_for (kStatePause);
        }
    });

    // This thread is the message thread (the test runner initialised the framework on it).
    auto editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);

    // The editor is made visible but not given a window of its own: its timers and parameter
    // listeners run on this thread exactly as on screen, without needing a display server.
    editor->setVisible (true);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (kRunMilliseconds);

    running.store (false);
    audio.stop();
    automation.join();
    state.join();

    // The editor goes before the processor, as a host closes the window before the plug-in.
    editor.reset();
    processor.releaseResources();

    std::printf ("[ stress   ] %d blocks, %d parameter changes, %d state round trips\n", audio.blocks(),
                 automationChanges.load(), stateRoundTrips.load());

    EXPECT_EQ (locksOnAudioThread.load(), 0) << "the audio thread took a lock";
    EXPECT_EQ (audio.nonFiniteBlocks(), 0);
    EXPECT_GT (audio.blocks(), 0);
    EXPECT_GT (automationChanges.load(), 0);
    EXPECT_GT (stateRoundTrips.load(), 0);
}

#if ORVANE_HAS_LV2
#include "Lv2TestHost.h"

// Our LV2 hands changed port values to the processor in run(), on the host's audio thread: that
// path must be as lock-free as the block processing itself.
TEST (StressTest, TheLv2RunTakesNoLockWhileItsPortsChange)
{
    lv2test::Host host (kSampleRate, true);
    host.activate();

    juce::Random random (31);
    locksOnAudioThread = 0;
    isAudioThread = true;

    for (int run = 0; run < 500; ++run)
    {
        for (auto& control : host.controls)
            if (random.nextInt (3) == 0)
                control = random.nextFloat();

        host.run ((uint32_t) kBlockSize);
    }

    isAudioThread = false;
    EXPECT_EQ (locksOnAudioThread.load(), 0) << "the LV2 run took a lock";
}
#endif

#if ORVANE_HAS_CLAP
#include "ClapTestHost.h"

// Our CLAP on a host's audio thread, parameter events splitting its blocks, while the main thread
// hands those changes to the parameters' listeners, reads the values and saves and loads the
// state, as a host's main thread does meanwhile. No data race, and no lock on the audio thread.
TEST (StressTest, TheClapProcessTakesNoLockWhileTheMainThreadWorks)
{
    claptest::Instance instance;
    ASSERT_TRUE (instance.activate (kSampleRate, (uint32_t) kBlockSize));

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    locksOnAudioThread = 0;

    std::thread audio ([&]
    {
        isAudioThread = false;
        juce::Random random (37);
        juce::AudioBuffer<float> buffer (2, kBlockSize);
        claptest::InputEvents events;

        while (running.load())
        {
            events.clear();

            for (int event = 0; event < 4; ++event)
            {
                const auto index = (std::size_t) random.nextInt ((int) kParameters.size());
                events.addParameterValue ((uint32_t) random.nextInt (kBlockSize), clapparams::kClapIds[index].clapId,
                                          kParameters[index].minimum + random.nextFloat());
            }

            std::sort (events.begin(), events.end(),
                       [] (const auto& a, const auto& b) { return a.header.time < b.header.time; });

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < kBlockSize; ++i)
                    buffer.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * kNoiseGain);

            isAudioThread = true;
            instance.process (buffer.getWritePointer (0), buffer.getWritePointer (1), (uint32_t) kBlockSize, &events);
            isAudioThread = false;
            blocks.fetch_add (1);
        }
    });

    const auto saved = instance.save();
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) kRunMilliseconds / 2;

    while (juce::Time::getMillisecondCounter() < end)
    {
        instance.plugin->on_main_thread (instance.plugin);
        instance.value (clapparams::kClapIds[1].clapId);
        instance.save();
        instance.load (saved);
        std::this_thread::sleep_for (kStatePause);
    }

    running = false;
    audio.join();
    instance.deactivate();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (locksOnAudioThread.load(), 0) << "the CLAP process took a lock";
}
#endif
