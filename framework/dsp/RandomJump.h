#pragma once

#include <cstdint>
#include <cstring>

/** juce::Random's generator, to jump ahead in its sequence and to make its draws in bulk:
    seed' = (seed x 0x5deece66d + 11) mod 2^48, and nextDouble() is the new seed's upper 32 bits
    over 2^32. Steps compose: k steps are one step with the multiplier and increment of a jump by
    k. Always inlined, for the reason given in FastMath.h. */
namespace la::dsp::lcg
{

constexpr std::uint64_t mask = (std::uint64_t (1) << 48) - 1;

struct Jump
{
    std::uint64_t multiplier, increment;
};

constexpr Jump oneStep { 0x5deece66dull, 11 };

/** The jump that makes `first`, then `second`. */
[[gnu::always_inline]] constexpr Jump compose (Jump first, Jump second) noexcept
{
    // second (first (s)) = m2 (m1 s + c1) + c2
    return { (first.multiplier * second.multiplier) & mask, (first.increment * second.multiplier + second.increment) & mask };
}

[[gnu::always_inline]] constexpr std::uint64_t apply (Jump jump, std::uint64_t seed) noexcept
{
    // only the seed's lower 48 bits count, as in juce::Random
    return (seed * jump.multiplier + jump.increment) & mask;
}

/** The seed after `steps` draws. */
[[gnu::always_inline]] inline std::uint64_t advance (std::uint64_t seed, int steps) noexcept
{
    auto jump = oneStep;

    for (; steps > 0; steps >>= 1)
    {
        if ((steps & 1) != 0)
            seed = apply (jump, seed);

        jump = compose (jump, jump);
    }

    return seed;
}

/** The draw a seed gives: (double) (uint32) (seed >> 16) / 2^32, exactly. The integer goes into
    the mantissa of 2^52 and the 2^52 is taken off again, which vectorises without an integer
    conversion. */
[[gnu::always_inline]] inline double draw (std::uint64_t seed) noexcept
{
    const std::uint64_t bits = 0x4330000000000000ull | ((seed >> 16) & 0xffffffffull);
    double value;
    std::memcpy (&value, &bits, sizeof (value));
    return (value - 4503599627370496.0) * (1.0 / 4294967296.0);
}

} // namespace la::dsp::lcg
