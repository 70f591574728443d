/*
 * Computes the game's sounds as sample buffers, with no audio files. A sound starts from a silent
 * buffer, has tones and noise added to it, may be low-passed, and is scaled to a chosen peak last,
 * so the gains before that only set the balance within the sound. The songs are data for music(),
 * which lets notes that run past the end wrap to the start. synthesiseClips() renders everything
 * at once and files it by name.
 */
#include "platform/desktop/sound_synth.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace hs {

namespace {

constexpr float kTwoPi = 6.28318530718f;

// Twelve semitones double the frequency: -12 gives 220 Hz, 0 gives 440 Hz and 3 about 523 Hz.
float noteHz(int semitonesFromA4) {
    return 440.0f * std::pow(2.0f, static_cast<float>(semitonesFromA4) / 12.0f);
}

// Deterministic white noise, so every run sounds (and tests) the same.
struct Noise {
    // The state must not start at zero, because shifts and xors would then yield zero for ever.
    // Each sound makes its own Noise, so its samples don't depend on which sounds were made before
    // it.
    std::uint32_t state = 0x12345678u;
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Dividing by 2^31 and taking off 1 spreads the 32-bit state over -1 to 1.
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }
};

std::vector<float> buffer(float seconds) {
    return std::vector<float>(static_cast<std::size_t>(seconds * kSampleRate), 0.0f);
}

float t(std::size_t i) {
    return static_cast<float>(i) / kSampleRate;
}

// Adds a tone: `shape` 0 sine, 1 soft square, 2 triangle, 3 saw; attack/decay envelope.
// Samples past the end wrap around when `wrap` is set (a loop's tails land at its start).
void tone(std::vector<float>& out, float start, float length, float hz, float gain, int shape,
          float attack, float release, bool wrap = false, float slideTo = 0) {
    const std::size_t first = static_cast<std::size_t>(start * kSampleRate);
    // The tone is rendered through its release, so it takes up length + release seconds, not just
    // length.
    const std::size_t n = static_cast<std::size_t>((length + release) * kSampleRate);
    float phase = 0;
    for (std::size_t k = 0; k < n; ++k) {
        float time = t(k);
        // The glide is linear, reaches slideTo at `length` and stays there through the release. A
        // slideTo of 0 means a steady pitch.
        float f = slideTo > 0 ? hz + (slideTo - hz) * std::min(time / length, 1.0f) : hz;
        // The phase is added up step by step, so a gliding pitch bends without jumps. It counts
        // cycles and is kept within 0 to 1, which the triangle and saw formulas need.
        phase += f / kSampleRate;
        phase -= std::floor(phase);
        float s = 0;
        switch (shape) {
            case 0:
                s = std::sin(kTwoPi * phase);
                break;
            case 1:
                // tanh flattens the sine's peaks towards a square; 0.6 brings down its level, as a
                // square sounds louder than a sine.
                s = std::tanh(3 * std::sin(kTwoPi * phase)) * 0.6f;
                break;
            case 2:
                s = 4 * std::fabs(phase - 0.5f) - 1;
                break;
            default:
                s = 2 * phase - 1;
                break;
        }
        // The level rises in a straight line, holds until `length`, then decays exponentially. The
        // time constant is 0.3 of the release, so about 4% is left where the tone is cut off. The
        // floor of 1 ms avoids dividing by zero when there is no release.
        float env = time < attack   ? time / attack
                    : time < length ? 1.0f
                                    : std::exp(-(time - length) / std::max(release * 0.3f, 1e-3f));
        std::size_t at = first + k;
        if (at >= out.size()) {
            if (!wrap) break;
            // In the menu song the last chord starts at 7.2 s and rings until 9.86 s in a 9.6 s
            // buffer, so its last 0.26 s sound under the loop's beginning.
            at %= out.size();
        }
        out[at] += s * env * gain;
    }
}

void normalise(std::vector<float>& v, float peak) {
    float m = 0;
    for (float s : v) m = std::max(m, std::fabs(s));
    // A silent buffer is left as it is, since there is no peak to divide by.
    if (m > 0)
        for (float& s : v) s *= peak / m;
}

