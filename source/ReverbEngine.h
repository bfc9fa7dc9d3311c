#pragma once

//==============================================================================
// The block engine behind StereoReverb: the filters' memories, the per-frame values of one piece of
// at most maxPieceLength frames, and the code that runs such a piece through the filters.
//
// It comes in widths: one frame at a time, four lanes (SSE2 on x86-64, NEON on ARM64, from one
// source through the compiler's vector types) and, on x86-64 processors that have it, AVX. Every
// width computes every sample with the very operations of the one-frame code, in the same order:
// adds, subtracts and multiplies, never fused and never regrouped, no reciprocal, no sum across
// lanes. So all widths give the same bytes; they only differ in how many combs or frames one
// instruction takes.
namespace reverbengine
{
    constexpr int numCombs = 8;
    constexpr int numAllPasses = 4;
    constexpr int numChannels = 2;

    // Longer runs are cut into pieces of this length, which changes no sample; the per-frame values
    // of one piece are the engine's only scratch.
    constexpr int maxPieceLength = 256;

    // One filter's circular memory of `size` samples: the sample at `index` is read, then overwritten
    // with the newest, and `index` moves on.
    struct DelayMemory
    {
        float* samples = nullptr;
        int size = 0;
        int index = 0;
    };

    struct Filters
    {
        DelayMemory comb[numChannels][numCombs];
        float combLowPass[numChannels][numCombs] {}; // each comb's damping filter state
        DelayMemory allPass[numChannels][numAllPasses];
    };

    // Filled before the filters run: the reverb's input and its smoothed values, frame by frame.
    // The filters leave their output in wetLeft and wetRight before it is mixed into the channels.
    struct Piece
    {
        int length = 0;
        float inputGain = 0.0f;
        alignas (16) float damping[maxPieceLength] {};
        alignas (16) float feedback[maxPieceLength] {};
        alignas (16) float dryGain[maxPieceLength] {};
        alignas (16) float wetGain1[maxPieceLength] {};
        alignas (16) float wetGain2[maxPieceLength] {}; // stereo only
        alignas (16) float input[maxPieceLength] {};
        alignas (16) float wetLeft[maxPieceLength] {};
        alignas (16) float wetRight[maxPieceLength] {};
    };

    // Each replaces piece.length samples of its channels with the reverb's output.
    using StereoKernel = void (*) (Filters&, Piece&, float* left, float* right) noexcept;
    using MonoKernel = void (*) (Filters&, Piece&, float* samples) noexcept;

    // A frame at a time. Also what runs when the combs are too short for a group of frames, which
    // happens only at rates far below any audio rate.
    void processStereoScalar (Filters&, Piece&, float* left, float* right) noexcept;
    void processMonoScalar (Filters&, Piece&, float* samples) noexcept;

    // The four-lane width (the one-frame code with compilers that have no vector types).
    bool hasFourLanes() noexcept;
    void processStereoFourLanes (Filters&, Piece&, float* left, float* right) noexcept;
    void processMonoFourLanes (Filters&, Piece&, float* samples) noexcept;

    // AVX, only where hasAvx() says the processor runs it (elsewhere the four-lane code).
    bool hasAvx() noexcept;
    void processStereoAvx (Filters&, Piece&, float* left, float* right) noexcept;
    void processMonoAvx (Filters&, Piece&, float* samples) noexcept;

    // Four frames go through the combs at once; every comb must hold at least that many samples.
    constexpr int combGroupLength = 4;
} // namespace reverbengine
