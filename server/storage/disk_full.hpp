#pragma once
// Whether the last write of any database in this process failed for want of disk space; the
// next commit clears it. Failed requests then say so (503, "disk_full"). Header-only, so the
// HTTP parsers' fuzzer links without the storage.
#include <atomic>

namespace hs::server {

inline std::atomic<bool>& diskFullFlag() {
    static std::atomic<bool> full = false;
    return full;
}

}  // namespace hs::server
