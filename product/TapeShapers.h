#pragma once

#include "framework/dsp/FastMath.h"

/** The tape stage's sample formulas in double precision, shared by the stage's interface and its
    kernels. Always inlined, for the reason given in FastMath.h. */
namespace tape
{

enum Style : int
{
    styleA,
    styleB,
    styleC,
    styleD
};

/** The style's shaper at a drive d (0..1). */
template <int style>
[[gnu::always_inline]] inline double shape (double x, double d) noexcept
{
    if constexpr (style == styleA)
    {
        const auto k = 5.0 * d;
        const auto u = k * x;
        const auto u2 = u * u;
        return la::dsp::fastTanh (u2 * u2 - u2 + u) / k;
    }
    else if constexpr (style == styleB)
    {
        const auto twoX = 2.0 * x;
        const auto t2 = twoX * twoX;
        return d * (x > 0.0 ? la::dsp::fastTanh (t2 * t2) : 0.0) + (1.0 - d) * x;
    }
    else if constexpr (style == styleC)
    {
        const auto k = 8.0 * d;
        const auto u = k * x;
        return la::dsp::fastTanh (u * u * u + 1.5 * u * u + u) / k;
    }
    else
    {
        return d * la::dsp::fastTanh (2.5 * x) * la::dsp::fastTanh (4.0 * x) + (1.0 - d) * x;
    }
}

/** The fuzz noise level added to a sample: 10^(L / 20) for L = gate x r x fuzz x 68 - 80 dB. */
[[gnu::always_inline]] inline double noiseLevel (double gate, double r, double fuzz) noexcept
{
    return la::dsp::fastExp10 ((gate * r * fuzz * 68.0 - 80.0) * 0.05);
}

/** The same without the envelope gate: a gate of exactly 1 changes nothing in the product. */
[[gnu::always_inline]] inline double noiseLevel (double r, double fuzz) noexcept
{
    return la::dsp::fastExp10 ((r * fuzz * 68.0 - 80.0) * 0.05);
}

} // namespace tape
