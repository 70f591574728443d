#pragma once
// Runs `hideandseek-server --data-dir DIR FLAGS admin ARGS` and collects what it says.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace hs::test {

struct AdminResult {
    int code = -1;
    std::string out, err;
};

// ARGS and FLAGS are shell text: quote what needs quoting.
inline AdminResult runAdmin(const std::string& dataDir, const std::string& args,
                            const std::string& flags = "") {
    std::string errFile = dataDir + "/admin-stderr.txt";
    std::string command = std::string(HS_SERVER_BINARY) + " --data-dir '" + dataDir + "' " + flags +
                          " admin " + args + " 2>'" + errFile + "'";
    AdminResult result;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[1024];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) result.out.append(buffer, n);
    int status = pclose(pipe);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errFile);
    std::stringstream err;
    err << in.rdbuf();
    result.err = err.str();
    return result;
}

}  // namespace hs::test
