#pragma once
// The process's open-file limit, which bounds how many connections it can hold.
#include <cstddef>

namespace hs::server {

// Raises the soft open-file limit to the hard one (once is enough; later calls only read it)
// and returns the soft limit in force.
std::size_t raiseOpenFileLimit();

}  // namespace hs::server
