// Numbers about screenshots for the desktop smoke test:
//   png_stats size FILE      -> WIDTHxHEIGHT
//   png_stats colors FILE    -> how many distinct colours it holds
//   png_stats diff A B       -> percent of pixels that differ clearly between two pictures
//   png_stats diff-fine A B -> the same in parts per 100,000
//   png_stats red FILE       -> pixels of a clearly red hue in the middle of the picture,
//                               where a third-person view shows the player's character
//   png_stats white FILE     -> nearly white pixels there (the character's outline)
#include <stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>

namespace {

struct Image {
    int w = 0, h = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> pixels{nullptr, stbi_image_free};
};

Image load(const char* file) {
    Image img;
    int channels = 0;
    img.pixels.reset(stbi_load(file, &img.w, &img.h, &channels, 3));
    if (!img.pixels) {
        std::fprintf(stderr, "png_stats: cannot read %s: %s\n", file, stbi_failure_reason());
        std::exit(1);
    }
    return img;
}

// Pixels matching `pick` in the middle of the picture, where a third-person view shows the
// player's character.
template <class Pick>
long countMiddle(const Image& img, Pick pick) {
    long n = 0;
    for (int y = img.h * 2 / 5; y < img.h * 9 / 10; ++y)
        for (int x = img.w / 3; x < img.w * 2 / 3; ++x)
            if (pick(img.pixels.get() + (static_cast<long>(y) * img.w + x) * 3)) ++n;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && !std::strcmp(argv[1], "size")) {
        Image img = load(argv[2]);
        std::printf("%dx%d\n", img.w, img.h);
        return 0;
    }
    if (argc == 3 && !std::strcmp(argv[1], "colors")) {
        Image img = load(argv[2]);
        std::unordered_set<unsigned> seen;
        const unsigned char* p = img.pixels.get();
        for (long i = 0; i < static_cast<long>(img.w) * img.h; ++i, p += 3)
            seen.insert(static_cast<unsigned>(p[0]) << 16 | static_cast<unsigned>(p[1]) << 8 |
                        p[2]);
        std::printf("%zu\n", seen.size());
        return 0;
    }
    const bool fine = argc == 4 && !std::strcmp(argv[1], "diff-fine");
    if (argc == 4 && (!std::strcmp(argv[1], "diff") || fine)) {
        Image a = load(argv[2]), b = load(argv[3]);
        if (a.w != b.w || a.h != b.h) {
            std::printf("100\n");
            return 0;
        }
        long differ = 0, n = static_cast<long>(a.w) * a.h;
        const unsigned char *p = a.pixels.get(), *q = b.pixels.get();
        for (long i = 0; i < n; ++i, p += 3, q += 3)
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 48)
                ++differ;
        // In 1/100000, so that a changed icon (well under one percent) still shows.
        std::printf("%ld\n", differ * (fine ? 100000 : 100) / n);
        return 0;
    }
    // Hue, not brightness: a red shirt stays red in shade and behind glass.
    if (argc == 3 && !std::strcmp(argv[1], "red")) {
        std::printf("%ld\n", countMiddle(load(argv[2]), [](const unsigned char* p) {
                        return p[0] > 50 && p[0] * 10 > p[1] * 16 && p[0] > p[2] * 2;
                    }));
        return 0;
    }
    // Nearly pure white, which neither the sky nor the ground is: the character's outline.
    if (argc == 3 && !std::strcmp(argv[1], "white")) {
        std::printf("%ld\n", countMiddle(load(argv[2]), [](const unsigned char* p) {
                        return p[0] > 235 && p[1] > 235 && p[2] > 235;
                    }));
        return 0;
    }
    std::fprintf(stderr,
                 "usage: png_stats size FILE | colors FILE | diff A B | diff-fine A B | red FILE | "
                 "white FILE\n");
    return 2;
}
