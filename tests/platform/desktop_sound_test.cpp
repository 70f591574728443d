// The windowed backend's sound: the synthesised clips and the mixer the SDL audio thread runs.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/desktop/mixer.hpp"
#include "platform/desktop/sound_synth.hpp"

namespace hs {
namespace {

const ClipLibrary& library() {
    static const ClipLibrary lib = synthesiseClips();
    return lib;
}

TEST(DesktopSound, EveryClipIsAudibleAndNeverClips) {
    for (const char* name : {"music", "footstep", "boo", "fanfare", "lament", "splash", "click"}) {
        auto it = library().find(name);
        ASSERT_NE(it, library().end()) << name;
        const auto& s = it->second->samples;
        ASSERT_FALSE(s.empty()) << name;
        float peak = 0;
        for (float x : s) {
            ASSERT_TRUE(std::isfinite(x)) << name;
            peak = std::max(peak, std::fabs(x));
        }
        EXPECT_LE(peak, 1.0f) << name;
        EXPECT_GT(peak, 0.1f) << name;
    }
}

TEST(DesktopSound, TheMusicLoopsWithoutAClick) {
    const auto& s = library().at("music")->samples;
    // The last sample runs into the first one as smoothly as any two neighbours inside.
    float largestStep = 0;
    for (std::size_t i = 1; i < s.size(); ++i)
        largestStep = std::max(largestStep, std::fabs(s[i] - s[i - 1]));
    EXPECT_LE(std::fabs(s.front() - s.back()), largestStep);
    EXPECT_NEAR(static_cast<double>(s.size()) / kSampleRate, 9.6, 0.01);
}

std::shared_ptr<const SoundClip> ramp(int n) {
    auto c = std::make_shared<SoundClip>();
    for (int i = 0; i < n; ++i) c->samples.push_back(static_cast<float>(i + 1) / 100);
    return c;
}

TEST(DesktopMixer, OneShotsEndLoopsWrapPauseHolds) {
    Mixer m;
    auto oneShot = m.start(ramp(5), 0.5f, false);
    auto looped = m.start(ramp(3), 1, true);
    float out[2 * 4];
    m.mix(out, 4);
    // Frame 3: one-shot 0.04 * 0.5 plus the loop back at its first sample, in both channels.
    const float expected[4] = {0.005f + 0.01f, 0.01f + 0.02f, 0.015f + 0.03f, 0.02f + 0.01f};
    for (int f = 0; f < 4; ++f) {
        EXPECT_NEAR(out[2 * f], expected[f], 1e-6f) << f;
        EXPECT_EQ(out[2 * f], out[2 * f + 1]);
    }
    EXPECT_FALSE(m.finished(oneShot));

    m.setPaused(true);
    m.mix(out, 4);
    for (float x : out) EXPECT_EQ(x, 0);
    m.setPaused(false);
    m.mix(out, 2);  // continues where it was: the one-shot's last sample, then silence
    EXPECT_NEAR(out[0], 0.025f + 0.02f, 1e-6f);
    EXPECT_NEAR(out[2], 0.03f, 1e-6f);
    EXPECT_TRUE(m.finished(oneShot));
    EXPECT_FALSE(m.finished(looped));

    m.setVoicePaused(looped, true);  // the loop holds its place: wrapped, its first sample next
    m.mix(out, 1);
    EXPECT_EQ(out[0], 0);
    m.setVoicePaused(looped, false);
    m.mix(out, 1);
    EXPECT_NEAR(out[0], 0.01f, 1e-6f);

    m.setGain(looped, 0);
    m.mix(out, 2);
    for (float x : out) EXPECT_EQ(x, 0);
    m.stop(looped);
    EXPECT_TRUE(m.finished(looped));
}

TEST(DesktopMixer, ManyLoudSoundsStayInRange) {
    Mixer m;
    auto loud = std::make_shared<SoundClip>(SoundClip{std::vector<float>(64, 0.9f)});
    for (int i = 0; i < 10; ++i) m.start(loud, 1, false);
    float out[2 * 64];
    m.mix(out, 64);
    for (float x : out) {
        EXPECT_LE(std::fabs(x), 1.0f);
        EXPECT_GT(x, 0.8f);
    }
}

}  // namespace
}  // namespace hs
