#include "engine/gfx/RendererParts.h"

#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Each loop works on 4 pixels at a time with SSE2 (which every x86-64 processor has), each
// channel widened to 16 bits, and finishes a row's remainder one pixel at a time with the same
// arithmetic; without SSE2 the plain loop does the whole row.
namespace engine::gfx {
namespace {

// x / 255 for 0 ≤ x ≤ 65534, and (x + 127) / 255, as integer division.
inline unsigned Div255(unsigned x) { return (x + 1 + (x >> 8)) >> 8; }
inline unsigned Round255(unsigned x) { return Div255(x + 127); }

#if defined(__SSE2__)
inline __m128i Div255(__m128i x) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)), 8);
}
// Each pixel's alpha (lane 3 of its four 16-bit lanes) in all four of its lanes.
inline __m128i SpreadAlpha(__m128i px) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px, 0xFF), 0xFF); }
// Four source and four target pixels widened to 16 bits a channel, two pixels at a time (`half`
// 0 and 1), combined by `f(s16, d16, half)` and packed back into four pixels.
template <class F>
inline __m128i EachHalf(__m128i sp, __m128i dp, F&& f) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = f(_mm_unpacklo_epi8(sp, zero), _mm_unpacklo_epi8(dp, zero), 0);
    const __m128i hi = f(_mm_unpackhi_epi8(sp, zero), _mm_unpackhi_epi8(dp, zero), 1);
    return _mm_packus_epi16(lo, hi);
}
#endif

}  // namespace

// SDL fills with the colour premultiplied once, then per pixel d = d·(255−a)/255 + c·a/255
// (integer division, as its software renderer does); the same arithmetic here.
void BlendFill(const PixelTarget& target, const PixelRect& rect, const uint8_t rgba[4]) {
    if (rect.Empty()) return;
    const unsigned a = rgba[3];
    if (a == 0) return;
    uint8_t* row = target.pixels + static_cast<size_t>(rect.y) * target.pitch + static_cast<size_t>(rect.x) * 4;
    if (a == 255) {
        uint32_t packed;
        std::memcpy(&packed, rgba, 4);
        for (int y = 0; y < rect.h; ++y, row += target.pitch) {
            uint32_t* p = reinterpret_cast<uint32_t*>(row);
            std::fill(p, p + rect.w, packed);
        }
        return;
    }
    const unsigned inva = 255 - a;
    const uint16_t add[4] = {static_cast<uint16_t>(rgba[0] * a / 255), static_cast<uint16_t>(rgba[1] * a / 255),
                             static_cast<uint16_t>(rgba[2] * a / 255), static_cast<uint16_t>(a)};
    const int n = rect.w;
    for (int y = 0; y < rect.h; ++y, row += target.pitch) {
        uint8_t* p = row;
        int i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128(), keep = _mm_set1_epi16(static_cast<short>(inva));
        const __m128i plus = _mm_setr_epi16(add[0], add[1], add[2], add[3], add[0], add[1], add[2], add[3]);
        for (; i + 4 <= n; i += 4) {
            __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i * 4));
            __m128i lo = _mm_add_epi16(Div255(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), keep)), plus);
            __m128i hi = _mm_add_epi16(Div255(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), keep)), plus);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i * 4), _mm_packus_epi16(lo, hi));
        }
#endif
        for (; i < n; ++i)
            for (int k = 0; k < 4; ++k) p[i * 4 + k] = static_cast<uint8_t>(Div255(p[i * 4 + k] * inva) + add[k]);
    }
}

