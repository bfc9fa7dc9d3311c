#pragma once

#include "ReverbEngine.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

//==============================================================================
// The engine's code, written once for every width (ReverbEngine.h): the widths differ only in the
// vector type V that carries the frames (float for one frame, four or eight floats) and in how the
// combs are laid across lanes (the comb groups below). Only ReverbEngine.cpp and
// ReverbEngineAvx.cpp include this.
//
// Everything here is inlined into the function of the width that uses it, so that a function built
// for AVX gets AVX code and nothing else does: no out-of-line copy of these templates is ever made
// with AVX instructions, which the linker could then hand to a processor without them.
#if defined(__GNUC__) || defined(__clang__)
#define ORVANE_REVERB_HAS_VECTORS 1
#define ORVANE_REVERB_INLINE inline __attribute__ ((always_inline))
#else
#define ORVANE_REVERB_HAS_VECTORS 0
#define ORVANE_REVERB_INLINE inline
#endif

namespace reverbengine
{
    constexpr float kAllPassFeedback = 0.5f;

    // A value far above any denormal, added and taken away again: what is left of a tiny value is
    // zero, so the feedback never computes with denormals, and a normal value is only rounded. The
    // two operations always happen and in this order (no fast-math here).
    constexpr float kDenormalFlush = 0.1f;

    template <typename V>
    ORVANE_REVERB_INLINE void withoutDenormal (V& value) noexcept
    {
        value += kDenormalFlush;
        value -= kDenormalFlush;
    }

    // Vectors are passed by reference throughout: a 32-byte vector passed by value to a function not
    // built for AVX would change the calling convention, which compilers refuse or warn about.
    template <typename V>
    ORVANE_REVERB_INLINE void load (V& value, const float* source) noexcept
    {
        std::memcpy (&value, source, sizeof (V)); // any alignment
    }

    template <typename V>
    ORVANE_REVERB_INLINE void store (float* destination, const V& value) noexcept
    {
        std::memcpy (destination, &value, sizeof (V));
    }

    template <typename V>
    constexpr int widthOf = (int) (sizeof (V) / sizeof (float));

    //==============================================================================
    // The stages every width shares, frame-major within each filter: a filter's frames still run in
    // order, and every frame computes as the one-frame code does.

    template <typename V>
    ORVANE_REVERB_INLINE void computeStereoInput (Piece& piece, const float* left, const float* right) noexcept
    {
        const auto gain = piece.inputGain;
        int i = 0;

        for (; i + widthOf<V> <= piece.length; i += widthOf<V>)
        {
            V l, r;
            load (l, left + i);
            load (r, right + i);
            store (piece.input + i, V ((l + r) * gain));
        }

        for (; i < piece.length; ++i)
            piece.input[i] = (left[i] + right[i]) * gain;
    }

    template <typename V>
    ORVANE_REVERB_INLINE void computeMonoInput (Piece& piece, const float* samples) noexcept
    {
        const auto gain = piece.inputGain;
        int i = 0;

        for (; i + widthOf<V> <= piece.length; i += widthOf<V>)
        {
            V s;
            load (s, samples + i);
            store (piece.input + i, V (s * gain));
        }

        for (; i < piece.length; ++i)
            piece.input[i] = samples[i] * gain;
    }

    // Frames between two wraps of the memory's index are contiguous, so each group of frames reads
    // its slots before it overwrites them, as frame after frame would.
    template <typename V>
    ORVANE_REVERB_INLINE void runAllPass (DelayMemory& memory, float* samples, int length) noexcept
    {
        for (int start = 0; start < length;)
        {
            const auto run = std::min (length - start, memory.size - memory.index);
            auto* slots = memory.samples + memory.index;
            auto* x = samples + start;
            int i = 0;

            for (; i + widthOf<V> <= run; i += widthOf<V>)
            {
                V input, buffered;
                load (input, x + i);
                load (buffered, slots + i);
                V next = input + (buffered * kAllPassFeedback);
                withoutDenormal (next);
                store (slots + i, next);
                store (x + i, V (buffered - input));
            }

            for (; i < run; ++i)
            {
                const auto input = x[i];
                const auto buffered = slots[i];
                auto next = input + (buffered * kAllPassFeedback);
                withoutDenormal (next);
                slots[i] = next;
                x[i] = buffered - input;
            }

            memory.index += run;
            if (memory.index >= memory.size)
                memory.index = 0;

            start += run;
        }
    }

