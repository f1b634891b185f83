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

/** A style's shaper at a drive d (0..1) in three steps: the arguments of its tanh terms, then the
    result from the tanh values. Style D has two tanh terms, the others one (their second
    argument is unused). The kernels run the steps as separate passes, which keeps each sample's
    chain of dependent operations short. */
template <int style>
struct Shaper
{
    [[gnu::always_inline]] static double argument (double x, double d) noexcept
    {
        if constexpr (style == styleA)
        {
            const auto k = 5.0 * d;
            const auto u = k * x;
            const auto u2 = u * u;
            return u2 * u2 - u2 + u;
        }
        else if constexpr (style == styleB)
        {
            const auto twoX = 2.0 * x;
            const auto t2 = twoX * twoX;
            return t2 * t2;
        }
        else if constexpr (style == styleC)
        {
            const auto k = 8.0 * d;
            const auto u = k * x;
            return u * u * u + 1.5 * u * u + u;
        }
        else
        {
            return 2.5 * x;
        }
    }

    [[gnu::always_inline]] static double secondArgument (double x) noexcept { return 4.0 * x; }

    [[gnu::always_inline]] static double result (double x, double d, double tanh1, double tanh2) noexcept
    {
        if constexpr (style == styleA)
            return tanh1 / (5.0 * d);
        else if constexpr (style == styleB)
            return d * (x > 0.0 ? tanh1 : 0.0) + (1.0 - d) * x;
        else if constexpr (style == styleC)
            return tanh1 / (8.0 * d);
        else
            return d * tanh1 * tanh2 + (1.0 - d) * x;
    }

    static constexpr bool twoTerms = style == styleD;
};

/** The style's shaper at a drive d (0..1):
    A: tanh (u^4 - u^2 + u) / k with u = k x, k = 5 d;
    B: d tanh ((2x)^4) for x > 0, else 0, plus (1 - d) x;
    C: tanh (u^3 + 1.5 u^2 + u) / k with u = k x, k = 8 d;
    D: d tanh (2.5 x) tanh (4 x) + (1 - d) x. */
template <int style>
[[gnu::always_inline]] inline double shape (double x, double d) noexcept
{
    using S = Shaper<style>;
    const auto tanh1 = la::dsp::fastTanh (S::argument (x, d));
    const auto tanh2 = S::twoTerms ? la::dsp::fastTanh (S::secondArgument (x)) : 0.0;
    return S::result (x, d, tanh1, tanh2);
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
