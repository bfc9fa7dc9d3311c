/*
 * Defines the one-frame and four-lane kernels by instantiating the shared piece templates with a
 * vector type and a comb layout. Where the compiler has no vector types, hasFourLanes reports
 * false and the four-lane entry points run the one-frame code.
 */
#include "ReverbEngineLanes.h"

namespace reverbengine
{
    void processStereoScalar (Filters& filters, Piece& piece, float* left, float* right) noexcept
    {
        // NoCombGroups skips the grouped comb path, so every frame goes through combFrame.
        processStereoPiece<float, NoCombGroups> (filters, piece, left, right);
    }

    void processMonoScalar (Filters& filters, Piece& piece, float* samples) noexcept
    {
        processMonoPiece<float, NoCombGroups> (filters, piece, samples);
    }

#if ORVANE_REVERB_HAS_VECTORS
    bool hasFourLanes() noexcept
    {
        return true;
    }

    void processStereoFourLanes (Filters& filters, Piece& piece, float* left, float* right) noexcept
    {
        // Float4 carries four frames through input, all-passes and mix, while the combs run four
        // at a time.
        processStereoPiece<Float4, FourLaneStereoCombs> (filters, piece, left, right);
    }

    void processMonoFourLanes (Filters& filters, Piece& piece, float* samples) noexcept
    {
        processMonoPiece<Float4, FourLaneMonoCombs> (filters, piece, samples);
    }
#else
    bool hasFourLanes() noexcept
    {
        return false;
    }

    void processStereoFourLanes (Filters& filters, Piece& piece, float* left, float* right) noexcept
    {
        // This fallback gives the same bytes as the vector code, because every width computes
        // identically.
        processStereoScalar (filters, piece, left, right);
    }

    void processMonoFourLanes (Filters& filters, Piece& piece, float* samples) noexcept
    {
        processMonoScalar (filters, piece, samples);
    }
#endif
} // namespace reverbengine
