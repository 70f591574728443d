#include "server/core/process_metrics.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace hs::server {

void addProcessMetrics(Metrics& metrics) {
    metrics.gauge("hideandseek_build_info", "The server's version; always 1", [] { return 1.0; },
                  {{"version", HS_VERSION}});
    const double started =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    metrics.gauge("process_start_time_seconds", "Start of the process, in seconds since 1970",
                  [started] { return started; });
    metrics.counterFrom("process_cpu_seconds_total", "CPU time used, user and system, in seconds",
                        [] {
                            rusage use{};
                            getrusage(RUSAGE_SELF, &use);
                            auto seconds = [](const timeval& t) {
                                return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
                            };
                            return seconds(use.ru_utime) + seconds(use.ru_stime);
                        });
    metrics.gauge("process_resident_memory_bytes", "Memory in RAM, in bytes", [] {
        std::ifstream statm("/proc/self/statm");
        double pages = 0, resident = 0;
        statm >> pages >> resident;
        return resident * static_cast<double>(::sysconf(_SC_PAGESIZE));
    });
    metrics.gauge("process_open_fds", "Open file descriptors", [] {
        std::error_code ec;
        double count = 0;
        for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
            ++count;
        return count;
    });
}

}  // namespace hs::server