// A one-pole low-pass run over the whole buffer, cut-off falling as `cutoffAt(t)` says.
template <class F>
void lowPass(std::vector<float>& v, F cutoffAt) {
    float y = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // The weight of the new sample grows with the cut-off: 1400 Hz gives about 0.18. It is
        // worked out for each sample because the cut-off may move.
        float a = 1 - std::exp(-kTwoPi * cutoffAt(t(i)) / kSampleRate);
        y += a * (v[i] - y);
        v[i] = y;
    }
}

std::vector<float> click() {
    auto v = buffer(0.05f);
    Noise noise;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // After 50 ms at this decay only about 0.2% is left, so the buffer can end without a
        // fade-out.
        float e = std::exp(-t(i) / 0.008f);
        v[i] = (std::sin(kTwoPi * 1750 * t(i)) * 0.8f + noise.next() * 0.2f) * e;
    }
    normalise(v, 0.6f);
    return v;
}

std::vector<float> footstep() {
    auto v = buffer(0.12f);
    Noise noise;
    for (std::size_t i = 0; i < v.size(); ++i) {
        float e = std::exp(-t(i) / 0.025f);
        v[i] = (noise.next() * 0.7f + std::sin(kTwoPi * 95 * t(i)) * 0.6f) * e;
    }
    // The filter takes the hiss off the noise and leaves the 95 Hz thud nearly whole.
    lowPass(v, [](float) { return 1400.0f; });
    normalise(v, 0.5f);
    return v;
}

std::vector<float> boo() {
    // A low voice saying "boo": a saw through two vowel resonances, gliding down.
    auto src = buffer(0.9f);
    tone(src, 0, 0.7f, 150, 1, 3, 0.06f, 0.2f, false, 105);
    std::vector<float> v(src.size(), 0);
    for (float centre : {380.0f, 800.0f}) {
        // Each pass is a two-pole resonator run over the same source, and the results are added. r
        // sets how narrow the resonance is and must stay below 1 or the output would grow without
        // end; c places its centre.
        float r = std::exp(-kTwoPi * 90 / kSampleRate);
        float c = 2 * r * std::cos(kTwoPi * centre / kSampleRate);
        float y1 = 0, y2 = 0;
        for (std::size_t i = 0; i < src.size(); ++i) {
            float y = (1 - r) * src[i] + c * y1 - r * r * y2;
            y2 = y1;
            y1 = y;
            v[i] += y * (centre < 500 ? 1.0f : 0.4f);
        }
    }
    normalise(v, 0.8f);
    return v;
}

std::vector<float> fanfare() {
    auto v = buffer(1.6f);
    const int notes[] = {3, 7, 10, 15};  // C E G C, rising
    for (int i = 0; i < 4; ++i)
        tone(v, 0.13f * static_cast<float>(i), 0.12f, noteHz(notes[i]), 0.5f, 1, 0.005f, 0.15f);
    // The rising notes start 0.13 s apart, the last at 0.39 s, so the held chord at 0.55 s comes
    // in over its release.
    for (int n : {3, 7, 10, 15}) tone(v, 0.55f, 0.6f, noteHz(n), 0.25f, 1, 0.01f, 0.4f);
    normalise(v, 0.7f);
    return v;
}

std::vector<float> lament() {
    auto v = buffer(1.9f);
    const int notes[] = {-2, -3, -4};
    // The three notes step down by semitones, -14, -15, -16; the last tone starts at -17 and
    // slides on to -19. Its release ends at 1.9 s, just where the buffer does.
    for (int i = 0; i < 3; ++i)
        tone(v, 0.35f * static_cast<float>(i), 0.3f, noteHz(notes[i] - 12), 0.5f, 3, 0.02f, 0.08f);
    tone(v, 1.05f, 0.6f, noteHz(-17), 0.5f, 3, 0.02f, 0.25f, false, noteHz(-19));
    lowPass(v, [](float) { return 1800.0f; });
    normalise(v, 0.7f);
    return v;
}

