#pragma once

#include "framework/dsp/Simd.h"

#include <vector>

namespace orvane::test
{

/** The instruction-set levels the signal kernels can run at on this processor, lowest first. */
inline std::vector<la::dsp::simd::Level> availableLevels()
{
    std::vector<la::dsp::simd::Level> levels;

    for (auto level : { la::dsp::simd::Level::baseline, la::dsp::simd::Level::avx2, la::dsp::simd::Level::avx512 })
        if (level <= la::dsp::simd::supported())
            levels.push_back (level);

    return levels;
}

/** Runs the kernels at one level for the life of a scope. */
struct ScopedLevel
{
    explicit ScopedLevel (la::dsp::simd::Level level) : previous (la::dsp::simd::active()) { la::dsp::simd::use (level); }
    ~ScopedLevel() { la::dsp::simd::use (previous); }

    ScopedLevel (const ScopedLevel&) = delete;
    ScopedLevel& operator= (const ScopedLevel&) = delete;

    la::dsp::simd::Level previous;
};

} // namespace orvane::test
