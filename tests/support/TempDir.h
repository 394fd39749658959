#pragma once
// A fresh folder under /tmp for one test, removed with everything in it when the test ends.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tq_test_support {

class TempDir {
public:
    explicit TempDir(const char* prefix = "tq-test") {
        std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
        if (::mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Where a test saves a picture that is only there for a look: the folder TQ_SHOTS names when it
// is set, else the test's own temporary folder (never the working or the build folder).
inline std::string ShotsFolder(const TempDir& own) {
    const char* dir = std::getenv("TQ_SHOTS");
    return dir && *dir ? std::string(dir) : own.Path();
}

}  // namespace tq_test_support
