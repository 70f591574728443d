#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scenes/assets.hpp"
#include "scenes/gameplay_world.hpp"

namespace hs {
namespace {

class GameplayWorlds : public ::testing::TestWithParam<const char*> {};

TEST_P(GameplayWorlds, EveryHidingPointLiesOnTheMeshAndIsReachableFromBothSpawns) {
    std::string error;
    auto world = prepareGameplayWorld(assetPath(GetParam()), {}, error);
    ASSERT_TRUE(world) << error;
    const SceneLayout& layout = *world->layout;
    EXPECT_GE(layout.hidingPoints.size(), 49u);
    // The order of entries in the scene file matters: the first kProperHidingPlaces must carry a
    // spot size, while this test asks nothing of the later ones.
    for (int i = 0; i < kProperHidingPlaces; ++i) EXPECT_TRUE(layout.hidingPoints[i].spotSize) << i;
    EXPECT_GE(layout.enemySpawns.size(), 3u);
    EXPECT_FALSE(layout.water.empty());
    EXPECT_GT(layout.settings.hideTimer, 0);
    EXPECT_GT(layout.settings.seekTimer, 0);
    // prepareGameplayWorld checks reachability; check a path is also plausible in length.
    for (std::size_t i = 0; i < kProperHidingPlaces; ++i) {
        auto path =
            world->navMesh->findPath(layout.playerSpawn.position, layout.hidingPoints[i].position);
        // An upper bound on length says nothing about a path that does not exist, so emptiness is
        // ruled out first.
        ASSERT_FALSE(path.empty()) << i;
        EXPECT_LT(NavMesh::pathLength(path), 600) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Both, GameplayWorlds,
                         ::testing::Values("scenes/scene01.json", "scenes/scene02.json"));

// One way to spoil the scene file. The name becomes both the temporary file's name and the test's,
// so it must be unique and hold only letters, digits and underscores.
struct Broken {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    std::string (*edit)(std::string);
    const char* expected;  // FIELD: PROBLEM part of the message
};

// Changes the first match only. If `from` is absent the text comes back as it was, and the case
// then fails because the valid file is accepted.
std::string replace(std::string text, const std::string& from, const std::string& to) {
    auto at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class GameplayWorldRejects : public ::testing::TestWithParam<Broken> {};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const Broken& b, std::ostream* os) {
    *os << b.name;
}

TEST_P(GameplayWorldRejects, BadFilesNamingTheFileAndTheField) {
    std::ifstream in(assetPath("scenes/scene01.json"));
    std::string text{std::istreambuf_iterator<char>(in), {}};
    auto dir = std::filesystem::temp_directory_path() / "hs-scene-reject";
    std::filesystem::create_directories(dir);
    auto file = dir / (std::string(GetParam().name) + ".json");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back.
    std::ofstream(file) << GetParam().edit(text);
    std::string error;
    EXPECT_FALSE(prepareGameplayWorld(file.string(), {}, error));
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GameplayWorldRejects,
    ::testing::Values(
        Broken{"not_json", [](std::string json) { return json.substr(0, json.size() / 2); },
               "not valid JSON"},
        Broken{
            "zero_clock",
            [](std::string json) { return replace(json, "\"hideTimer\": 20", "\"hideTimer\": 0"); },
            "settings.hideTimer: 0 is out of range"},
        Broken{"no_name",
               [](std::string json) { return replace(json, "\"name\": \"Scene01\",", ""); },
               "name: missing"},
        Broken{"too_few_points",
               [](std::string json) {
                   // Keep the first 20 entries (one a line) and drop the rest.
                   auto at = json.find("\"hidingPoints\": [");
                   for (int line = 0; line < 21; ++line) at = json.find('\n', at) + 1;
                   auto end = json.find("\n  ]", at);
                   json.erase(at - 1, end - at + 1);
                   return replace(json, "},\n  ]", "}\n  ]");
               },
               "hidingPoints: has"},
        Broken{"point_in_a_rock",
               [](std::string json) {
                   return replace(json, "{\"position\": [-16.4, 0, -70]",
                                  "{\"position\": [-20, 0, -70]");
               },
               "hidingPoints[6].position: off the navigation mesh"},
        Broken{"missing_spot",
               [](std::string json) {
                   return replace(json, "{\"position\": [-60, 0, 55], \"spot\": [3, 3, 3]}",
                                  "{\"position\": [-60, 0, 55]}");
               },
               "hidingPoints[0].spot: missing"},
        Broken{"wrong_name",
               [](std::string json) {
                   return replace(json, "\"name\": \"Scene01\"", "\"name\": \"Scene07\"");
               },
               "name: expected \"Scene01\" or \"Scene02\""},
        Broken{"negative_spot",
               [](std::string json) {
                   return replace(json, "{\"position\": [-60, 0, 55], \"spot\": [3, 3, 3]}",
                                  "{\"position\": [-60, 0, 55], \"spot\": [-3, 3, 3]}");
               },
               "hidingPoints[0].spot: every extent must be above 0"},
        Broken{"negative_water",
               [](std::string json) {
                   return replace(json, "\"size\": [9, 4, 46.8]", "\"size\": [9, -4, 46.8]");
               },
               "water[0].size: every extent must be above 0"},
        Broken{"number_past_a_float",
               [](std::string json) {
                   return replace(json, "{\"position\": [-60, 0, 55], \"spot\"",
                                  "{\"position\": [1e39, 0, 55], \"spot\"");
               },
               "hidingPoints[0].position: expected [x, y, z] of numbers"},
        Broken{"point_beyond_the_ground",
               [](std::string json) {
                   return replace(json, "{\"position\": [-60, 0, 55], \"spot\"",
                                  "{\"position\": [-6000, 0, 55], \"spot\"");
               },
               "hidingPoints[0].position: [-6000, 0, 55] lies outside the ground"},
        Broken{"spawn_beyond_the_ground",
               [](std::string json) {
                   return replace(json, "\"player\": {\"position\": [-58, 0, -66]",
                                  "\"player\": {\"position\": [0, 0, -500]");
               },
               "spawns.player.position: [0, 0, -500] lies outside the ground"},
        Broken{"scatter_sizes_upside_down",
               [](std::string json) {
                   return replace(json, "\"sizeMin\": [0.3, 7, 2.5]",
                                  "\"sizeMin\": [0.3, 70, 2.5]");
               },
               "scatter[0].sizeMax: must not be smaller than sizeMin"},
        Broken{"scatter_negative_sizes",
               [](std::string json) {
                   return replace(json, "\"sizeMin\": [0.3, 7, 2.5]",
                                  "\"sizeMin\": [-0.3, 7, 2.5]");
               },
               "scatter[0].sizeMin: every extent must be above 0"},
        Broken{"scatter_area_upside_down",
               [](std::string json) {
                   return replace(json, "\"areaMin\": [-96, 0, -96], \"areaMax\": [96, 0, 96]",
                                  "\"areaMin\": [96, 0, 96], \"areaMax\": [-96, 0, -96]");
               },
               "scatter[0].areaMax: must not lie below areaMin"},
        Broken{"fifty_thousand_obstacles",
               [](std::string json) {
                   std::string many;
                   for (int i = 0; i < 50000; ++i)
                       many += "{\"kind\": \"rock\", \"position\": [" +
                               std::to_string(i % 190 - 95) + ", 0, " +
                               std::to_string(i / 190 % 190 - 95) + "], \"size\": [1, 1, 1]},\n";
                   return replace(json, "\"obstacles\": [\n", "\"obstacles\": [\n" + many);
               },
               "obstacles: has 50026 entries, at most 5000"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace hs