// SDL blends a copy per pixel as d + (s − d)·a/256 for the colour and a + d·(255−a)/256 for
// alpha, fully opaque and fully transparent pixels taken as they are; the same here, the colour
// written (d·(256 − m) + s·m) / 256 to stay within 16 bits without signs.
void BlendCopy(const PixelTarget& target, const PixelRect& rect, const uint8_t* src, int srcPitch, bool opaque) {
    if (rect.Empty()) return;
    uint8_t* row = target.pixels + static_cast<size_t>(rect.y) * target.pitch + static_cast<size_t>(rect.x) * 4;
    const int n = rect.w;
    if (opaque) {
        for (int y = 0; y < rect.h; ++y, row += target.pitch, src += srcPitch) std::memcpy(row, src, static_cast<size_t>(n) * 4);
        return;
    }
    for (int y = 0; y < rect.h; ++y, row += target.pitch, src += srcPitch) {
        uint8_t* d = row;
        const uint8_t* s = src;
        int i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128(), alphaBits = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        const __m128i full = _mm_set1_epi16(255), one = _mm_set1_epi16(1), span = _mm_set1_epi16(256);
        const __m128i alphaLanes = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
        for (; i + 4 <= n; i += 4) {
            const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i * 4));
            const __m128i sa = _mm_and_si128(sp, alphaBits);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, zero)) == 0xFFFF) continue;  // all four clear
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, alphaBits)) == 0xFFFF) {     // all four opaque
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4), sp);
                continue;
            }
            const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i * 4));
            const __m128i out = EachHalf(sp, dp, [&](__m128i s16, __m128i d16, int) {
                const __m128i a = SpreadAlpha(s16);
                const __m128i mix = _mm_add_epi16(a, _mm_and_si128(_mm_cmpeq_epi16(a, full), one));
                const __m128i colour =
                    _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(span, mix)), _mm_mullo_epi16(s16, mix)), 8);
                __m128i alpha = _mm_add_epi16(a, _mm_srli_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(full, a)), 8));
                const __m128i clear = _mm_cmpeq_epi16(a, zero);
                alpha = _mm_or_si128(_mm_and_si128(clear, d16), _mm_andnot_si128(clear, alpha));
                return _mm_or_si128(_mm_and_si128(alphaLanes, alpha), _mm_andnot_si128(alphaLanes, colour));
            });
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4), out);
        }
#endif
        for (; i < n; ++i) {
            const unsigned a = s[i * 4 + 3];
            const unsigned mix = a == 255 ? 256u : a;
            for (int k = 0; k < 3; ++k) d[i * 4 + k] = static_cast<uint8_t>((d[i * 4 + k] * (256 - mix) + s[i * 4 + k] * mix) >> 8);
            const unsigned da = d[i * 4 + 3];
            d[i * 4 + 3] = static_cast<uint8_t>(a == 0 ? da : a + ((da * (255 - a)) >> 8));
        }
    }
}

// SDL's triangle blit works a pixel at a time in plain integers: s = s·m/255 per channel, then
// (below full alpha) the colour times a/255, then d = s + d·(255 − a)/255 for all four channels.
// x·255/255 is x, so unmodulated channels and opaque pixels need no test of their own.
void BlendTexels(uint8_t* dst, const uint8_t* texels, size_t n, const uint8_t* mod, bool modEach) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
    const __m128i alphaLanes = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    const __m128i one = _mm_setr_epi16(mod[0], mod[1], mod[2], mod[3], mod[0], mod[1], mod[2], mod[3]);
    const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const bool plain = !modEach && (mod[0] & mod[1] & mod[2] & mod[3]) == 255;  // no modulation: opaque texels replace
    for (; i + 4 <= n; i += 4) {
        const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i * 4));
        const __m128i sa = _mm_and_si128(sp, alphaBits);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, zero)) == 0xFFFF) continue;  // all four clear
        if (plain && _mm_movemask_epi8(_mm_cmpeq_epi32(sa, alphaBits)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), sp);
            continue;
        }
        const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i * 4));
        const __m128i mp = modEach ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(mod + i * 4)) : zero;
        const __m128i out = EachHalf(sp, dp, [&](__m128i s16, __m128i d16, int h) {
            const __m128i m16 = !modEach ? one : h == 0 ? _mm_unpacklo_epi8(mp, zero) : _mm_unpackhi_epi8(mp, zero);
            s16 = Div255(_mm_mullo_epi16(s16, m16));
            const __m128i a = SpreadAlpha(s16);
            s16 = Div255(_mm_mullo_epi16(s16, _mm_or_si128(_mm_and_si128(alphaLanes, full), _mm_andnot_si128(alphaLanes, a))));
            return _mm_add_epi16(s16, Div255(_mm_mullo_epi16(d16, _mm_sub_epi16(full, a))));
        });
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), out);
    }
#endif
    for (; i < n; ++i) {
        const uint8_t* s = texels + i * 4;
        const uint8_t* m = modEach ? mod + i * 4 : mod;
        uint8_t* d = dst + i * 4;
        const unsigned a = Div255(s[3] * m[3]);
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(Div255(Div255(s[c] * m[c]) * a) + Div255(d[c] * (255 - a)));
        d[3] = static_cast<uint8_t>(a + Div255(d[3] * (255 - a)));
    }
}

