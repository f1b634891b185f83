#pragma once

#include <cstdint>

namespace la::dsp
{

/** The constant part of a ladder filter, as the filter loop reads it. */
struct LadderSettings
{
    float A[5]; // output mix of the five stages
    float comp, drive, drive2, gain, gain2;
    const float* tableValues; // the saturator's lookup table: its points and a guard point
    const float* tableDeltas; // each point's difference to the next
    float tableScaler, tableOffset, tableMin, tableMax;
};

/** One channel of a Lagrange delay line as the kernels see it: `size` samples with the first
    three mirrored behind the end, and the read and write positions, which the kernels move. */
struct LineChannel
{
    float* samples;
    int size;
    int readPos, writePos;
};

/** One compressor stage of a limiter: a peak envelope, and wherever it reaches the threshold a
    gain of (envelope / threshold)^exponent. */
struct CompressorStage
{
    float attack, release, threshold, thresholdInverse, exponent;
};

/** The per-sample loops of the framework's signal code. The table is built once for each
    instruction-set level (see Simd.h); every level computes the same results bit for bit. Each
    loop keeps its recursive state in locals while it runs and writes it back at the end. Loops
    for two channels run both recursions side by side, so that they overlap in the processor. */
struct SignalKernels
{
    /** n reads of a Lagrange line at per-sample delays, limited to 0 .. maxDelay: the same as n
        calls of LagrangeDelayLine::popSample (channel, delay). */
    void (*lagrangeRead) (LineChannel& line, const float* delays, float maxDelay, float* out, int n);

    /** n writes: the same as n calls of LagrangeDelayLine::pushSample. */
    void (*lagrangeWrite) (LineChannel& line, const float* in, int n);

    /** Per sample a read as above, then the write of a one-pole smoothing of in[i]:
        state = (state - in[i]) x coefficient + in[i]. With coefficient 0 the written sample is
        in[i] itself. */
    void (*lagrangeReadWriteSmoothed) (LineChannel& line, const float* delays, float maxDelay, const float* in, float* out, int n,
                                       float& state, float coefficient);

    /** The same over two lines side by side. */
    void (*lagrangeReadWriteSmoothedPair) (LineChannel& line0, LineChannel& line1, const float* delays0, const float* delays1,
                                           float maxDelay, const float* in0, const float* in1, float* out0, float* out1, int n,
                                           float& state0, float& state1, float coefficient);

    /** A peak envelope follower over one channel (in may equal out). */
    void (*follow) (const float* in, float* out, int n, float& state, float attack, float release);

    /** The same over two channels. */
    void (*followPair) (const float* in0, const float* in1, float* out0, float* out1, int n, float& state0, float& state1,
                        float attack, float release);

    /** A ladder filter over any number of channels, in place. cutoff and resonance hold one
        smoothed value per sample; states hold five floats per channel. */
    void (*ladder) (float* const* channels, int numChannels, int n, float* states, const float* cutoff, const float* resonance,
                    const LadderSettings& settings);

    /** A limiter's two compressor stages, one after the other, over one channel in place. */
    void (*compress) (float* samples, int n, const CompressorStage& first, const CompressorStage& second, float& firstState,
                      float& secondState);

    /** The same over two channels. */
    void (*compressPair) (float* samples0, float* samples1, int n, const CompressorStage& first, const CompressorStage& second,
                          float* firstStates, float* secondStates);

    /** n draws of juce::Random::nextDouble() from a generator whose seed is given; returns the
        seed after them. */
    std::uint64_t (*fillUniform) (std::uint64_t seed, double* out, int n);

    /** out[i] = min (2m, 1) x wet + min (2 (1 - m), 1) x out[i] for the mix amounts m. */
    void (*mixDryWet) (float* inOut, const float* wet, const float* mix, int n);
};

/** The kernels of the active level. */
const SignalKernels& signalKernels() noexcept;

} // namespace la::dsp
