/*
 * Feeds version texts to SemanticVersion and compares the parsed numbers and validity flag, then
 * checks the ordering that SemanticVersionPair builds on such texts. Both tests are tables, so a
 * new rule needs only a new row.
 */
#include "ui/infrastructure/SemanticVersion.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace vantor
{
namespace
{

TEST (SemanticVersion, ReadsThreePartVersions)
{
    struct Case
    {
        const char* text;
        bool valid;
        int major, minor, patch;
    };

    // An invalid text must also leave all three numbers at 0: "1.2" does not keep its 1 and 2. The
    // limit is symmetric, so -2147483648 reads as -2147483647.
    const std::vector<Case> cases = {
        { "1.2.3", true, 1, 2, 3 },
        { "v1.2.3", true, 1, 2, 3 },
        { "V2.0.1", true, 2, 0, 1 },
        { "1.v2.3v", true, 1, 2, 3 },   // every v goes, wherever it is
        { "10.20.300", true, 10, 20, 300 },
        { "1.2.3beta", true, 1, 2, 3 }, // leading digits of each part
        { "1.x.3", true, 1, 0, 3 },     // a part without digits reads 0
        { "4294967297.0.0", true, std::numeric_limits<int>::max(), 0, 0 }, // too large: held, not wrapped
        { "-2147483648.1.99999999999", true, -std::numeric_limits<int>::max(), 1, std::numeric_limits<int>::max() },
        { "1.2", false, 0, 0, 0 },
        { "1.2.3.4", false, 0, 0, 0 },
        { "", false, 0, 0, 0 },
        { "version", false, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        const SemanticVersion v (c.text);
        EXPECT_EQ (v.isValid, c.valid) << c.text;
        EXPECT_EQ (v.majorVersion, c.major) << c.text;
        EXPECT_EQ (v.minorVersion, c.minor) << c.text;
        EXPECT_EQ (v.patchVersion, c.patch) << c.text;
    }
}

TEST (SemanticVersion, PairTellsWhetherTheFirstIsOlder)
{
    struct Case
    {
        const char* first;
        const char* second;
        bool older;
    };

    // Equal versions are not older. The last row depends on large parts being held at the int
    // limit: 4294967297 is 2^32 + 1 and would wrap to 1, making 4.0.0 the newer one.
    const std::vector<Case> cases = {
        { "1.2.3", "1.2.4", true },
        { "1.3.0", "1.2.9", false },
        { "1.2.3", "1.2.3", false },
        { "1.9.9", "2.0.0", true },
        { "2.0.0", "1.9.9", false },
        { "1.2.10", "1.2.9", false }, // numbers, not text
        { "v1.0.0", "1.0.1", true },
        { "1.2", "0.0.1", true },     // an unreadable version counts as 0.0.0
        { "4.0.0", "4294967297.0.0", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SemanticVersionPair (c.first, c.second).isFirstOlder(), c.older) << c.first << " / " << c.second;
}

} // namespace
} // namespace vantor