    template <typename V>
    ORVANE_REVERB_INLINE void mixStereo (const Piece& piece, float* left, float* right) noexcept
    {
        int i = 0;

        for (; i + widthOf<V> <= piece.length; i += widthOf<V>)
        {
            V wetL, wetR, l, r, dry, wet1, wet2;
            load (wetL, piece.wetLeft + i);
            load (wetR, piece.wetRight + i);
            load (l, left + i);
            load (r, right + i);
            load (dry, piece.dryGain + i);
            load (wet1, piece.wetGain1 + i);
            load (wet2, piece.wetGain2 + i);
            store (left + i, V (wetL * wet1 + wetR * wet2 + l * dry));
            store (right + i, V (wetR * wet1 + wetL * wet2 + r * dry));
        }

        for (; i < piece.length; ++i)
        {
            const auto wetL = piece.wetLeft[i], wetR = piece.wetRight[i];
            const auto wet1 = piece.wetGain1[i], wet2 = piece.wetGain2[i];
            left[i] = wetL * wet1 + wetR * wet2 + left[i] * piece.dryGain[i];
            right[i] = wetR * wet1 + wetL * wet2 + right[i] * piece.dryGain[i];
        }
    }

    template <typename V>
    ORVANE_REVERB_INLINE void mixMono (const Piece& piece, float* samples) noexcept
    {
        int i = 0;

        for (; i + widthOf<V> <= piece.length; i += widthOf<V>)
        {
            V wet, s, dry, wet1;
            load (wet, piece.wetLeft + i);
            load (s, samples + i);
            load (dry, piece.dryGain + i);
            load (wet1, piece.wetGain1 + i);
            store (samples + i, V (wet * wet1 + s * dry));
        }

        for (; i < piece.length; ++i)
            samples[i] = piece.wetLeft[i] * piece.wetGain1[i] + samples[i] * piece.dryGain[i];
    }

    //==============================================================================
    // One frame through the combs of the first `channels` channels: each comb's output is its oldest
    // sample; its damping filter and the sample written back are rounded free of denormals.
    ORVANE_REVERB_INLINE void combFrame (Filters& filters, Piece& piece, int frame, int channels) noexcept
    {
        const auto input = piece.input[frame];
        const auto damp = piece.damping[frame];
        const auto feedback = piece.feedback[frame];
        float* const wet[] = { piece.wetLeft, piece.wetRight };

        for (int channel = 0; channel < channels; ++channel)
        {
            auto sum = 0.0f;

            for (int j = 0; j < numCombs; ++j)
            {
                auto& memory = filters.comb[channel][j];
                auto& lowPass = filters.combLowPass[channel][j];
                const auto output = memory.samples[memory.index];

                lowPass = (output * (1.0f - damp)) + (lowPass * damp);
                withoutDenormal (lowPass);
                auto written = input + (lowPass * feedback);
                withoutDenormal (written);
                memory.samples[memory.index] = written;

                if (++memory.index >= memory.size)
                    memory.index = 0;

                sum += output;
            }

            wet[channel][frame] = sum;
        }
    }

    // The combs over a whole piece: `Group` takes four frames of every comb at once while no comb's
    // index wraps inside them (almost always), through a small window where one does, and the frames
    // left over at the end of the piece go one at a time. NoCombGroups leaves every frame to the
    // one-frame code.
    struct NoCombGroups
    {
    };

