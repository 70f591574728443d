/*
 * Turns an ad folder into a checked catalogue and answers lookups on it. `load` resolves the
 * folder, parses the manifest, then checks each ad field by field and reads its picture into
 * memory; the first problem fills `error` and discards the whole catalogue. Afterwards `find`
 * looks an ad up by code and `choose` draws one by weight, both returning pointers into `ads`,
 * which stay good only while that vector is unchanged.
 */
#include "server/promo/promo_catalog.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace hs::server {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxPictureBytes = 8 * 1024 * 1024;

// The code is later appended to the picture's URL as it stands, so only characters that need no
// escaping there are accepted.
bool validProCode(const std::string& code) {
    if (code.empty() || code.size() > 64) return false;
    return std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

bool httpAddress(const std::string& url) {
    bool scheme = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    return scheme && url.size() <= 2048 &&
           std::none_of(url.begin(), url.end(),
                        [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

// The type comes from the leading signature bytes, so a wrong file extension makes no difference;
// null means neither format.
const char* pictureType(const std::string& bytes) {
    if (bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0) return "image/png";
    if (bytes.rfind("\xff\xd8\xff", 0) == 0) return "image/jpeg";
    return nullptr;
}

// The picture's path, only when it lies inside the folder once links are resolved.
std::optional<fs::path> inside(const fs::path& folder, const std::string& relative) {
    fs::path given(relative);
    if (relative.empty() || given.is_absolute()) return std::nullopt;
    for (const auto& part : given)
        if (part == "..") return std::nullopt;
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(folder / given, ec);
    if (ec) return std::nullopt;
    // `folder` must already be canonical, as `load` makes it. Comparing whole path components
    // rather than characters keeps "/srv/ads-old/a.png" from counting as inside "/srv/ads".
    auto [end, _] = std::mismatch(folder.begin(), folder.end(), resolved.begin(), resolved.end());
    if (end != folder.end()) return std::nullopt;
    return resolved;
}

}  // namespace

bool PromoAd::servesPlacement(int placement) const {
    return placements.empty() ||
           std::find(placements.begin(), placements.end(), placement) != placements.end();
}

std::optional<PromoCatalog> PromoCatalog::load(const std::string& folderName, std::string& error) {
    std::error_code ec;
    fs::path folder = fs::canonical(folderName, ec);
    if (ec) {
        error = folderName + ": " + ec.message();
        return std::nullopt;
    }
    fs::path manifestPath = folder / "manifest.json";
    std::ifstream in(manifestPath);
    if (!in) {
        error = manifestPath.string() + ": cannot be read";
        return std::nullopt;
    }
    std::stringstream content;
    content << in.rdbuf();
    // With exceptions turned off, bad JSON gives a discarded value, which is no object and so
    // fails the check below.
    auto manifest = nlohmann::json::parse(content.str(), nullptr, false);
    auto fail = [&](const std::string& what) {
        error = manifestPath.string() + ": " + what;
        return std::nullopt;
    };
    if (!manifest.is_object() || !manifest.contains("ads") || !manifest["ads"].is_array())
        return fail("expected a JSON object with an \"ads\" array");

    PromoCatalog catalog;
    std::set<std::string> codes;
    for (std::size_t i = 0; i < manifest["ads"].size(); ++i) {
        const auto& entry = manifest["ads"][i];
        std::string where = "ad " + std::to_string(i + 1);
        if (!entry.is_object()) return fail(where + " is not an object");
        // A missing key and a value that is not a string both read as empty. The required fields
        // then fail their own checks, while "package" simply counts as not given.
        auto text = [&](const char* key) {
            auto it = entry.find(key);
            return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        PromoAd ad;
        ad.proCode = text("pro_code");
        if (!validProCode(ad.proCode))
            return fail(where + ": \"pro_code\" must be 1 to 64 letters, digits, - or _");
        where += " (" + ad.proCode + ")";
        // `find` returns the first match, so a second ad with the same code could never be looked
        // up.
        if (!codes.insert(ad.proCode).second) return fail(where + ": \"pro_code\" used twice");
        ad.clickUrl = text("click_url");
        if (!httpAddress(ad.clickUrl))
            return fail(where + ": \"click_url\" must be an http or https address");
        ad.package = text("package");
        if (entry.contains("weight")) {
            if (!entry["weight"].is_number_integer() || entry["weight"].get<int>() < 1)
                return fail(where + ": \"weight\" must be a whole number of at least 1");
            ad.weight = entry["weight"].get<int>();
        }
        if (entry.contains("placements")) {
            const auto& list = entry["placements"];
            if (!list.is_array()) return fail(where + ": \"placements\" must be a list");
            for (const auto& p : list) {
                if (!p.is_number_integer() || p.get<int>() < 1 || p.get<int>() > 4)
                    return fail(where + ": placements are 1 (main menu) to 4 (exit)");
                ad.placements.push_back(p.get<int>());
            }
        }
        auto picture = inside(folder, text("image"));
        if (!picture) return fail(where + ": \"image\" must name a file inside " + folder.string());
        std::ifstream file(*picture, std::ios::binary);
        // On an error `file_size` sets `ec`, which is therefore tested after the call.
        if (!file || fs::file_size(*picture, ec) > kMaxPictureBytes || ec)
            return fail(where + ": " + picture->string() + " cannot be read or is over 8 MiB");
        std::stringstream bytes;
        bytes << file.rdbuf();
        ad.image = bytes.str();
        const char* type = pictureType(ad.image);
        if (!type) return fail(where + ": " + picture->string() + " is not a PNG or JPEG picture");
        ad.contentType = type;
        catalog.ads.push_back(std::move(ad));
    }
    return catalog;
}

const PromoAd* PromoCatalog::find(const std::string& proCode) const {
    for (const auto& ad : ads)
        if (ad.proCode == proCode) return &ad;
    return nullptr;
}

const PromoAd* PromoCatalog::choose(int placement, const std::string& askingPackage,
                                    unsigned random) const {
    // An ad without a package may be shown in any app, and an empty `askingPackage` excludes no
    // ad.
    auto eligible = [&](const PromoAd& ad) {
        return ad.servesPlacement(placement) && (ad.package.empty() || ad.package != askingPackage);
    };
    long total = 0;
    for (const auto& ad : ads)
        if (eligible(ad)) total += ad.weight;
    // Weights are at least 1, so a zero total means that no ad is eligible; returning here also
    // avoids a modulo by zero.
    if (total == 0) return nullptr;
    // Each eligible ad owns a stretch of 0 to total - 1 as long as its weight. With weights 1 and
    // 3 and `random` 6, `pick` is 2: the first ad is passed, leaving 1, and the second is chosen
    // because 1 < 3.
    long pick = static_cast<long>(random % static_cast<unsigned long>(total));
    for (const auto& ad : ads) {
        if (!eligible(ad)) continue;
        if (pick < ad.weight) return &ad;
        pick -= ad.weight;
    }
    return nullptr;
}

}  // namespace hs::server
