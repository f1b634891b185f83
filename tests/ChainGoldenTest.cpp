#include "ChainGolden.h"

#include <gtest/gtest.h>

#include <iterator>

namespace
{
namespace golden = orvane::test::golden;

const golden::StoredDigest stored[] = {
#include "ChainGoldenDigests.inc"
};

const std::vector<golden::Case>& table()
{
    static const auto cases = golden::cases();
    return cases;
}

TEST (ChainGolden, StoredDigestsCoverTheTable)
{
    ASSERT_EQ (std::size (stored), table().size());

    for (size_t i = 0; i < table().size(); ++i)
        EXPECT_EQ (stored[i].name, table()[i].name) << i;
}

class ChainGoldenCase : public testing::TestWithParam<size_t>
{
};

TEST_P (ChainGoldenCase, OutputIsBitForBitTheStoredOne)
{
    const auto index = GetParam();
    ASSERT_LT (index, std::size (stored));

    const auto& c = table()[index];
    const auto digest = golden::render (c);

    EXPECT_TRUE (digest == stored[index].digest) << "rendered " << golden::format (c.name, digest) << "\nstored   "
                                                 << golden::format (stored[index].name, stored[index].digest);
}

INSTANTIATE_TEST_SUITE_P (Cases, ChainGoldenCase, testing::Range<size_t> (0, golden::cases().size()),
                          [] (const testing::TestParamInfo<size_t>& param) { return table()[param.param].name; });
} // namespace