    template <typename Group, int channels>
    ORVANE_REVERB_INLINE void runCombs (Filters& filters, Piece& piece) noexcept
    {
        constexpr int groupLength = combGroupLength;
        int frame = 0;

        if constexpr (! std::is_same_v<Group, NoCombGroups>)
        {
            Group group;
            group.loadState (filters);
            float* slots[numChannels][numCombs] {};

            while (piece.length - frame >= groupLength)
            {
                auto groups = (piece.length - frame) / groupLength;

                for (int channel = 0; channel < channels; ++channel)
                    for (const auto& memory : filters.comb[channel])
                        groups = std::min (groups, (memory.size - memory.index) / groupLength);

                if (groups > 0)
                {
                    for (int channel = 0; channel < channels; ++channel)
                        for (int j = 0; j < numCombs; ++j)
                            slots[channel][j] = filters.comb[channel][j].samples + filters.comb[channel][j].index;

                    for (int g = 0; g < groups; ++g)
                        group.process (slots, g * groupLength, piece, frame + g * groupLength);

                    for (int channel = 0; channel < channels; ++channel)
                        for (auto& memory : filters.comb[channel])
                        {
                            memory.index += groups * groupLength;
                            if (memory.index >= memory.size)
                                memory.index = 0;
                        }

                    frame += groups * groupLength;
                }
                else
                {
                    // Some comb wraps within the next frames: every comb's slots are gathered into a
                    // window and scattered back. Its slots are distinct, as the comb is longer than
                    // a group.
                    float window[numChannels][numCombs][groupLength];

                    for (int channel = 0; channel < channels; ++channel)
                        for (int j = 0; j < numCombs; ++j)
                        {
                            const auto& memory = filters.comb[channel][j];
                            auto index = memory.index;

                            for (auto& sample : window[channel][j])
                            {
                                sample = memory.samples[index];
                                if (++index >= memory.size)
                                    index = 0;
                            }

                            slots[channel][j] = window[channel][j];
                        }

                    group.process (slots, 0, piece, frame);

                    for (int channel = 0; channel < channels; ++channel)
                        for (int j = 0; j < numCombs; ++j)
                        {
                            auto& memory = filters.comb[channel][j];

                            for (const auto sample : window[channel][j])
                            {
                                memory.samples[memory.index] = sample;
                                if (++memory.index >= memory.size)
                                    memory.index = 0;
                            }
                        }

                    frame += groupLength;
                }
            }

            group.storeState (filters);
        }

        for (; frame < piece.length; ++frame)
            combFrame (filters, piece, frame, channels);
    }

    //==============================================================================
    // A whole piece at one width: V carries the frames of the input, the all-passes and the mix;
    // Group lays the combs across lanes.
    template <typename V, typename Group>
    ORVANE_REVERB_INLINE void processStereoPiece (Filters& filters, Piece& piece, float* left, float* right) noexcept
    {
        computeStereoInput<V> (piece, left, right);
        runCombs<Group, 2> (filters, piece);

        for (auto& memory : filters.allPass[0])
            runAllPass<V> (memory, piece.wetLeft, piece.length);

        for (auto& memory : filters.allPass[1])
            runAllPass<V> (memory, piece.wetRight, piece.length);

        mixStereo<V> (piece, left, right);
    }

    template <typename V, typename Group>
    ORVANE_REVERB_INLINE void processMonoPiece (Filters& filters, Piece& piece, float* samples) noexcept
    {
        computeMonoInput<V> (piece, samples);
        runCombs<Group, 1> (filters, piece);

        for (auto& memory : filters.allPass[0])
            runAllPass<V> (memory, piece.wetLeft, piece.length);

        mixMono<V> (piece, samples);
    }

#if ORVANE_REVERB_HAS_VECTORS
    //==============================================================================
    // The compilers' vector types: SSE2 registers on x86-64 and NEON on ARM64 for four floats, AVX
    // for eight inside functions built for it.
    typedef float Float4 __attribute__ ((vector_size (16)));
    typedef float Float8 __attribute__ ((vector_size (32)));

    template <typename V>
    ORVANE_REVERB_INLINE void fill (V& vector, float value) noexcept
    {
        for (int i = 0; i < widthOf<V>; ++i)
            vector[i] = value;
    }

