#pragma once
// Small helpers of the game: random draws, money and time texts, time-stamp conversions, text width.
#include "engine/base/DateTime.h"
#include "engine/base/Random.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class Utils {
public:
    // ---- random draws (the shared random source) ----
    // `count` distinct integers of [min, max), none of them in `eliminates`. When fewer admissible
    // numbers exist than asked for, the draw could never end: it logs an error and returns as
    // many as there are.
    static std::vector<int32_t> CreatRandomNumber(int32_t count, int32_t min, int32_t max,
                                                  const std::vector<int32_t>* eliminates = nullptr);
    static bool RandomProbability(float prob);
    // A shuffled copy: each element goes in at a random position before the end, so the first
    // element of the input always ends last.
    template <class T>
    static std::vector<T> RandomSort(const std::vector<T>& list) {
        engine::Random random = engine::Random::FromClock();
        std::vector<T> result;
        result.reserve(list.size());
        for (const T& item : list) {
            int32_t k = result.empty() ? 0 : random.Range(0, static_cast<int32_t>(result.size()));
            result.insert(result.begin() + k, item);
        }
        return result;
    }

    // ---- time stamps (milliseconds since 1970-01-01 UTC) ----
    static engine::DateTime TimeStampToDateTime(int64_t timeStamp);  // device zone
    static engine::DateTime ToDateTime(int64_t data);                // China standard time
    static int32_t TimeOverOneDay(const engine::DateTime& time, const engine::DateTime& other);
    static bool TimeStampOverOneDay(int64_t t1, int64_t t2);

    // ---- digests (see the request protocol) ----
    static std::string GetStringMD5(const std::string& text);
    // Digest text of the configured device head followed by this device's identifier.
    static std::string GetDeviceMD5();
    // This device's identifier: made once at random and kept in the data folder.
    static std::string DeviceIdentifier();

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

namespace engine {
class Element;
}

class HelpTool {
public:
    // Every descendant, depth first (each child followed by its own descendants), after the node
    // itself when hasNeedSelf.
    static std::vector<engine::Element*> GetAllChild(engine::Element* trans, bool hasNeedSelf);

    template <class T, class P>
    static int32_t FindItem(const std::vector<T>& list, P action) {
        for (size_t i = 0; i < list.size(); ++i)
            if (action(list[i])) return static_cast<int32_t>(i);
        return -1;
    }
};