void BlendColours(uint8_t* dst, const uint8_t* src, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
    const __m128i alphaLanes = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    for (; i + 4 <= n; i += 4) {
        const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 4));
        const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i * 4));
        const __m128i out = EachHalf(sp, dp, [&](__m128i s16, __m128i d16, int) {
            const __m128i a = SpreadAlpha(s16);
            const __m128i f = _mm_or_si128(_mm_and_si128(alphaLanes, full), _mm_andnot_si128(alphaLanes, a));
            __m128i mixed = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(s16, f), 8), _mm_srli_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(full, a)), 8));
            const __m128i clear = _mm_cmpeq_epi16(a, zero), opaque = _mm_cmpeq_epi16(a, full);
            mixed = _mm_or_si128(_mm_and_si128(opaque, s16), _mm_andnot_si128(opaque, mixed));
            return _mm_or_si128(_mm_and_si128(clear, d16), _mm_andnot_si128(clear, mixed));
        });
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), out);
    }
#endif
    for (; i < n; ++i) {
        const uint8_t* s = src + i * 4;
        uint8_t* d = dst + i * 4;
        const unsigned a = s[3];
        if (a == 0) continue;
        if (a == 255) {
            std::memcpy(d, s, 4);
            continue;
        }
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(((s[c] * a) >> 8) + ((d[c] * (255 - a)) >> 8));
        d[3] = static_cast<uint8_t>(((a * 255) >> 8) + ((d[3] * (255 - a)) >> 8));
    }
}

namespace {

// SDL's linear stretch: a destination pixel's centre mapped into the source in 16.16 fixed
// point, 7 bits of weight between two neighbours, clamped to the source's edge pixels.
struct Tap {
    int index;    // first of the two neighbours
    int next;     // the second one (the same at the edges)
    unsigned w1;  // weight of the second, 0…128
};

Tap TapAt(int dstIndex, int srcCount, int dstCount) {
    const int64_t step = (int64_t(srcCount) << 16) / dstCount;
    const int64_t start = ((int64_t(1) << 15) * srcCount) / dstCount - (int64_t(1) << 15);
    const int64_t fp = start + step * dstIndex;
    if (fp < 0) return {0, 0, 0};
    const int index = static_cast<int>(fp >> 16);
    if (index > srcCount - 2) return {srcCount - 1, srcCount - 1, 0};
    return {index, index + 1, static_cast<unsigned>((fp >> 9) & 127)};
}

// (a·(128 − w) + b·w) / 128 over n bytes: the weight between two rows.
void Between(const uint8_t* a, const uint8_t* b, unsigned w, uint8_t* out, size_t n) {
    if (w == 0) {
        std::memcpy(out, a, n);
        return;
    }
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), w0 = _mm_set1_epi16(static_cast<short>(128 - w)), w1 = _mm_set1_epi16(static_cast<short>(w));
    for (; i + 16 <= n; i += 16) {
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i lo = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), w0), _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), w1)), 7);
        const __m128i hi = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), w0), _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), w1)), 7);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i) out[i] = static_cast<uint8_t>((a[i] * (128 - w) + b[i] * w) >> 7);
}

// (c·m + 127) / 255 for each channel of n pixels.
void Tint(uint8_t* px, size_t n, const uint8_t mod[4]) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(127);
    const __m128i m = _mm_setr_epi16(mod[0], mod[1], mod[2], mod[3], mod[0], mod[1], mod[2], mod[3]);
    for (; i + 4 <= n; i += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i * 4));
        const __m128i lo = Div255(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), m), half));
        const __m128i hi = Div255(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), m), half));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i * 4), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i)
        for (int c = 0; c < 4; ++c) px[i * 4 + c] = static_cast<uint8_t>(Round255(px[i * 4 + c] * mod[c]));
}

}  // namespace

void TintPixels(uint8_t* px, size_t n, const uint8_t mod[4]) { Tint(px, n, mod); }

