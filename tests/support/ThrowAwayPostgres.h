#pragma once
// A PostgreSQL server of the tests' own: initdb and pg_ctl in a temporary folder, a free port,
// the Unix socket in that folder, stopped (and the folder removed) when the test program ends.
// Run as root (CI), the server runs as "nobody", since PostgreSQL refuses to run as root.
// Shared() trusts every local connection; a server of a test's own may ask for a password instead.
#include "tests/support/TempDir.h"

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tq_test_support {

class ThrowAwayPostgres {
public:
    // The one server of this test program, started on first use. Error() says why it is not up.
    static ThrowAwayPostgres& Shared() {
        static ThrowAwayPostgres pg;
        return pg;
    }
    // A server of the caller's own whose user "tunequiz" must give this password (SCRAM).
    explicit ThrowAwayPostgres(std::string password) : ThrowAwayPostgres(Auth{std::move(password)}) {}
    ~ThrowAwayPostgres() { Stop(); }
    ThrowAwayPostgres(const ThrowAwayPostgres&) = delete;
    ThrowAwayPostgres& operator=(const ThrowAwayPostgres&) = delete;

    bool Up() const { return up_; }
    const std::string& Error() const { return error_; }

    // A new empty database, as a URL for the server ("" when the server is not up).
    std::string NewDatabase() {
        if (!up_) return {};
        const std::string name = "tq" + std::to_string(::getpid()) + "_" + std::to_string(++databases_);
        if (!Run(Bin("createdb", !password_.empty()) + " -h " + dir_.Path() + " -p " + std::to_string(port_) + " -U tunequiz " + name)) return {};
        return Url(name);
    }
    std::string Url(const std::string& db) const {
        return "postgresql://tunequiz@/" + db + "?host=" + dir_.Path() + "&port=" + std::to_string(port_);
    }

    // Stops the server (the database is away) and starts it again on the same port and data.
    bool Stop() {
        if (!up_) return true;
        up_ = false;
        return Run(Bin("pg_ctl") + " -D " + Data() + " -m fast -w stop");
    }
    bool Start() {
        if (up_) return true;
        up_ = Run(Bin("pg_ctl") + " -D " + Data() + " -l " + dir_.Path() + "/server.log -w -t 30 -o \"-p " +
                  std::to_string(port_) + " -k " + dir_.Path() + " -c listen_addresses='' -c fsync=off" +
                  " -c synchronous_commit=off -c full_page_writes=off -c max_connections=400\" start");
        if (!up_) error_ = "pg_ctl start failed; see " + dir_.Path() + "/server.log";
        return up_;
    }

private:
    struct Auth {
        std::string password;  // "" = trust
    };
    explicit ThrowAwayPostgres(Auth auth = {}) : dir_("tq-pg"), password_(std::move(auth.password)) {
        bin_ = FindBinDir();
        if (bin_.empty()) {
            error_ = "PostgreSQL is not installed (apt-get install postgresql)";
            return;
        }
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody) {
                error_ = "running as root and there is no user \"nobody\" to run PostgreSQL as";
                return;
            }
            std::filesystem::permissions(dir_.Path(), std::filesystem::perms::owner_all);
            if (::chown(dir_.Path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
                error_ = "cannot hand " + dir_.Path() + " to nobody";
                return;
            }
            asUser_ = "runuser -u nobody -- ";
        }
        port_ = FreePort();
        std::string method = "-A trust";
        const std::string pwfile = dir_.Path() + "/password";
        if (!password_.empty()) {
            std::ofstream(pwfile) << password_ << "\n";
            method = "-A scram-sha-256 --pwfile=" + pwfile;
        }
        const bool made = Run(Bin("initdb") + " -D " + Data() + " -U tunequiz " + method + " --no-sync -E UTF8 --locale=C.UTF-8",
                              dir_.Path() + "/initdb.log");
        std::filesystem::remove(pwfile);
        if (!made) {
            error_ = "initdb failed; see " + dir_.Path() + "/initdb.log";
            return;
        }
        Start();
    }

    static std::string FindBinDir() {
        std::error_code ec;
        std::string best;
        for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
            if (std::filesystem::exists(e.path() / "bin" / "initdb") && e.path().string() > best) best = e.path().string();
        return best.empty() ? best : best + "/bin";
    }
    static int FreePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(fd);
        return port;
    }
    std::string Data() const { return dir_.Path() + "/data"; }
    // A tool of the server's installation, as the server's user; with the password in its
    // environment when it connects to a server that asks for one.
    std::string Bin(const char* tool, bool withPassword = false) const {
        return asUser_ + (withPassword ? "env PGPASSWORD=" + password_ + " " : std::string()) + bin_ + "/" + tool;
    }
    // The paths here are the helper's own temporary folder, never outside input.
    static bool Run(const std::string& command, const std::string& log = "/dev/null") {
        return std::system((command + " >" + log + " 2>&1").c_str()) == 0;
    }

    TempDir dir_;
    std::string password_;  // the test's own value, letters and digits
    std::string bin_, asUser_, error_;
    int port_ = 0;
    bool up_ = false;
    std::atomic<int> databases_{0};
};

}  // namespace tq_test_support
