#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Every function here is always inlined: the signal kernels are built once per instruction set,
// and an out-of-line copy of a shared inline function could end up, at link time, built for
// another instruction set than its caller.

namespace la::dsp
{

namespace detail
{
/** Splits y into k ln2 + r with |r| <= ln2 / 2 and returns 2^k; q receives e^r - 1. Branch-free,
    so loops over it vectorise. Arguments are limited to -708 .. 709. */
[[gnu::always_inline]] inline double reduceExp (double y, double& q) noexcept
{
    constexpr double log2e = 1.4426950408889634;
    constexpr double ln2Hi = 6.93147180369123816490e-01;
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    constexpr double shifter = 6755399441055744.0; // 1.5 x 2^52: adding it rounds to an integer

    y = y > 709.0 ? 709.0 : y;
    y = y < -708.0 ? -708.0 : y;

    const double shifted = y * log2e + shifter; // k = round (y / ln 2) sits in the low bits
    const double kd = shifted - shifter;
    const double r = (y - kd * ln2Hi) - kd * ln2Lo;

    // e^r - 1 as its Taylor series to r^11 / 11!: the remainder is below 1e-13 relative
    double p = 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    q = p * r;

    // 2^k from the low bits of the shifted value, without a conversion to an integer
    std::uint64_t bits;
    std::memcpy (&bits, &shifted, sizeof (bits));
    bits = (bits + 1023) << 52;
    double scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    return scale;
}
} // namespace detail

/** e^x in double precision, inline and branch-free: a relative error below 1e-13 over the range
    the audio code uses (results are clamped below e^-708 and above e^709). */
[[gnu::always_inline]] inline double fastExp (double x) noexcept
{
    double q;
    const double scale = detail::reduceExp (x, q);
    return scale * q + scale;
}

/** e^x - 1, accurate also where it is tiny. */
[[gnu::always_inline]] inline double fastExpm1 (double x) noexcept
{
    double q;
    const double scale = detail::reduceExp (x, q);
    return scale * q + (scale - 1.0);
}

/** 10^x through fastExp. */
[[gnu::always_inline]] inline double fastExp10 (double x) noexcept
{
    constexpr double ln10 = 2.302585092994045684;
    return fastExp (x * ln10);
}

/** fastTanh's first step: e^2x - 1. Loops whose chains are long split tanh in its two steps. */
[[gnu::always_inline]] inline double tanhExpm1 (double x) noexcept
{
    x = x > 40.0 ? 40.0 : x; // tanh is 1 to double precision beyond 20
    x = x < -40.0 ? -40.0 : x;
    return fastExpm1 (2.0 * x);
}

/** fastTanh's second step, from m = e^2x - 1. */
[[gnu::always_inline]] inline double tanhFromExpm1 (double m) noexcept
{
    return m / (m + 2.0);
}

/** tanh in double precision, as (e^2x - 1) / (e^2x + 1) through fastExpm1, so that small
    arguments keep their relative precision; branch-free. */
[[gnu::always_inline]] inline double fastTanh (double x) noexcept
{
    return tanhFromExpm1 (tanhExpm1 (x));
}

} // namespace la::dsp
