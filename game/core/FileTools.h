#pragma once
// Text files in UTF-8, and lookups that try the usual suffixes (".txt", ".xml", ".json", ".lua", "").
#include <optional>
#include <string>
#include <vector>

class FileTools {
public:
    static const std::vector<std::string>& Suffixes();

    // Create or truncate, write, close; false (logged with the path) on any error.
    static bool SaveTextToFile(const std::string& path, const std::string& text);
    static bool AppendTextToFile(const std::string& path, const std::string& text);
    // The whole text; a missing file is created empty first. None on an error (logged).
    static std::optional<std::string> ReadTextFromFile(const std::string& path);
    // The text of the first of path + suffix that exists; none when none does or on an error.
    static std::optional<std::string> ReadTextFromFileIgnoreSuffix(const std::string& path);
    static bool IsFileExist(const std::string& path);
    static bool IsFileExistIgnoreSuffix(const std::string& path);
    static bool CopyFile(const std::string& fromPath, const std::string& toPath);
};
