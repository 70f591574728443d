/*
 * Holds the single settings object, created on first use, for everyone.
 */
#include "ads/ads_settings.hpp"

namespace hs {

AdsSettings& adsSettings() {
    static AdsSettings settings;
    return settings;
}

}  // namespace hs
