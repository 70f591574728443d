/*
 * Tests NativeAd over real HTTP on loopback. AdServer runs on its own thread, answers with the
 * handlers a test installs and records the requests it gets; NativeAds connects a client and a
 * scene with one switched-off placement to it. A test sets the replies, switches holder on, which
 * starts a fetch, and calls pump to let requests and frames advance together. It then checks the
 * picture, the log, the opened addresses or the recorded requests.
 */
#include <httplib.h>
#include <stb_image_write.h>

#include <atomic>
#include <mutex>

#include "ads/native_ad.hpp"
#include "frontend/front_fixture.hpp"
#include "platform/services/image.hpp"
#include "platform/ui/button.hpp"

namespace hs::test {
namespace {

std::string pngBytes(int w, int h) {
    std::string out;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4, 200);
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<char*>(data), size);
        },
        &out, w, h, 4, pixels.data(), w * 4);
    return out;
}

// The cross-promotion ad server, scripted, on loopback.
class AdServer {
public:
    struct Seen {
        std::string path;
        std::map<std::string, std::string> headers;
    };
    // Runs on a server thread without the lock, so replace it only while no request is being
    // served. While it is empty, the request is just recorded.
    std::function<void(const httplib::Request&, httplib::Response&)> fetch;
    std::function<void(const httplib::Request&, httplib::Response&)> media;

    AdServer() {
        server_.set_tcp_nodelay(true);
        server_.Get("/api/app_get", [this](const httplib::Request& q, httplib::Response& r) {
            record(q);
            if (fetch) fetch(q, r);
        });
        server_.Get("/api/app_statistics", [this](const httplib::Request& q, httplib::Response& r) {
            record(q);
            r.set_content("ok " + q.get_header_value("action"), "text/plain");
        });
        server_.Get(R"(/media/.*)", [this](const httplib::Request& q, httplib::Response& r) {
            record(q);
            if (media) media(q, r);
        });
        // The system picks a free port. Binding here, before the thread starts, makes it known to
        // base() as soon as the constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~AdServer() {
        // stop has to come first: it ends the listening loop that join waits for.
        server_.stop();
        thread_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Returns copies in the order of arrival, since the server threads may append to seen_
    // meanwhile.
    std::vector<Seen> seen(const std::string& path) {
        std::lock_guard lock(mutex_);
        std::vector<Seen> out;
        for (auto& s : seen_)
            if (s.path == path) out.push_back(s);
        return out;
    }

private:
    void record(const httplib::Request& q) {
        std::lock_guard lock(mutex_);
        Seen s{q.path, {}};
        // Names are kept as sent, so lookups are case-sensitive; of a repeated header the last
        // value stays.
        for (auto& [k, v] : q.headers) s.headers[k] = v;
        seen_.push_back(std::move(s));
    }
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

class NativeAds : public FrontFixture {
protected:
    HttpClient http{2};
    AdServer server;
    GameObject* holder = nullptr;
    NativeAd* ad = nullptr;
    Picture* icon = nullptr;

    NativeAds() {
        Services::setHttp(&http);
        engine.addScene(7, "Ads", [this] {
            return std::make_unique<BuiltScene>([this](Scene& s) {
                holder = &s.create("NativeAdCanvas");
                GameObject& o = s.create("NativeAd", holder);
                icon = &o.addComponent<Picture>();
                ad = &o.addComponent<NativeAd>();
                ad->serverAddress = server.base();
                ad->publisherID = "0123456789abcdef0123456789abcd";
                auto& tap = o.addComponent<TapArea>();
                tap.bind(*ad, "OnPointerClick");
                // Switched off until a test has set its replies, because the placement fetches
                // when it is switched on.
                holder->setActive(false);
            });
        });
        engine.openScene(7);
    }

    // Frames of real time in which every request sent completes before time moves on.
    void pump(double seconds) {
        // Sixty frames make a second, and adding 0.5 rounds to the nearest frame: pump(0.5) runs
        // 30 frames, pump(3.5) runs 210.
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) {
            // Waits until a completion is queued for each request in flight, but gives up after
            // 5000 sleeps of at least 1 ms, so a stuck request cannot hang the test.
            for (int spin = 0; spin < 5000 && MainThreadQueue::pending() <
                                                  static_cast<std::size_t>(http.inFlight());
                 ++spin)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            frames(1);
        }
    }
    void replyWith(std::string body, int status = 200) {
        server.fetch = [body, status](const httplib::Request&, httplib::Response& r) {
            r.status = status;
            r.set_content(body, "application/json");
        };
    }
    // Builds the reply of a successful fetch. The tests expect pro_code back in the proCode header
    // of a report, and click_url as the address a tap opens.
    std::string successWith(const std::string& img, const std::string& video) {
        return nlohmann::json{{"msg", "Success"},
                              {"creative_img", img},
                              {"creative_video", video},
                              {"click_url", "https://promo.example/app"},
                              {"pro_code", "P7"}}
            .dump();
    }
    void servePicture() {
        std::string png = pngBytes(4, 2);
        server.media = [png](const httplib::Request&, httplib::Response& r) {
            r.set_content(png, "image/png");
        };
    }
};

TEST_F(NativeAds, AShortImageAddressFallsBackToTheVideoAddressAndReportsTheImpression) {
    servePicture();
    std::string video = server.base() + "/media/video.png";
    // Makes sure the fallback address is not itself a short one; "12345" has only five characters.
    ASSERT_GE(video.size(), 20u);
    replyWith(successWith("12345", video));
    holder->setActive(true);
    pump(0.5);
    ASSERT_EQ(server.seen("/media/video.png").size(), 1u);
    EXPECT_TRUE(icon->enabled());
    auto image = RuntimeSprites::get(icon->sprite);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(ad->mediaURL, video);

    auto fetches = server.seen("/api/app_get");
    ASSERT_EQ(fetches.size(), 1u);
    // operator[] yields an empty string for a header that was not sent, so a missing one fails its
    // check instead of throwing.
    auto& h = fetches[0].headers;
    EXPECT_EQ(h["publisherID"], "0123456789abcdef0123456789abcd");
    EXPECT_EQ(h["deviceId"], device.uniqueId());
    EXPECT_EQ(h["creative"], "native");
    EXPECT_EQ(h["placementID"], "4");
    EXPECT_EQ(h["appPackage"], "com.hideandseek.test");
    auto reports = server.seen("/api/app_statistics");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].headers["action"], "impression");
    EXPECT_EQ(reports[0].headers["proCode"], "P7");
    EXPECT_TRUE(logs.contains("ok impression"));
}

