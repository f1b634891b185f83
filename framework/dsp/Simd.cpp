#include "framework/dsp/Simd.h"

#include <atomic>

namespace la::dsp::simd
{
namespace
{
Level detect() noexcept
{
#if ORVANE_SIMD_X86
    __builtin_cpu_init();

    // Feature by feature rather than by level name, which only GCC knows. The AVX answers
    // also say whether the operating system saves the wide registers. Every processor with
    // these also has the level's smaller additions (LZCNT, MOVBE, F16C).
    const bool v3 = __builtin_cpu_supports ("avx") && __builtin_cpu_supports ("avx2")
                    && __builtin_cpu_supports ("fma") && __builtin_cpu_supports ("bmi")
                    && __builtin_cpu_supports ("bmi2");

    const bool v4 = v3 && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512bw")
                    && __builtin_cpu_supports ("avx512cd") && __builtin_cpu_supports ("avx512dq")
                    && __builtin_cpu_supports ("avx512vl");

    if (v4)
        return Level::avx512;

    if (v3)
        return Level::avx2;
#endif

    return Level::baseline;
}

constexpr int notChosen = -1;
std::atomic<int> chosenLevel { notChosen };               // constant-initialised, so valid before any other static
[[maybe_unused]] const Level loadTimeLevel = supported(); // detects while the library loads, not on the audio thread
} // namespace

Level supported() noexcept
{
    static const Level level = detect();
    return level;
}

Level active() noexcept
{
    const auto chosen = chosenLevel.load (std::memory_order_relaxed);
    return chosen == notChosen ? supported() : static_cast<Level> (chosen);
}

Level use (Level level) noexcept
{
    const auto chosen = level < supported() ? level : supported();
    chosenLevel.store (static_cast<int> (chosen), std::memory_order_relaxed);
    return chosen;
}

const char* name (Level level) noexcept
{
    switch (level)
    {
        case Level::avx512: return "avx512";
        case Level::avx2: return "avx2";
        case Level::baseline:
        default: return "baseline";
    }
}

} // namespace la::dsp::simd