    // Lanes picked from two vectors (indices past the first vector's width pick from the second).
#if defined(__clang__) || __GNUC__ >= 12
#define ORVANE_REVERB_SHUFFLE(type, a, b, ...) __builtin_shufflevector (a, b, __VA_ARGS__)
#define ORVANE_REVERB_CONCATENATE(low, high) __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7)
#define ORVANE_REVERB_LOWER_HALF(v) __builtin_shufflevector (v, v, 0, 1, 2, 3)
#define ORVANE_REVERB_UPPER_HALF(v) __builtin_shufflevector (v, v, 4, 5, 6, 7)
#else
    typedef int Float4Indices __attribute__ ((vector_size (16)));
    typedef int Float8Indices __attribute__ ((vector_size (32)));
#define ORVANE_REVERB_SHUFFLE(type, a, b, ...) __builtin_shuffle (a, b, type##Indices { __VA_ARGS__ })
#define ORVANE_REVERB_CONCATENATE(low, high)                                                                           \
    Float8                                                                                                             \
    {                                                                                                                  \
        low[0], low[1], low[2], low[3], high[0], high[1], high[2], high[3]                                             \
    }
#define ORVANE_REVERB_LOWER_HALF(v)                                                                                    \
    Float4                                                                                                             \
    {                                                                                                                  \
        v[0], v[1], v[2], v[3]                                                                                         \
    }
#define ORVANE_REVERB_UPPER_HALF(v)                                                                                    \
    Float4                                                                                                             \
    {                                                                                                                  \
        v[4], v[5], v[6], v[7]                                                                                         \
    }
#endif

    // Rows become columns: four vectors of four frames of one comb each become four vectors of
    // one frame of four combs each, and back.
    ORVANE_REVERB_INLINE void transpose (Float4& a, Float4& b, Float4& c, Float4& d) noexcept
    {
        const Float4 ab0 = ORVANE_REVERB_SHUFFLE (Float4, a, b, 0, 4, 1, 5);
        const Float4 ab1 = ORVANE_REVERB_SHUFFLE (Float4, a, b, 2, 6, 3, 7);
        const Float4 cd0 = ORVANE_REVERB_SHUFFLE (Float4, c, d, 0, 4, 1, 5);
        const Float4 cd1 = ORVANE_REVERB_SHUFFLE (Float4, c, d, 2, 6, 3, 7);
        a = ORVANE_REVERB_SHUFFLE (Float4, ab0, cd0, 0, 1, 4, 5);
        b = ORVANE_REVERB_SHUFFLE (Float4, ab0, cd0, 2, 3, 6, 7);
        c = ORVANE_REVERB_SHUFFLE (Float4, ab1, cd1, 0, 1, 4, 5);
        d = ORVANE_REVERB_SHUFFLE (Float4, ab1, cd1, 2, 3, 6, 7);
    }

    // The same in each half of eight lanes at once.
    ORVANE_REVERB_INLINE void transpose (Float8& a, Float8& b, Float8& c, Float8& d) noexcept
    {
        const Float8 ab0 = ORVANE_REVERB_SHUFFLE (Float8, a, b, 0, 8, 1, 9, 4, 12, 5, 13);
        const Float8 ab1 = ORVANE_REVERB_SHUFFLE (Float8, a, b, 2, 10, 3, 11, 6, 14, 7, 15);
        const Float8 cd0 = ORVANE_REVERB_SHUFFLE (Float8, c, d, 0, 8, 1, 9, 4, 12, 5, 13);
        const Float8 cd1 = ORVANE_REVERB_SHUFFLE (Float8, c, d, 2, 10, 3, 11, 6, 14, 7, 15);
        a = ORVANE_REVERB_SHUFFLE (Float8, ab0, cd0, 0, 1, 8, 9, 4, 5, 12, 13);
        b = ORVANE_REVERB_SHUFFLE (Float8, ab0, cd0, 2, 3, 10, 11, 6, 7, 14, 15);
        c = ORVANE_REVERB_SHUFFLE (Float8, ab1, cd1, 0, 1, 8, 9, 4, 5, 12, 13);
        d = ORVANE_REVERB_SHUFFLE (Float8, ab1, cd1, 2, 3, 10, 11, 6, 7, 14, 15);
    }

