#pragma once

#include <cstddef>
#include <vector>

// The probe's test signal: silence, a one-sample impulse on both channels, silence long enough to
// hear the reverb's tail from it, a short noise burst and silence again for the burst's tail. The
// noise comes from a fixed seed, so every run sends exactly the same samples.

struct StereoSignal
{
    explicit StereoSignal (std::size_t numFrames) : left (numFrames, 0.0f), right (numFrames, 0.0f) {}

    std::size_t size() const noexcept { return left.size(); }

    std::vector<float> left, right;
};

struct Stimulus
{
    StereoSignal signal;
    std::size_t impulseAt = 0;  // frame of the impulse
    std::size_t burstStart = 0; // first frame of the noise burst
    std::size_t burstEnd = 0;   // first frame after it
};

inline constexpr float kImpulseLevel = 0.5f;
inline constexpr float kBurstPeak = 0.25f;

// A faint one-sample ping, played until it comes back to learn that the host processes audio: a
// host may connect its ports some time before it passes audio through them. Its tail stays some
// 60 dB below anything the test signal is checked for.
inline constexpr float kPilotLevel = 1.0e-4f;

// The signal at the given sample rate; it ends with room for a round trip of up to
// maxLatencySeconds, so that everything sent comes back within the recording.
Stimulus makeStimulus (double sampleRate, double maxLatencySeconds);

// The ping at its first frame, followed by room for a round trip of up to maxLatencySeconds.
StereoSignal makePilot (double sampleRate, double maxLatencySeconds);