// Like SDL: along each of the two source rows first, then between them. A source row stretched
// along is kept while the next destination rows still use it (every row of an enlargement uses
// each source row about twice).
void StretchBlend(const PixelTarget& target, const PixelRect& dest, const PixelRect& shown, const uint8_t* src, int srcPitch,
                  int srcW, int srcH, const uint8_t mod[4], bool opaque) {
    if (shown.Empty() || srcW <= 0 || srcH <= 0) return;
    const size_t n = static_cast<size_t>(shown.w);
    std::vector<Tap> columns(n);
    for (size_t k = 0; k < n; ++k) columns[k] = TapAt(shown.x - dest.x + static_cast<int>(k), srcW, dest.w);
    const bool identity = srcW == dest.w;  // stretched only up or down: rows are taken as they are
    // The columns whose two neighbours are distinct, side by side: all but those at the edges,
    // where the source's edge pixel is taken alone (the taps clamp only there).
    size_t pairedFrom = 0, pairedTo = n;
    while (pairedFrom < n && columns[pairedFrom].next != columns[pairedFrom].index + 1) ++pairedFrom;
    while (pairedTo > pairedFrom && columns[pairedTo - 1].next != columns[pairedTo - 1].index + 1) --pairedTo;
#if defined(__SSE2__)
    std::vector<uint16_t> weights(n * 8);  // per column: its first neighbour's weight 4 times, then the second's
    for (size_t k = 0; k < n; ++k)
        for (int c = 0; c < 4; ++c) {
            weights[k * 8 + c] = static_cast<uint16_t>(128 - columns[k].w1);
            weights[k * 8 + 4 + c] = static_cast<uint16_t>(columns[k].w1);
        }
#endif
    const bool tinted = mod[0] != 255 || mod[1] != 255 || mod[2] != 255 || mod[3] != 255;
    std::vector<uint8_t> along[2] = {std::vector<uint8_t>(n * 4), std::vector<uint8_t>(n * 4)}, row(n * 4);
    int held[2] = {-1, -1};  // the source row each of `along` holds
    auto stretched = [&](int sourceRow) -> const uint8_t* {
        for (int k = 0; k < 2; ++k)
            if (held[k] == sourceRow) return along[k].data();
        // Replace the one the next rows need least: the one that is not the other's neighbour.
        const int k = held[0] < held[1] ? 0 : 1;
        held[k] = sourceRow;
        const uint8_t* s = src + static_cast<size_t>(sourceRow) * srcPitch;
        uint8_t* out = along[k].data();
        if (identity) {
            std::memcpy(out, s + static_cast<size_t>(columns[0].index) * 4, n * 4);
            return out;
        }
        auto one = [&](size_t x) {
            const Tap& t = columns[x];
            const uint8_t* a = s + t.index * 4;
            const uint8_t* b = s + t.next * 4;
            const unsigned u1 = t.w1, u0 = 128 - t.w1;
            for (int c = 0; c < 4; ++c) out[x * 4 + c] = static_cast<uint8_t>((a[c] * u0 + b[c] * u1) >> 7);
        };
        size_t x = 0;
        for (; x < pairedFrom; ++x) one(x);
#if defined(__SSE2__)
        // Two destination pixels a step: each one's two neighbours are next to each other in the
        // source (one 8-byte load), weighted and summed in 16 bits.
        const __m128i zero = _mm_setzero_si128();
        for (; x + 2 <= pairedTo; x += 2) {
            const __m128i p0 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + columns[x].index * 4)), zero);
            const __m128i p1 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + columns[x + 1].index * 4)), zero);
            const __m128i m0 = _mm_mullo_epi16(p0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&weights[x * 8])));
            const __m128i m1 = _mm_mullo_epi16(p1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&weights[x * 8 + 8])));
            const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(m0, m1), _mm_unpackhi_epi64(m0, m1));  // a·u0 + b·u1
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x * 4), _mm_packus_epi16(_mm_srli_epi16(sum, 7), zero));
        }
#endif
        for (; x < n; ++x) one(x);
        return out;
    };
    for (int y = shown.y; y < shown.y + shown.h; ++y) {
        const Tap ty = TapAt(y - dest.y, srcH, dest.h);
        const uint8_t* r0 = stretched(ty.index);
        const uint8_t* r1 = stretched(ty.next);
        Between(r0, r1, ty.w1, row.data(), n * 4);
        if (tinted) Tint(row.data(), n, mod);
        BlendCopy(target, {shown.x, y, shown.w, 1}, row.data(), 0, opaque);
    }
}

}  // namespace engine::gfx
