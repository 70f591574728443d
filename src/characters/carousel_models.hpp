#pragma once
// The selection carousel alternates boys and girls, while models are numbered boys first
// (01 to 03) and then girls (04 to 06): the model shown at each carousel index.
#include <array>

namespace hs {

inline constexpr std::array<int, 6> kCarouselModels{1, 4, 2, 5, 3, 6};

}  // namespace hs