std::vector<float> stinger() {
    // A catch: a sharp hit and a bright chord that falls a semitone and fades.
    auto v = buffer(1.1f);
    Noise noise;
    for (std::size_t i = 0; i < v.size() && t(i) < 0.08f; ++i)
        v[i] += noise.next() * 0.6f * std::exp(-t(i) / 0.02f);
    for (int n : {3, 6, 10}) {
        // The first chord's release overlaps the attack of the second, so the fall leaves no gap.
        tone(v, 0, 0.22f, noteHz(n + 12), 0.3f, 2, 0.003f, 0.08f);
        tone(v, 0.22f, 0.7f, noteHz(n + 11), 0.25f, 2, 0.01f, 0.5f);
    }
    normalise(v, 0.75f);
    return v;
}

std::vector<float> splash() {
    auto v = buffer(0.8f);
    Noise noise;
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = noise.next() * std::exp(-t(i) / 0.18f);
    // The cut-off sinks from 4300 Hz towards 300 Hz, so the splash grows duller as it fades. The
    // bubbles are added after the filter and stay clear.
    lowPass(v, [](float time) { return 4000.0f * std::exp(-time * 4) + 300; });
    // Cycling the start pitch by 4 and the end pitch by 3 gives all seven bubbles different
    // glides.
    for (int b = 0; b < 7; ++b)  // bubbles
        tone(v, 0.1f + 0.08f * static_cast<float>(b), 0.02f,
             500.0f + 140.0f * static_cast<float>(b % 4), 0.15f, 0, 0.002f, 0.05f, false,
             900.0f + 150.0f * static_cast<float>(b % 3));
    normalise(v, 0.7f);
    return v;
}

// Four bars of a loop: bass, soft chords, a tune and a shaker. Chord roots and tune notes are
// semitones from A4; lengths are in beats.
struct Song {
    // Seconds to a beat, which sets the loop's length: 0.6 makes 16 beats last 9.6 s.
    float beat;
    int roots[4];
    bool minorBar[4];
    int tune[16];
    float len[16];
    int bassShape, tuneShape;
    float shaker;
};

std::vector<float> music(const Song& song) {
    const float beat = song.beat;
    auto v = buffer(16 * beat);
    for (int bar = 0; bar < 4; ++bar) {
        int root = song.roots[bar];
        for (int b = 0; b < 4; ++b) {
            float at = (static_cast<float>(bar * 4 + b)) * beat;
            // The bass plays the root two octaves down on beats 0 and 2, and the fifth above it on
            // beats 1 and 3. With root -9 that is -33 and -26, about 65 and 98 Hz.
            tone(v, at, beat * 0.45f, noteHz(root - 24 + (b % 2 ? 7 : 0)), 0.5f, song.bassShape,
                 0.01f, 0.1f, true);
        }
        // Root, third and fifth; the third is 3 semitones up in a minor bar and 4 in a major one.
        for (int n : {0, song.minorBar[bar] ? 3 : 4, 7})
            tone(v, static_cast<float>(bar * 4) * beat, 4 * beat * 0.9f, noteHz(root + n - 12),
                 0.09f, 1, 0.3f, 0.5f, true);
    }
    float at = 0;
    for (int i = 0; i < 16 && at < 16 * beat; ++i) {
        // A note is held for 80% of its length, yet the tune moves on by all of it, so repeated
        // notes stay apart.
        tone(v, at, song.len[i] * beat * 0.8f, noteHz(song.tune[i]), 0.22f, song.tuneShape, 0.02f,
             0.25f, true);
        at += song.len[i] * beat;
    }
    Noise noise;
    for (int e = 0; e < 32; ++e) {
        std::size_t first =
            static_cast<std::size_t>(static_cast<float>(e) * beat / 2 * kSampleRate);
        // 2500 samples are about 57 ms, by which time the burst has faded to some 2%. The off-beat
        // ones are softer.
        for (std::size_t k = 0; k < 2500 && first + k < v.size(); ++k)
            v[first + k] +=
                noise.next() * song.shaker * std::exp(-t(k) / 0.015f) * (e % 2 ? 0.6f : 1.0f);
    }
    normalise(v, 0.45f);
    return v;
}

// The menu's tune: C, F, A minor, G at 100 beats a minute.
const Song kMenuSong{0.6f,
                     {-9, -4, -7, -2},
                     {false, false, true, false},
                     {3, 5, 7, 10, 8, 7, 5, 3, 0, 3, 5, 3, 5, 7, 5, 3},
                     {1, 0.5f, 0.5f, 2, 1, 0.5f, 0.5f, 2, 1, 1, 1, 1, 1, 0.5f, 0.5f, 2},
                     2,
                     0,
                     0.05f};
