#pragma once
// Small helpers of the game: random draws, money and time texts, time-stamp conversions, text width.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Utils {
public:
    // ---- money ----
    // Coins as yuan with at most two decimals: 12345 → "1.23", 12000 → "1.2", 0 → "0.0".
    static std::string ToCNY(int64_t diamond);

    // ---- countdowns ----
    // type 0: "01:02:05" / "01:15" / "05"; type 1: "01时02分05秒" / "01分15秒" / "05秒"; other types: "".
    static std::string CountDown2TimeStr(int32_t sec, int32_t type);
    // "20:00:00" with dalySec 2 → [20, 0, 2]. Throws std::invalid_argument on fewer than three pieces.
    static std::vector<int32_t> StrTime2TimeList(const std::string& time, int32_t dalySec);

    // ---- text width: characters of code 256 or more count 2, others 1 (UTF-16 code units) ----
    static bool StrLengthSingle(const std::string& str, int32_t Length);
    static std::string SingleSubstring(const std::string& str, int32_t startIndex, int32_t Length);

    // ---- other ----
    static int32_t GetPlateformId() { return 0; }
    static int32_t ComperaVersion(const std::string& verStr1, const std::string& verStr2);
    static int64_t FilterPoint(int64_t currentPoint, int32_t startDoublePoint, int64_t addPoint);
};
