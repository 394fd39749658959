/*
 * Gives each ad state its enumerator name as static text; other values yield "?".
 */
#include "game/ads/AdStat.h"

const char* ToString(AdStat stat) {
    switch (stat) {
        case AdStat::Null: return "Null";
        case AdStat::Loading: return "Loading";
        case AdStat::Complete: return "Complete";
        case AdStat::Error: return "Error";
    }
    return "?";
}
