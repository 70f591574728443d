// The mode selection shows the worlds as the game's renderer drew them (the shipped PNGs); a
// missing or broken picture file costs a warning and the painted picture, never the menu.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/log.hpp"
#include "platform/services/image.hpp"
#include "platform/ui/picture.hpp"
#include "scenes/app_free_runtime.hpp"
#include "scenes/assets.hpp"
#include "scenes/sprite_sheet.hpp"

namespace hs::test {
namespace {

namespace fs = std::filesystem;

struct Shown {
    const char* widget;
    const char* file;
};
// The order matters to the second test, which deletes the file of entry 0 and cuts the file of
// entry 1 short.
constexpr Shown kShown[] = {{"Env_Jungle", "menu/env_jungle.png"},
                            {"Env_Island", "menu/env_island.png"}};

// Looks the widget up in the open scene, so a Runtime with the menu loaded must be alive. A
// missing widget or picture is noted as a failure and gives null, which callers check before
// reading pixels.
std::shared_ptr<const Image> shownBy(const char* widget) {
    GameObject* o = find(widget);
    const Picture* picture = o ? o->getComponent<Picture>() : nullptr;
    EXPECT_TRUE(picture) << "no picture " << widget;
    return picture ? RuntimeSprites::get(picture->sprite) : nullptr;
}

TEST(WorldPictures, TheModeScreenShowsTheShippedRenderedPictures) {
    Runtime rt;
    ASSERT_TRUE(rt.openGameScene(kMenuScene));
    for (const Shown& s : kShown) {
        SCOPED_TRACE(s.widget);
        std::string error;
        auto file = loadImageFile(assetPath(s.file), error);
        ASSERT_TRUE(file) << s.file << ": " << error;
        EXPECT_EQ(file->width, kWorldPictureWidth);
        EXPECT_EQ(file->height, kWorldPictureHeight);
        auto shown = shownBy(s.widget);
        ASSERT_TRUE(shown);
        // Compared inside EXPECT_TRUE so that a mismatch prints the message below and not the
        // pixel bytes.
        EXPECT_TRUE(shown->rgba == file->rgba)
            << "the screen shows another picture than " << s.file;
    }
}

TEST(WorldPictures, AMissingOrBrokenPictureWarnsAndShowsThePaintedOne) {
    const fs::path shipped = assetsDirectory();
    const fs::path dir =
        fs::temp_directory_path() / ("hs-world-pictures-" + std::to_string(getpid()));
    // Clears what an earlier process with the same id may have left, so the copy starts from
    // nothing.
    fs::remove_all(dir);
    fs::copy(shipped, dir, fs::copy_options::recursive);
    fs::remove(dir / kShown[0].file);
    const auto broken = dir / kShown[1].file;
    fs::resize_file(broken, fs::file_size(broken) / 2);  // a download or copy cut short
    setAssetsDirectory(dir);
    {
        // Created before the Runtime, so warnings logged while content is registered and the scene
        // opens are caught.
        log::Capture logs;
        Runtime rt;
        ASSERT_TRUE(rt.openGameScene(kMenuScene));
        for (const Shown& s : kShown) {
            SCOPED_TRACE(s.widget);
            EXPECT_TRUE(logs.contains("World picture " + (dir / s.file).string() + ": "))
                << "no warning names " << s.file;
            auto shown = shownBy(s.widget);
            ASSERT_TRUE(shown);
            // The size is how this test recognises the painted picture.
            EXPECT_EQ(shown->width, 480) << "not the painted picture";
            EXPECT_EQ(shown->height, 280);
        }
    }
    // The inner block has already destroyed the Runtime, so no engine is running when the assets
    // directory changes back and the copy is deleted.
    setAssetsDirectory(shipped);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace hs::test
