#pragma once
// The maker's own cross-promotion ad on a picture: switching its object on fetches an ad
// from the ad server, shows its picture and reports the impression; a tap opens the
// promoted app's address and reports the click. Server errors retry every 3 s of real time
// while the object stays on.
#include <string>

#include "platform/behaviour.hpp"
#include "platform/services/http_client.hpp"
#include "platform/ui/picture.hpp"

namespace hs {

enum class PlacementID { MainMenu = 1, Pause = 2, LevelFinish = 3, Exit = 4 };

// The server's reply to a fetch.
struct App {
    std::string msg;
    std::string creative_video;
    std::string creative_img;
    std::string click_url;
    std::string pro_code;
};

class NativeAd : public Behaviour {
public:
    static constexpr std::size_t kMaxPictureBytes = 8 * 1024 * 1024;
    static constexpr float kRetrySeconds = 3;

    std::string publisherID;
    PlacementID placementID = PlacementID::Exit;
    std::string mediaURL;
    std::string clickURL;
    std::string proCode;
    Ref<Picture> icon;
    // Base address of the ad server ("http://host:port"); from the ads settings.
    std::string serverAddress;

    NativeAd();

    void awake() override;
    void onEnable() override;
    void onDestroy() override;

    // Hides the ad.
    void destroy();
    // A tap on the picture (bound to its tap area).
    void OnPointerClick();

    // Reads a reply; false when it is not a JSON object with string members.
    static bool parseApp(const std::string& text, App& out);

    // Fetches started since creation, for tests and logs.
    int fetches() const { return fetches_; }

private:
    Sequence FetechAd();
    Sequence LoadAd();
    Sequence ReportClick();
    HttpHeaders headers(bool report) const;
    void showPicture(std::shared_ptr<const Image> image);
    void releasePicture();

    static inline long long lastPicture_ = 0;  // names every picture shown, process-wide
    int fetches_ = 0;
    std::string picture_;  // the runtime sprite this ad shows, if any
};

}  // namespace hs
