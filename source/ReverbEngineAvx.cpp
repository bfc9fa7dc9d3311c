#include "ReverbEngineLanes.h"

//==============================================================================
// The AVX width. Only the functions below are built for AVX, by their own attribute rather than by
// a flag for the whole file: whatever else this file compiles (the framework's and the standard
// library's inline functions) stays plain x86-64 code, so no AVX instruction can reach a processor
// without AVX through a function that the linker keeps from this file. That also makes the file
// build as it is in any project that takes every file of source/, with no flag of its own.
//
// The mono path runs its combs four at a time (eight lanes would mix the order of its one sum) and
// the rest eight frames at a time.
#if ORVANE_REVERB_HAS_VECTORS && defined(__x86_64__)
namespace reverbengine
{
    bool hasAvx() noexcept
    {
        return __builtin_cpu_supports ("avx") != 0;
    }

    __attribute__ ((target ("avx"))) void processStereoAvx (Filters& filters, Piece& piece, float* left,
                                                            float* right) noexcept
    {
        processStereoPiece<Float8, EightLaneStereoCombs> (filters, piece, left, right);
    }

    __attribute__ ((target ("avx"))) void processMonoAvx (Filters& filters, Piece& piece, float* samples) noexcept
    {
        processMonoPiece<Float8, FourLaneMonoCombs> (filters, piece, samples);
    }
} // namespace reverbengine
#else
namespace reverbengine
{
    bool hasAvx() noexcept
    {
        return false;
    }

    void processStereoAvx (Filters& filters, Piece& piece, float* left, float* right) noexcept
    {
        processStereoFourLanes (filters, piece, left, right);
    }

    void processMonoAvx (Filters& filters, Piece& piece, float* samples) noexcept
    {
        processMonoFourLanes (filters, piece, samples);
    }
} // namespace reverbengine
#endif
