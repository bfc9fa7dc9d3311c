/*
 * Builds the stimulus and the pilot as zeroed stereo buffers with a few samples set: frame
 * positions come from fixed durations rounded to frames, and the noise comes from two seeded
 * generators, one per channel, so every run repeats exactly.
 */
#include "ProbeSignal.h"

#include <cstdint>

namespace
{
    constexpr double kLeadInSeconds = 0.25;
    constexpr double kImpulseTailSeconds = 2.5;
    constexpr double kBurstSeconds = 0.2;
    constexpr double kBurstTailSeconds = 2.0;

    constexpr std::uint32_t kLeftSeed = 0x4f52564eu;
    constexpr std::uint32_t kRightSeed = 0x52455642u;

    std::size_t framesIn (double seconds, double sampleRate)
    {
        return static_cast<std::size_t> (seconds * sampleRate + 0.5);
    }

    // A small linear congruential generator: the same uniform values in [-1, 1) on every platform.
    float nextNoise (std::uint32_t& state)
    {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^23 give 0 up to just under 2, shifted to [-1, 1).
        return static_cast<float> (state >> 8) / static_cast<float> (1u << 23) - 1.0f;
    }
} // namespace

Stimulus makeStimulus (double sampleRate, double maxLatencySeconds)
{
    const auto impulseAt = framesIn (kLeadInSeconds, sampleRate);
    const auto burstStart = impulseAt + framesIn (kImpulseTailSeconds, sampleRate);
    const auto burstEnd = burstStart + framesIn (kBurstSeconds, sampleRate);
    // At 48 kHz with 0.5 s: impulse at 12000, burst from 132000 to 141600, 261600 frames in all.
    const auto numFrames = burstEnd + framesIn (kBurstTailSeconds + maxLatencySeconds, sampleRate);

    Stimulus stimulus { StereoSignal (numFrames), impulseAt, burstStart, burstEnd };
    auto& signal = stimulus.signal;

    signal.left[impulseAt] = kImpulseLevel;
    signal.right[impulseAt] = kImpulseLevel;

    auto leftState = kLeftSeed;
    auto rightState = kRightSeed;

    for (auto i = burstStart; i < burstEnd; ++i)
    {
        signal.left[i] = kBurstPeak * nextNoise (leftState);
        signal.right[i] = kBurstPeak * nextNoise (rightState);
    }

    return stimulus;
}

StereoSignal makePilot (double sampleRate, double maxLatencySeconds)
{
    // One frame for the ping, then the room for the round trip.
    StereoSignal pilot (framesIn (maxLatencySeconds, sampleRate) + 1);
    pilot.left[0] = kPilotLevel;
    pilot.right[0] = kPilotLevel;
    return pilot;
}