// The jungle: a low, tense minor loop with a busy shaker.
const Song kJungleSong{0.5f,
                       {-12, -7, -9, -5},
                       {true, true, false, false},
                       {0, 3, 5, 3, 7, 5, 3, 0, -2, 0, 3, 5, 7, 10, 7, 5},
                       {1, 0.5f, 0.5f, 1, 1, 0.5f, 0.5f, 1, 1, 1, 1, 1, 1, 1, 1, 2},
                       3,
                       2,
                       0.09f};
// The island: an easy, swaying major loop.
const Song kIslandSong{0.66f,
                       {-4, 1, -2, -9},
                       {false, false, false, true},
                       {8, 12, 15, 12, 10, 8, 5, 8, 12, 10, 8, 5, 3, 5, 8, 8},
                       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                       0,
                       0,
                       0.03f};

// The jungle's air: a hiss of leaves and insects, with birds calling now and then.
std::vector<float> jungleAmbience() {
    auto v = buffer(8);
    Noise noise;
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = noise.next() * 0.25f * (0.7f + 0.3f * std::sin(kTwoPi * 0.25f * t(i)));
    // The bird calls come after this filter, so it does not dull them.
    lowPass(v, [](float) { return 2500.0f; });
    const float calls[][2] = {
        {0.6f, 1900}, {2.1f, 2400}, {2.35f, 2400}, {4.8f, 1700}, {6.4f, 2900}};
    for (const auto& c : calls)
        tone(v, c[0], 0.12f, c[1], 0.3f, 0, 0.01f, 0.06f, true, c[1] * 1.3f);
    normalise(v, 0.35f);
    return v;
}

// The island's sea: waves rolling in and drawing back.
std::vector<float> islandAmbience() {
    auto v = buffer(8);
    Noise noise;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // The 4 s swell fits the 8 s buffer twice, so the loop's end meets its start at the
        // quietest point. Squaring keeps the lull longer: at 1 s the swell is 0.5 but the level
        // only 0.325.
        float swell = 0.5f - 0.5f * std::cos(kTwoPi * t(i) / 4);  // two waves a loop
        v[i] = noise.next() * (0.1f + 0.9f * swell * swell);
    }
    // The cut-off follows the same 4 s curve, 500 to 1400 Hz, so a wave gets brighter as it gets
    // louder.
    lowPass(v, [](float time) {
        return 500.0f + 900.0f * (0.5f - 0.5f * std::cos(kTwoPi * time / 4));
    });
    normalise(v, 0.35f);
    return v;
}

// One heartbeat: two low thumps.
std::vector<float> heartbeat() {
    auto v = buffer(0.45f);
    // Both thumps drop in pitch as they sound, and the later one is softer. They are over by 0.29
    // s, which leaves a short rest in the buffer.
    tone(v, 0, 0.06f, 55, 1, 0, 0.004f, 0.08f, false, 40);
    tone(v, 0.16f, 0.05f, 50, 0.7f, 0, 0.004f, 0.08f, false, 38);
    normalise(v, 0.8f);
    return v;
}

std::shared_ptr<const SoundClip> clip(std::vector<float> samples) {
    return std::make_shared<SoundClip>(SoundClip{std::move(samples)});
}

}  // namespace

ClipLibrary synthesiseClips() {
    // SdlAudio::find looks these keys up exactly; a sound asked for under another name is logged
    // and not played.
    ClipLibrary lib;
    lib["music"] = clip(music(kMenuSong));
    lib["music_jungle"] = clip(music(kJungleSong));
    lib["music_island"] = clip(music(kIslandSong));
    lib["ambience_jungle"] = clip(jungleAmbience());
    lib["ambience_island"] = clip(islandAmbience());
    lib["heartbeat"] = clip(heartbeat());
    lib["footstep"] = clip(footstep());
    lib["boo"] = clip(boo());
    lib["fanfare"] = clip(fanfare());
    lib["lament"] = clip(lament());
    lib["splash"] = clip(splash());
    lib["stinger"] = clip(stinger());
    lib["click"] = clip(click());
    return lib;
}

}  // namespace hs
