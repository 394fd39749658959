/*
 * Reads, writes and copies whole files in binary mode, so line ends pass through unchanged. Saving
 * and appending share Write and differ in the open mode alone. The lookups without a suffix walk
 * the list from Suffixes() in order, and the first regular file found wins. Failures come back as
 * false or an empty optional.
 */
#include "game/core/FileTools.h"

#include "engine/base/Log.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {
bool Write(const std::string& path, const std::string& text, std::ios::openmode mode) {
    std::ofstream out(path, std::ios::binary | mode);
    if (!out) {
        engine::log::Error("cannot open {} for writing", path);
        return false;
    }
    out << text;
    // Closing flushes the buffer, so a failure that shows up only then, such as a full disk, is
    // caught by the test below.
    out.close();
    if (!out) {
        engine::log::Error("cannot write {}", path);
        return false;
    }
    return true;
}
}  // namespace

const std::vector<std::string>& FileTools::Suffixes() {
    // The order is the priority: with both "a.txt" and "a.json" present, "a" finds "a.txt". The
    // bare path is tried last.
    static const std::vector<std::string> suffixes = {".txt", ".xml", ".json", ".lua", ""};
    return suffixes;
}

bool FileTools::SaveTextToFile(const std::string& path, const std::string& text) { return Write(path, text, std::ios::trunc); }

bool FileTools::AppendTextToFile(const std::string& path, const std::string& text) { return Write(path, text, std::ios::app); }

std::optional<std::string> FileTools::ReadTextFromFile(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(path, ec) && !Write(path, "", std::ios::trunc)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        engine::log::Error("cannot open {} for reading", path);
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::optional<std::string> FileTools::ReadTextFromFileIgnoreSuffix(const std::string& path) {
    for (auto& suffix : Suffixes()) {
        std::error_code ec;
        if (!fs::is_regular_file(path + suffix, ec)) continue;
        std::ifstream in(path + suffix, std::ios::binary);
        // A match that cannot be opened ends the search; later suffixes are not tried in its
        // place.
        if (!in) {
            engine::log::Error("cannot open {} for reading", path + suffix);
            return std::nullopt;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    return std::nullopt;
}

bool FileTools::IsFileExist(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool FileTools::IsFileExistIgnoreSuffix(const std::string& path) {
    for (auto& suffix : Suffixes())
        if (IsFileExist(path + suffix)) return true;
    return false;
}

bool FileTools::CopyFile(const std::string& fromPath, const std::string& toPath) {
    // With an error_code the copy reports failure through `ec` instead of throwing.
    std::error_code ec;
    fs::copy_file(fromPath, toPath, fs::copy_options::overwrite_existing, ec);
    if (ec) engine::log::Error("cannot copy {} to {}: {}", fromPath, toPath, ec.message());
    return !ec;
}