TEST_F(NativeAds, ATapBeforeThePictureHasLoadedDoesNothingAndAfterItOpensTheAd) {
    // No picture arrives, so the tap must neither open an address nor send a report.
    replyWith(R"({"msg": "No ad"})");
    holder->setActive(true);
    pump(0.5);
    EXPECT_FALSE(icon->enabled());
    ad->OnPointerClick();
    pump(0.2);
    EXPECT_TRUE(device.opened.empty());
    EXPECT_TRUE(server.seen("/api/app_statistics").empty());

    servePicture();
    replyWith(successWith(server.base() + "/media/a.png", ""));
    holder->setActive(false);
    holder->setActive(true);
    pump(0.5);
    ASSERT_TRUE(icon->enabled());
    ad->OnPointerClick();
    pump(0.2);
    ASSERT_EQ(device.opened.size(), 1u);
    EXPECT_EQ(device.opened[0], "https://promo.example/app");
    auto reports = server.seen("/api/app_statistics");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].headers["action"], "click");
}

TEST_F(NativeAds, EverySwitchOnFetchesAgain) {
    replyWith(R"({"msg": "No ad"})");
    for (int i = 0; i < 3; ++i) {
        holder->setActive(true);
        pump(0.3);
        holder->setActive(false);
        // Time also passes while switched off, so a fetch made in that state would push the count
        // past 3.
        pump(0.3);
    }
    EXPECT_EQ(server.seen("/api/app_get").size(), 3u);
}

// Each switch-on shows a fresh picture; the one it replaces is freed, and so is the last one
// when the placement goes away with its scene.
TEST_F(NativeAds, APictureThatIsReplacedOrLeftBehindIsFreed) {
    servePicture();
    replyWith(successWith(server.base() + "/media/ad.png", ""));
    holder->setActive(true);
    pump(0.5);
    const std::string first = icon->sprite;
    // A weak pointer watches the image without keeping it alive, so expired() below shows whether
    // it was freed.
    std::weak_ptr<const Image> firstImage = RuntimeSprites::get(first);
    ASSERT_FALSE(firstImage.expired());
    holder->setActive(false);
    holder->setActive(true);
    pump(0.5);
    const std::string second = icon->sprite;
    ASSERT_NE(second, first);
    EXPECT_TRUE(RuntimeSprites::get(second));
    EXPECT_FALSE(RuntimeSprites::get(first));
    EXPECT_TRUE(firstImage.expired()) << "nothing holds the replaced picture";
    openMenu();
    frames(2);
    EXPECT_FALSE(RuntimeSprites::get(second));
}

