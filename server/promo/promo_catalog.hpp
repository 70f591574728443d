#pragma once
// The operator's folder of cross-promotion ads: "manifest.json" and the pictures it names.
//   {"ads": [{"pro_code": "jungle-dash", "image": "jungle-dash.png",
//             "click_url": "https://...", "placements": [1, 2, 3, 4], "weight": 1,
//             "package": "com.example.jungledash"}]}
// Pictures are read once at start; a manifest that names a file outside its folder, a missing
// picture or a bad field refuses the whole folder with a message naming the ad and the field.
#include <optional>
#include <string>
#include <vector>

namespace hs::server {

struct PromoAd {
    std::string proCode;  // 1 to 64 letters, digits, "-" or "_"
    std::string clickUrl;
    std::vector<int> placements;  // 1 main menu, 2 pause, 3 level finish, 4 exit; empty: all
    int weight = 1;
    std::string package;  // the promoted app, never shown to itself
    std::string image;    // the picture's bytes
    std::string contentType;

    bool servesPlacement(int placement) const;
};

struct PromoCatalog {
    std::vector<PromoAd> ads;

    // nullopt with an error text on a bad folder.
    static std::optional<PromoCatalog> load(const std::string& folder, std::string& error);
    const PromoAd* find(const std::string& proCode) const;
    // A weighted random pick among the ads for this placement, not promoting asker itself.
    const PromoAd* choose(int placement, const std::string& askingPackage, unsigned random) const;
};

}  // namespace hs::server
