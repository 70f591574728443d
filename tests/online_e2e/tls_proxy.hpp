#pragma once
// Debian's nginx terminating TLS in front of the server's web services on a free loopback
// port, as an operator would put it there: a certificate for "localhost" from a test
// authority made here (ca.pem), WebSocket upgrades passed on. `why` says why it could not
// start (nginx or openssl missing); the process ends with the object.
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "support/free_port.hpp"
#include "support/process.hpp"

namespace hs::test {

class TlsProxy {
public:
    TlsProxy(const std::filesystem::path& dir, const std::string& upstream) : dir_(dir / "tls") {
        std::filesystem::create_directories(dir_ / "temp");
        for (const char* tool : {"nginx", "openssl"})
            if (!run(std::string("command -v ") + tool)) {
                why = std::string(tool) + " is not installed (scripts/bootstrap installs it)";
                return;
            }
        if (!makeCertificates()) {
            why = "openssl could not make the test certificates (see " + log() + ")";
            return;
        }
        port = freeLoopbackPort(SOCK_STREAM);
        writeConfig(upstream);
        const std::string conf = (dir_ / "nginx.conf").string();
        nginx_ = std::make_unique<Process>(
            "nginx", std::vector<std::string>{"-p", dir_.string(), "-c", conf, "-e", "stderr"},
            dir_, "nginx");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!listening() && nginx_->running() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!listening()) why = "nginx did not start: " + nginx_->err();
    }

    std::string why;
    int port = 0;
    std::string caFile() const { return (dir_ / "ca.pem").string(); }
    // "https://localhost:PORT", the name the certificate is for.
    std::string url() const { return "https://localhost:" + std::to_string(port); }
    // One line per request nginx passed on: "METHOD PATH STATUS".
    std::string accessLog() const {
        std::ifstream in(dir_ / "access.log");
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    bool run(const std::string& command) const {
        return std::system(("(" + command + ") >>" + log() + " 2>&1").c_str()) == 0;
    }
    std::string log() const { return (dir_ / "setup.log").string(); }
    std::string at(const char* name) const { return (dir_ / name).string(); }

    bool makeCertificates() {
        std::ofstream(dir_ / "server.ext") << "subjectAltName = DNS:localhost\n"
                                              "basicConstraints = CA:FALSE\n"
                                              "extendedKeyUsage = serverAuth\n";
        const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        return run("openssl req -x509 " + key + " -keyout " + at("ca.key") + " -out " +
                   at("ca.pem") +
                   " -days 2 -subj '/CN=Hide and Seek test authority' -addext "
                   "basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign") &&
               run("openssl req " + key + " -keyout " + at("server.key") + " -out " +
                   at("server.csr") + " -subj /CN=localhost") &&
               run("openssl x509 -req -in " + at("server.csr") + " -CA " + at("ca.pem") +
                   " -CAkey " + at("ca.key") + " -CAcreateserial -days 2 -out " + at("server.pem") +
                   " -extfile " + at("server.ext"));
    }

    void writeConfig(const std::string& upstream) {
        const std::string temp = at("temp");
        std::ofstream(dir_ / "nginx.conf")
            << "daemon off;\nmaster_process off;  # one process, ended with the "
               "test\nworker_processes 1;\npid "
            << at("nginx.pid") << ";\nerror_log " << at("error.log")
            << " info;\nevents { worker_connections 256; }\n"
            << "http {\n"
            << "  log_format brief '$request_method $uri $status';\n"
            << "  access_log " << at("access.log") << " brief;\n"
            << "  client_body_temp_path " << temp << "/body;\n  proxy_temp_path " << temp
            << "/proxy;\n  fastcgi_temp_path " << temp << "/fastcgi;\n  uwsgi_temp_path " << temp
            << "/uwsgi;\n  scgi_temp_path " << temp << "/scgi;\n"
            << "  map $http_upgrade $connection_upgrade { default upgrade; '' ''; }\n"
            << "  server {\n    listen 127.0.0.1:" << port << " ssl;\n"
            << "    server_name localhost;\n    ssl_certificate " << at("server.pem")
            << ";\n    ssl_certificate_key " << at("server.key") << ";\n"
            << "    location / {\n      proxy_pass http://" << upstream << ";\n"
            << "      proxy_http_version 1.1;\n"
            << "      proxy_set_header Upgrade $http_upgrade;\n"
            << "      proxy_set_header Connection $connection_upgrade;\n"
            << "      proxy_set_header Host $host;\n      proxy_read_timeout 600s;\n    }\n"
            << "  }\n}\n";
    }

    bool listening() const {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        return up;
    }

    std::filesystem::path dir_;
    std::unique_ptr<Process> nginx_;
};

}  // namespace hs::test
