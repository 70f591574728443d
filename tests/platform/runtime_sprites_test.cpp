// Pictures made on first use, and picture files checked before they are decoded.
#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/services/image.hpp"

namespace hs {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<const Image> square(int side) {
    auto image = std::make_shared<Image>();
    image->width = image->height = side;
    image->rgba.assign(static_cast<std::size_t>(side) * side * 4, 200);
    return image;
}

TEST(RuntimeSprites, ALazyPictureIsMadeOnItsFirstGetOnlyAndOnce) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> then;  // after putLazy, before any get
        int madeAfterTwoGets;
        bool shown;
    } cases[] = {
        {"asked for twice", [](const std::string&) {}, 1, true},
        {"replaced by a picture first",
         [](const std::string& name) { RuntimeSprites::put(name, square(2)); }, 0, true},
        {"removed first", [](const std::string& name) { RuntimeSprites::remove(name); }, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("test/lazy/") + c.what;
        int made = 0;
        RuntimeSprites::putLazy(name, [&made] {
            ++made;
            return square(4);
        });
        EXPECT_EQ(made, 0) << "made before it was asked for";
        c.then(name);
        auto first = RuntimeSprites::get(name), second = RuntimeSprites::get(name);
        EXPECT_EQ(made, c.madeAfterTwoGets);
        EXPECT_EQ(first != nullptr, c.shown);
        EXPECT_EQ(first, second) << "the same picture every time";
        RuntimeSprites::remove(name);
    }
    int attempts = 0;
    RuntimeSprites::putLazy("test/lazy/none", [&attempts] {
        ++attempts;
        return std::shared_ptr<const Image>();
    });
    EXPECT_FALSE(RuntimeSprites::get("test/lazy/none"));
    EXPECT_FALSE(RuntimeSprites::get("test/lazy/none"));
    EXPECT_EQ(attempts, 1) << "a picture that cannot be made is not tried every frame";
    RuntimeSprites::remove("test/lazy/none");
}

TEST(ImageFiles, AFileIsReadWhenWholeAndRefusedWhenMissingCutShortOrNoPicture) {
    const fs::path dir = fs::temp_directory_path() / ("hs-image-files-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const unsigned char pixels[4 * 8 * 8] = {};
    ASSERT_TRUE(stbi_write_png((dir / "whole.png").c_str(), 8, 8, 4, pixels, 8 * 4));
    const auto size = fs::file_size(dir / "whole.png");
    fs::copy_file(dir / "whole.png", dir / "cut.png");
    fs::resize_file(dir / "cut.png", size - 5);  // all but the end of the closing chunk
    std::ofstream(dir / "text.png") << "not a picture at all";
    struct Case {
        const char* file;
        const char* error;  // empty: read
    } cases[] = {
        {"whole.png", ""},
        {"missing.png", "missing"},
        {"cut.png", "not a picture"},
        {"text.png", "not a picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string error;
        auto bytes = readImageFile((dir / c.file).string(), error);
        EXPECT_EQ(bytes != nullptr, std::string(c.error).empty());
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error);
        if (bytes) {
            EXPECT_EQ(decodeImage(*bytes)->width, 8);
        }
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace hs
