/*
 * Renders each golden case at each instruction-set level the machine supports and compares it, bit
 * for bit, with the stored digest of the same index. The stored lines and the table must match in
 * count and in name order, which the first test checks.
 */
#include "ChainGolden.h"
#include "SimdLevels.h"

#include <gtest/gtest.h>

#include <iterator>
#include <tuple>

namespace
{
namespace golden = orvane::test::golden;
using la::dsp::simd::Level;

const golden::StoredDigest stored[] = {
#include "ChainGoldenDigests.inc"
};

const std::vector<golden::Case>& table()
{
    // Built once and kept, so every test and every parameter name reads the same table.
    static const auto cases = golden::cases();
    return cases;
}

TEST (ChainGolden, StoredDigestsCoverTheTable)
{
    ASSERT_EQ (std::size (stored), table().size());

    for (size_t i = 0; i < table().size(); ++i)
        EXPECT_EQ (stored[i].name, table()[i].name) << i;
}

class ChainGoldenCase : public testing::TestWithParam<std::tuple<size_t, Level>>
{
};

// Every case at every instruction-set level this processor has: each must give the stored sound.
TEST_P (ChainGoldenCase, OutputIsBitForBitTheStoredOne)
{
    const auto [index, level] = GetParam();
    ASSERT_LT (index, std::size (stored));

    // Levels above the machine's support are skipped, not failed.
    if (level > la::dsp::simd::supported())
        GTEST_SKIP() << "this processor lacks " << la::dsp::simd::name (level);

    // Forces the level for this render only; the assert confirms it took effect.
    const orvane::test::ScopedLevel scope (level);
    ASSERT_EQ (la::dsp::simd::active(), level);

    const auto& c = table()[index];
    const auto digest = golden::render (c);

    EXPECT_TRUE (digest == stored[index].digest) << "rendered " << golden::format (c.name, digest) << "\nstored   "
                                                 << golden::format (stored[index].name, stored[index].digest);
}

// The index range comes from a separate cases() call made at registration.
INSTANTIATE_TEST_SUITE_P (Cases, ChainGoldenCase,
                          testing::Combine (testing::Range<size_t> (0, golden::cases().size()),
                                            testing::Values (Level::baseline, Level::avx2, Level::avx512)),
                          [] (const testing::TestParamInfo<std::tuple<size_t, Level>>& param) {
                              return table()[std::get<0> (param.param)].name + "_" + la::dsp::simd::name (std::get<1> (param.param));
                          });
} // namespace
