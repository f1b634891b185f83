#pragma once

namespace la::dsp::simd
{

/** Instruction sets the signal kernels are built for, in rising order. Every level computes the
    same results, bit for bit: the kernels use no fused multiply-add and no reordered arithmetic,
    only wider registers. */
enum class Level
{
    baseline, // the build's own target (SSE2 on x86-64)
    avx2,     // x86-64-v3: AVX2
    avx512    // x86-64-v4: AVX-512
};

/** The highest level both the processor and this build support. */
Level supported() noexcept;

/** The level the kernels run at: the supported one, chosen when the library is loaded, unless
    use() chose a lower one. */
Level active() noexcept;

/** Runs the kernels at the given level, or at the supported one when that is lower; returns the
    level now in use. For tests and benchmarks; not while audio is being processed. */
Level use (Level level) noexcept;

const char* name (Level level) noexcept;

/** The table of kernels built for the active level. */
template <typename Table>
const Table& pick (const Table& baseline, const Table& avx2, const Table& avx512) noexcept
{
    switch (active())
    {
        case Level::avx512: return avx512;
        case Level::avx2: return avx2;
        case Level::baseline:
        default: return baseline;
    }
}

} // namespace la::dsp::simd
