#pragma once
// State of a video or feed ad service.
enum class AdStat {
    Null = 0,      // nothing loaded, nothing loading
    Loading = 1,
    Complete = 2,  // an ad is ready
    Error = 3      // the last load or show failed
};

const char* ToString(AdStat stat);
