// The in-memory board: commits are reported in any order, removals included.
#include <gtest/gtest.h>

#include "server/leaderboard/ranking.hpp"

namespace hs::server {
namespace {

std::vector<std::string> names(const Ranking& ranking) {
    std::vector<std::string> out;
    for (const LeaderboardEntry& e : ranking.top(10)) out.push_back(e.name);
    return out;
}

// A full board's write put out an entry whose own commit is reported only afterwards: that
// late report must not bring the entry back, while a later write of the same name counts.
TEST(Ranking, AnEntryPutOutBeforeItsOwnReportStaysOut) {
    Ranking ranking;
    ranking.offer("low", 5, 1);
    ranking.offer("high", 30, 3, {"nmid", 2, false});  // put out "mid", written at 2
    ranking.offer("mid", 10, 2);                       // its report, late
    EXPECT_EQ(names(ranking), (std::vector<std::string>{"high", "low"}));
    ranking.offer("mid", 20, 4);  // written again since
    EXPECT_EQ(names(ranking), (std::vector<std::string>{"high", "mid", "low"}));
    // A removal that comes after a newer write leaves the newer one.
    ranking.settle({"nmid", 2, false});
    EXPECT_EQ(ranking.size(), 3u);
    // Players' entries the same way.
    ranking.settle({"pp1", 6, false});
    ranking.replace("p1", "Zoe", 50, 6);
    EXPECT_EQ(ranking.size(), 3u);
}

TEST(Ranking, LetsInNoMoreThanTheCapCountingEntriesNotYetReported) {
    Ranking ranking;
    ranking.offer("a", 1, 1);
    EXPECT_TRUE(ranking.tryArrive(3));
    EXPECT_TRUE(ranking.tryArrive(3));
    EXPECT_FALSE(ranking.tryArrive(3)) << "1 held and 2 on their way";
    ranking.offer("b", 2, 2, {"", 0, true});
    EXPECT_FALSE(ranking.tryArrive(3)) << "2 held and 1 on its way";
    ranking.settle({"", 0, true});  // a write that stored nothing
    EXPECT_TRUE(ranking.tryArrive(3));
}

}  // namespace
}  // namespace hs::server