    // One frame of the damping filter and the write-back, for as many combs as V has lanes.
    template <typename V>
    ORVANE_REVERB_INLINE void combStep (V& lowPass, V& sample, const V& keep, const V& damp, const V& input,
                                        const V& feedback) noexcept
    {
        lowPass = (sample * keep) + (lowPass * damp);
        withoutDenormal (lowPass);
        sample = input + (lowPass * feedback);
        withoutDenormal (sample);
    }

    // One frame's values, spread over the lanes.
    template <typename V>
    struct FrameValues
    {
        V keep, damp, input, feedback;

        ORVANE_REVERB_INLINE FrameValues (const Piece& piece, int frame) noexcept
        {
            const auto d = piece.damping[frame];
            fill (keep, 1.0f - d);
            fill (damp, d);
            fill (input, piece.input[frame]);
            fill (feedback, piece.feedback[frame]);
        }

        ORVANE_REVERB_INLINE void step (V& lowPass, V& sample) const noexcept
        {
            combStep (lowPass, sample, keep, damp, input, feedback);
        }
    };

    //==============================================================================
    // Four lanes, stereo: the lanes are combs 0-3 and 4-7 of each channel. Each comb's four slots
    // load as one vector; added comb by comb they give four frames of each channel's sum in the
    // one-frame order; transposed, each vector holds one frame of four combs, which run their
    // recursion frame after frame; transposed back, they are stored.
    struct FourLaneStereoCombs
    {
        Float4 lowPass[2][2]; // [channel][combs 0-3, 4-7]

