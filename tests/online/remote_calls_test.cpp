// The game's remote-call names and the relay's allow-list file are the same list.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "online/remote_calls.hpp"
#include "scenes/assets.hpp"

namespace hs {
namespace {

TEST(RemoteCalls, TheAllowListFileHoldsExactlyTheGamesNames) {
    std::ifstream in(assetPath("online/remote_calls.txt"));
    ASSERT_TRUE(in) << "assets/online/remote_calls.txt is missing";
    std::vector<std::string> listed;
    // Blank lines and lines starting with # are skipped. The rest is compared as whole lines, so a
    // trailing space would make a different name.
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') listed.push_back(line);
    const std::vector<std::string> game = rpc::remoteCallNames();
    // Sets drop repeats: three lines with one name twice give a set of two, and the sizes differ.
    const std::set<std::string> inFile(listed.begin(), listed.end()),
        inGame(game.begin(), game.end());
    EXPECT_EQ(inFile.size(), listed.size()) << "a name is listed twice";
    EXPECT_EQ(inGame.size(), game.size()) << "the game's table repeats a name";
    // Checked in both directions, so a failure names the entry and the side that lacks it.
    for (const std::string& n : game)
        EXPECT_TRUE(inFile.count(n)) << n << ": sent by the game, refused by the relay";
    for (const std::string& n : listed)
        EXPECT_TRUE(inGame.count(n)) << n << ": allowed by the relay, unknown to the game";
}

}  // namespace
}  // namespace hs
