// Which jobs may hold one database at once.

#include "common/RunningOperations.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using Use = DatabaseHold::Use;

// A first hold, then whether a second one on the same database is granted
// while the first lives, and once it has gone.
TEST(DatabaseHold, ReadersShareAndAChangingJobHoldsAlone)
{
    const struct {
        Use first;
        Use second;
        bool shared;
    } cases[] = {
        {Use::Reading, Use::Reading, true},
        {Use::Reading, Use::Changing, false},
        {Use::Changing, Use::Reading, false},
        {Use::Changing, Use::Changing, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.first) * 2 + int(c.second));
        auto first = std::make_unique<DatabaseHold>("zorvsoftdb_held", c.first);
        ASSERT_TRUE(first->Held());
        EXPECT_EQ(DatabaseHold("zorvsoftdb_held", c.second).Held(), c.shared);
        EXPECT_TRUE(DatabaseHold("zorvsoftdb_other", Use::Changing).Held());
        EXPECT_TRUE(DatabaseHold("Zorvsoftdb_held", Use::Changing).Held()) << "another name on the server";
        first.reset();
        EXPECT_TRUE(DatabaseHold("zorvsoftdb_held", c.second).Held());
    }
}

// A refused hold takes nothing: the database is free once the job that
// held it has let go.
TEST(DatabaseHold, RefusedHoldLeavesNothingBehind)
{
    std::optional<DatabaseHold> reader1(std::in_place, "zorvsoftdb_held", Use::Reading);
    std::optional<DatabaseHold> reader2(std::in_place, "zorvsoftdb_held", Use::Reading);
    EXPECT_FALSE(DatabaseHold("zorvsoftdb_held", Use::Changing).Held());
    reader1.reset();
    EXPECT_FALSE(DatabaseHold("zorvsoftdb_held", Use::Changing).Held());
    reader2.reset();
    EXPECT_TRUE(DatabaseHold("zorvsoftdb_held", Use::Changing).Held());
}

}