        ORVANE_REVERB_INLINE void loadState (const Filters& filters) noexcept
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int q = 0; q < 2; ++q)
                    load (lowPass[channel][q], filters.combLowPass[channel] + 4 * q);
        }

        ORVANE_REVERB_INLINE void storeState (Filters& filters) const noexcept
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int q = 0; q < 2; ++q)
                    store (filters.combLowPass[channel] + 4 * q, lowPass[channel][q]);
        }

        ORVANE_REVERB_INLINE void process (float* const (&slots)[numChannels][numCombs], int offset, Piece& piece,
                                           int frame) noexcept
        {
            Float4 v[2][numCombs];
            Float4 sum[2] = {};

            for (int channel = 0; channel < 2; ++channel)
                for (int j = 0; j < numCombs; ++j)
                {
                    load (v[channel][j], slots[channel][j] + offset);
                    sum[channel] += v[channel][j];
                }

            store (piece.wetLeft + frame, sum[0]);
            store (piece.wetRight + frame, sum[1]);

            for (auto& combs : v)
            {
                transpose (combs[0], combs[1], combs[2], combs[3]);
                transpose (combs[4], combs[5], combs[6], combs[7]);
            }

            for (int k = 0; k < combGroupLength; ++k)
            {
                const FrameValues<Float4> values (piece, frame + k);

                for (int channel = 0; channel < 2; ++channel)
                    for (int q = 0; q < 2; ++q)
                        values.step (lowPass[channel][q], v[channel][4 * q + k]);
            }

            for (auto& combs : v)
            {
                transpose (combs[0], combs[1], combs[2], combs[3]);
                transpose (combs[4], combs[5], combs[6], combs[7]);
            }

            for (int channel = 0; channel < 2; ++channel)
                for (int j = 0; j < numCombs; ++j)
                    store (slots[channel][j] + offset, v[channel][j]);
        }
    };

    // Four lanes, mono: the same with the first channel's combs alone.
    struct FourLaneMonoCombs
    {
        Float4 lowPass[2]; // combs 0-3, 4-7

        ORVANE_REVERB_INLINE void loadState (const Filters& filters) noexcept
        {
            for (int q = 0; q < 2; ++q)
                load (lowPass[q], filters.combLowPass[0] + 4 * q);
        }

        ORVANE_REVERB_INLINE void storeState (Filters& filters) const noexcept
        {
            for (int q = 0; q < 2; ++q)
                store (filters.combLowPass[0] + 4 * q, lowPass[q]);
        }

        ORVANE_REVERB_INLINE void process (float* const (&slots)[numChannels][numCombs], int offset, Piece& piece,
                                           int frame) noexcept
        {
            Float4 v[numCombs];
            Float4 sum = {};

            for (int j = 0; j < numCombs; ++j)
            {
                load (v[j], slots[0][j] + offset);
                sum += v[j];
            }

            store (piece.wetLeft + frame, sum);
            transpose (v[0], v[1], v[2], v[3]);
            transpose (v[4], v[5], v[6], v[7]);

            for (int k = 0; k < combGroupLength; ++k)
            {
                const FrameValues<Float4> values (piece, frame + k);

                for (int q = 0; q < 2; ++q)
                    values.step (lowPass[q], v[4 * q + k]);
            }

            transpose (v[0], v[1], v[2], v[3]);
            transpose (v[4], v[5], v[6], v[7]);

            for (int j = 0; j < numCombs; ++j)
                store (slots[0][j] + offset, v[j]);
        }
    };

    //==============================================================================
    // Eight lanes, stereo: comb j of the left channel in the lower half and of the right channel in
    // the upper half, so one sum gives both channels' four frames, and one transposition of each
    // half gives vectors of one frame of combs 0-3 (or 4-7) of both channels.
    struct EightLaneStereoCombs
    {
        Float8 lowPass[2]; // [combs 0-3, 4-7], left then right

        // Two loads joined in registers: writing the halves to memory and reading them back as one
        // would stall every load on the store it waits for.
        ORVANE_REVERB_INLINE static void loadHalves (Float8& value, const float* lower, const float* upper) noexcept
        {
            Float4 low, high;
            load (low, lower);
            load (high, upper);
            value = ORVANE_REVERB_CONCATENATE (low, high);
        }

        ORVANE_REVERB_INLINE static void storeHalves (float* lower, float* upper, const Float8& value) noexcept
        {
            store (lower, ORVANE_REVERB_LOWER_HALF (value));
            store (upper, ORVANE_REVERB_UPPER_HALF (value));
        }

        ORVANE_REVERB_INLINE void loadState (const Filters& filters) noexcept
        {
            for (int q = 0; q < 2; ++q)
                loadHalves (lowPass[q], filters.combLowPass[0] + 4 * q, filters.combLowPass[1] + 4 * q);
        }

        ORVANE_REVERB_INLINE void storeState (Filters& filters) const noexcept
        {
            for (int q = 0; q < 2; ++q)
                storeHalves (filters.combLowPass[0] + 4 * q, filters.combLowPass[1] + 4 * q, lowPass[q]);
        }

        ORVANE_REVERB_INLINE void process (float* const (&slots)[numChannels][numCombs], int offset, Piece& piece,
                                           int frame) noexcept
        {
            Float8 v[numCombs];
            Float8 sum = {};

            for (int j = 0; j < numCombs; ++j)
            {
                loadHalves (v[j], slots[0][j] + offset, slots[1][j] + offset);
                sum += v[j];
            }

            storeHalves (piece.wetLeft + frame, piece.wetRight + frame, sum);
            transpose (v[0], v[1], v[2], v[3]);
            transpose (v[4], v[5], v[6], v[7]);

            for (int k = 0; k < combGroupLength; ++k)
            {
                const FrameValues<Float8> values (piece, frame + k);

                for (int q = 0; q < 2; ++q)
                    values.step (lowPass[q], v[4 * q + k]);
            }

            transpose (v[0], v[1], v[2], v[3]);
            transpose (v[4], v[5], v[6], v[7]);

            for (int j = 0; j < numCombs; ++j)
                storeHalves (slots[0][j] + offset, slots[1][j] + offset, v[j]);
        }
    };
#endif
} // namespace reverbengine
