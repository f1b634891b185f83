#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace la::dsp
{

/** e^x in double precision, inline and branch-free: a relative error below 1e-12 over the
    range the audio code uses (results are clamped below e^-708 and above e^709). */
inline double fastExp (double x) noexcept
{
    constexpr double log2e = 1.4426950408889634;
    constexpr double ln2Hi = 6.93147180369123816490e-01;
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    constexpr double shifter = 6755399441055744.0; // 1.5 x 2^52: adding it rounds to an integer

    x = x < -708.0 ? -708.0 : (x > 709.0 ? 709.0 : x);

    const double kd = (x * log2e + shifter) - shifter;
    const double r = (x - kd * ln2Hi) - kd * ln2Lo; // |r| <= ln2 / 2

    // Taylor series to r^10 / 10!: the remainder is below 1e-12 relative for |r| <= ln2 / 2
    double p = 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;

    const auto k = (std::int64_t) kd;
    const auto bits = (std::uint64_t) (k + 1023) << 52;
    double scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    return p * scale;
}

/** 10^x through fastExp. */
inline double fastExp10 (double x) noexcept
{
    constexpr double ln10 = 2.302585092994045684;
    return fastExp (x * ln10);
}

/** tanh in double precision through fastExp; a power series near zero keeps the relative error
    small where 1 - e^-2x would cancel. */
inline double fastTanh (double x) noexcept
{
    const double ax = std::abs (x);

    if (ax < 0.125)
    {
        // x - x^3/3 + 2x^5/15 - 17x^7/315 + 62x^9/2835 - 1382x^11/155925: below 1e-13 relative
        const double x2 = x * x;
        double p = -1382.0 / 155925.0;
        p = p * x2 + 62.0 / 2835.0;
        p = p * x2 - 17.0 / 315.0;
        p = p * x2 + 2.0 / 15.0;
        p = p * x2 - 1.0 / 3.0;
        return x + x * x2 * p;
    }

    const double e = fastExp (-2.0 * ax);
    const double t = (1.0 - e) / (1.0 + e);
    return std::copysign (t, x);
}

} // namespace la::dsp