TEST_F(NativeAds, AReplyThatIsNoAdShowsNothingAndIsNotRetried) {
    // In turn: text that is not JSON, a refusal, JSON that is no object, a msg that is no string,
    // and an image address without msg.
    const char* replies[] = {"this is not json", R"({"msg": "Fail"})", R"([1, 2, 3])",
                             R"({"msg": 5})", R"({"creative_img": "http://x/aaaaaaa.png"})"};
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        replyWith(reply);
        std::size_t before = server.seen("/api/app_get").size();
        holder->setActive(true);
        // Seven seconds cover two retry periods of 3 s, so a retry would raise the count above
        // before + 1.
        pump(7);
        EXPECT_EQ(server.seen("/api/app_get").size(), before + 1);
        EXPECT_FALSE(icon->enabled());
        EXPECT_TRUE(server.seen("/api/app_statistics").empty());
        holder->setActive(false);
    }
}

TEST_F(NativeAds, ServerErrorsAndAnUnreachableServerAreRetriedEveryThreeSecondsOfRealTime) {
    replyWith("oops", 500);
    holder->setActive(true);
    Time::setTimeScale(0);  // a paused match: the retries go on
    pump(7);
    EXPECT_EQ(server.seen("/api/app_get").size(), 3u) << "at 0, 3 and 6 s";
    EXPECT_TRUE(logs.contains("ERROR: HTTP/1.1 500"));
    holder->setActive(false);

    ad->serverAddress = "http://127.0.0.1:1";  // nothing listens there
    holder->setActive(true);
    pump(3.5);
    // The counter runs on from the first half: 3 fetches there plus 2 here, at 0 and 3 s, make 5.
    // The test server cannot count these, as they do not reach it.
    EXPECT_EQ(ad->fetches(), 5);
    EXPECT_FALSE(icon->enabled());
}

TEST_F(NativeAds, PicturesThatAreTooLargeOrRedirectedAwayFromHttpAreRefused) {
    struct Case {
        const char* name;
        std::function<void(const httplib::Request&, httplib::Response&)> media;
        const char* logged;
    } cases[] = {
        {"redirect to a file",
         [](const httplib::Request&, httplib::Response& r) {
             r.status = 302;
             r.set_header("Location", "file:///etc/passwd");
         },
         "redirect to a non-HTTP address refused: file:///etc/passwd"},
        {"larger than 8 MiB",
         [](const httplib::Request&, httplib::Response& r) {
             // One byte over the limit, 8388609 in all, to test the exact bound.
             r.set_content(std::string(NativeAd::kMaxPictureBytes + 1, 'x'), "image/png");
         },
         "reply larger than 8388608 bytes refused"},
        {"not a picture",
         [](const httplib::Request&, httplib::Response& r) {
             r.set_content("<html></html>", "text/html");
         },
         "the reply is not a picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.media = c.media;
        replyWith(successWith(server.base() + "/media/big.png", ""));
        holder->setActive(true);
        pump(0.5);
        EXPECT_FALSE(icon->enabled());
        // Each case expects a different message, so lines left in the log by earlier cases cannot
        // satisfy it.
        EXPECT_TRUE(logs.contains(c.logged));
        holder->setActive(false);
    }
}

TEST_F(NativeAds, ServerTextReachesTheLogAsAShortEscapedExcerpt) {
    // Escape codes, a line break, two bytes that are not UTF-8 and a very long tail, each of which
    // could spoil a log line.
    const std::string hostile =
        "\x1b[2J\x1b[31mfake\r\n[error] forged line\xff\xfe" + std::string(100000, 'A');
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"fetch reply", [&] { replyWith(hostile); }},
        {"error status", [&] { replyWith(hostile, 500); }},
        {"picture address",
         [&] {
             // Cuts out the bytes at 34 and 35, \xff and \xfe, because json's dump throws on text
             // that is not valid UTF-8.
             replyWith(successWith(
                 "http://127.0.0.1:1/" + hostile.substr(0, 34) + hostile.substr(36), ""));
         }},
    };
    for (auto& [name, serve] : cases) {
        SCOPED_TRACE(name);
        log::Capture capture;
        serve();
        holder->setActive(true);
        pump(0.5);
        holder->setActive(false);
        bool sawExcerpt = false;
        for (const std::string& line : capture.lines()) {
            EXPECT_LT(line.size(), 400u);
            // unsigned char makes bytes from 0x80 up compare as large values; they pass here, so
            // \xff is looked for separately.
            for (unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c != 0x7f) << line;
            EXPECT_EQ(line.find("\xff"), std::string::npos);
            // The doubled backslash looks for the escaped text, not for the escape byte itself.
            sawExcerpt = sawExcerpt || line.find("\\x1b[2J") != std::string::npos;
        }
        // For the error status the reply body need not appear in the log.
        EXPECT_TRUE(sawExcerpt || std::string(name) == "error status");
    }
}

}  // namespace
}  // namespace hs::test
