#include "ads/native_ad.hpp"

#include <nlohmann/json.hpp>

#include "ads/ads_settings.hpp"
#include "platform/log.hpp"
#include "platform/services/image.hpp"
#include "platform/services/services.hpp"

namespace hs {

namespace {

// Header values come partly from the server (proCode): nothing may end the header early.
std::string headerSafe(std::string value) {
    // The byte is taken as unsigned because a signed char would make bytes from 0x80 up negative,
    // and UTF-8 text would be stripped as control characters. The value "ab\r\nX: 1" becomes "abX:
    // 1" and stays within one header.
    std::erase_if(value, [](unsigned char c) { return c < 0x20 || c == 0x7f; });
    return value;
}

// Limit for the ad record and the report replies, 1 MiB; pictures have their own, larger one.
constexpr std::size_t kMaxReplyBytes = 1024 * 1024;

}  // namespace

NativeAd::NativeAd() {
    publisherID = adsSettings().publisherId;
    serverAddress = adsSettings().nativeAdServer;
    // Registered at once, not on awake: the ad's tap area is bound while its canvas is still
    // switched off.
    handler("OnPointerClick", &NativeAd::OnPointerClick);
}

void NativeAd::awake() {
    icon = gameObject().getComponent<Picture>();
}

void NativeAd::onEnable() {
    icon = gameObject().getComponent<Picture>();
    startSequence(FetechAd());
}

void NativeAd::onDestroy() {
    releasePicture();
}

// The counter is shared by all ads, so two of them never use the same sprite name: the first
// picture is "nativead/1", the next "nativead/2", whichever ad shows it. The old name has to be
// released before picture_ is overwritten, or it would be lost.
void NativeAd::showPicture(std::shared_ptr<const Image> image) {
    // One picture per placement: the one it replaces is freed.
    releasePicture();
    picture_ = "nativead/" + std::to_string(++lastPicture_);
    RuntimeSprites::put(picture_, std::move(image));
    if (icon) {
        icon->sprite = picture_;
        icon->setEnabled(true);
    }
}

// An empty picture_ means that nothing is registered, so calling this twice is harmless.
void NativeAd::releasePicture() {
    if (picture_.empty()) return;
    RuntimeSprites::remove(picture_);
    picture_.clear();
}

// Only hides the picture; its sprite stays registered until the next picture or onDestroy. Taps
// are ignored while it is hidden.
void NativeAd::destroy() {
    if (icon) icon->setEnabled(false);
}

// Parses without exceptions: malformed text gives a discarded value. A missing or null member
// leaves its field in `out` as it was, but a member of another type fails the whole reply. Fields
// read before the failure are already written: {"msg":"Success","pro_code":7} returns false with
// msg set, so `out` is meaningful only on true.
bool NativeAd::parseApp(const std::string& text, App& out) {
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return false;
    std::pair<const char*, std::string*> fields[] = {{"msg", &out.msg},
                                                     {"creative_video", &out.creative_video},
                                                     {"creative_img", &out.creative_img},
                                                     {"click_url", &out.click_url},
                                                     {"pro_code", &out.pro_code}};
    for (auto& [key, target] : fields) {
        auto it = j.find(key);
        if (it == j.end() || it->is_null()) continue;
        if (!it->is_string()) return false;
        *target = it->get<std::string>();
    }
    return true;
}

// Fetches describe the placement by its number, such as "2" for Pause; reports carry the proCode
// of the fetched ad instead. The callers add the "action" header for a report themselves.
HttpHeaders NativeAd::headers(bool report) const {
    Device& device = Services::device();
    HttpHeaders h{{"publisherID", headerSafe(publisherID)},
                  {"deviceId", headerSafe(device.uniqueId())},
                  {"appPackage", headerSafe(device.packageId())}};
    if (!report) {
        h.emplace("creative", "native");
        h.emplace("placementID", std::to_string(static_cast<int>(placementID)));
    } else {
        h.emplace("proCode", headerSafe(proCode));
    }
    return h;
}

Sequence NativeAd::FetechAd() {
    ++fetches_;
    if (icon) icon->setEnabled(false);
    HttpOptions options;
    options.maxBodyBytes = kMaxReplyBytes;
    auto request = Services::http().get(serverAddress + "/api/app_get", headers(false), options);
    co_await request;
    const HttpResponse& reply = request->response();
    if (!reply.ok()) {
        log::error("ERROR: " + log::excerpt(reply.error));
        co_await WaitForWallSeconds{kRetrySeconds};
        startSequence(FetechAd());
        co_return;
    }
    log::error(log::excerpt(reply.body));
    App app;
    if (!parseApp(reply.body, app)) {
        log::error("Native ad reply is not an ad record; no ad shown");
        co_return;
    }
    if (app.msg != "Success") co_return;
    if (app.creative_img.size() >= 6)
        mediaURL = app.creative_img;
    else if (app.creative_video.size() >= 6)
        mediaURL = app.creative_video;
    clickURL = app.click_url;
    proCode = app.pro_code;
    startSequence(LoadAd());
}

Sequence NativeAd::LoadAd() {
    log::error("url: " + log::excerpt(mediaURL));
    HttpOptions options;
    options.maxBodyBytes = kMaxPictureBytes;
    options.decodeImage = true;
    auto request = Services::http().get(mediaURL, {}, options);
    co_await request;
    const HttpResponse& reply = request->response();
    if (!reply.ok()) {
        log::error("ERROR: " + log::excerpt(reply.error));
        co_await WaitForWallSeconds{kRetrySeconds};
        startSequence(LoadAd());
        co_return;
    }
    showPicture(reply.image);
    HttpOptions small;
    small.maxBodyBytes = kMaxReplyBytes;
    auto impression = Services::http().get(
        serverAddress + "/api/app_statistics",
        [&] {
            HttpHeaders h = headers(true);
            h.emplace("action", "impression");
            return h;
        }(),
        small);
    co_await impression;
    if (!impression->response().ok())
        log::error("ERROR: " + log::excerpt(impression->response().error));
    else
        log::error(log::excerpt(impression->response().body));
}

Sequence NativeAd::ReportClick() {
    HttpHeaders h = headers(true);
    h.emplace("action", "click");
    HttpOptions small;
    small.maxBodyBytes = kMaxReplyBytes;
    auto click = Services::http().get(serverAddress + "/api/app_statistics", h, small);
    co_await click;
    if (click->response().ok()) log::error(log::excerpt(click->response().body));
}

// The report is started before the address opens, and its outcome is not awaited: a failing ad
// server does not keep the player from the page.
void NativeAd::OnPointerClick() {
    if (!icon || !icon->enabled()) return;
    startSequence(ReportClick());
    Services::device().openUrl(clickURL);
}

}  // namespace hs
