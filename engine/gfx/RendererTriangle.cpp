#include "engine/gfx/RendererParts.h"

#include <algorithm>
#include <cstring>

// SDL's software renderer (SDL_SW_BlitTriangle and SDL_SW_FillTriangle in 2.26) tests every pixel
// of a triangle's bounding box against its three edges and divides twice more per pixel for the
// texel and once per channel for an interpolated colour. Here each row's run of covered pixels is
// found from the edges at once, and the texel and colour are stepped along it (a quotient and a
// remainder, no division), with SDL's integer arithmetic throughout so the pixels come out the
// same:
// - the corners lie on a grid of half pixels (whole pixels, truncated, then times two); a pixel is
//   covered when its centre lies inside, or on an edge that is a top or a left one;
// - the texel is the one at the interpolated coordinate rounded down (nearest sampling, no
//   filtering); the largest coordinate among the corners is taken one texel in;
// - textured pixels are modulated, premultiplied and blended as BlendTexels does; a plain
//   triangle's colours are written into a scratch surface that SDL then blits over the target,
//   as BlendColours does.
namespace engine::gfx {
namespace {

inline int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

struct Point {
    int64_t x, y;
};

int64_t Cross(Point a, Point b, int64_t cx, int64_t cy) { return (b.x - a.x) * (cy - a.y) - (b.y - a.y) * (cx - a.x); }

bool TopLeft(Point a, Point b, bool clockwise) {
    if (clockwise) return (a.y == b.y && a.x < b.x) || b.y < a.y;
    return (a.y == b.y && b.x < a.x) || a.y < b.y;
}

// One edge's function: its value at the current row's first pixel, its steps a pixel right and a
// row down, and the least value that counts as inside.
struct Edge {
    int64_t at, stepX, stepY, least;
};

// A value interpolated over the triangle, (w0·a + w1·b + w2·c) / area, stepped pixel by pixel
// along a row as a quotient and a remainder (the sum is never negative inside the triangle, so
// C's truncating division is the floor).
struct Stepper {
    int64_t q = 0, r = 0, dq = 0, dr = 0, area = 1;
    void Start(const Edge e[3], int64_t x, const int64_t value[3], int64_t area_) {
        area = area_;
        int64_t sum = 0, step = 0;
        for (int k = 0; k < 3; ++k) {
            sum += (e[k].at + x * e[k].stepX) * value[k];
            step += e[k].stepX * value[k];
        }
        q = sum / area;
        r = sum - q * area;
        dq = FloorDiv(step, area);
        dr = step - dq * area;
    }
    void Next() {  // without a branch: the carry is as often taken as not
        r += dr;
        const int64_t carry = r >= area;
        q += dq + carry;
        r -= carry * area;
    }
};

}  // namespace

void BlendTriangle(const PixelTarget& target, const TriangleCorner corners[3], const TexelSource* texels,
                   std::vector<uint8_t>& scratch) {
    Point d[3];
    for (int k = 0; k < 3; ++k) d[k] = {int64_t(corners[k].x) * 2, int64_t(corners[k].y) * 2};
    int64_t area = Cross(d[0], d[1], d[2].x, d[2].y);
    if (area == 0) return;
    const int64_t minX = std::min({d[0].x, d[1].x, d[2].x}), maxX = std::max({d[0].x, d[1].x, d[2].x});
    const int64_t minY = std::min({d[0].y, d[1].y, d[2].y}), maxY = std::max({d[0].y, d[1].y, d[2].y});
    const PixelRect box = PixelRect::Intersect(
        {static_cast<int>(minX / 2), static_cast<int>(minY / 2), static_cast<int>((maxX - minX) / 2), static_cast<int>((maxY - minY) / 2)},
        target.clip);
    if (box.Empty()) return;
    const bool clockwise = area > 0;
    const int64_t sign = clockwise ? 1 : -1;
    area *= sign;
    // Edge k is the one opposite corner k; its function is corner k's weight.
    const int64_t px = int64_t(box.x) * 2 + 1, py = int64_t(box.y) * 2 + 1;  // the first pixel's centre
    Edge e[3];
    for (int k = 0; k < 3; ++k) {
        const Point a = d[(k + 1) % 3], b = d[(k + 2) % 3];
        e[k] = {sign * Cross(a, b, px, py), sign * (a.y - b.y) * 2, sign * (b.x - a.x) * 2, TopLeft(a, b, clockwise) ? 0 : 1};
    }

    int64_t u[3] = {0, 0, 0}, v[3] = {0, 0, 0};
    if (texels) {
        for (int k = 0; k < 3; ++k) {
            u[k] = corners[k].u;
            v[k] = corners[k].v;
        }
        // The largest coordinate would reach one texel past the last: taken one in.
        auto inset = [](int64_t c[3], int size) {
            const int64_t lo = std::min({c[0], c[1], c[2]}), hi = std::max({c[0], c[1], c[2]});
            for (int k = 0; k < 3; ++k) {
                if (hi > lo && c[k] == hi) --c[k];
                c[k] = std::clamp<int64_t>(c[k], 0, size - 1);
            }
        };
        inset(u, texels->width);
        inset(v, texels->height);
    }
    const uint8_t* c0 = corners[0].rgba;
    const bool uniform = std::memcmp(c0, corners[1].rgba, 4) == 0 && std::memcmp(c0, corners[2].rgba, 4) == 0;
    const bool copyTexels = texels && texels->opaque && uniform && c0[0] == 255 && c0[1] == 255 && c0[2] == 255 && c0[3] == 255;
    int64_t channel[4][3];
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 3; ++k) channel[c][k] = corners[k].rgba[c];

    const size_t widest = static_cast<size_t>(box.w) * 4;
    if (scratch.size() < widest * 2) scratch.resize(widest * 2);
    uint8_t* row = scratch.data();             // texels, or a plain triangle's colours
    uint8_t* colours = scratch.data() + widest;  // the modulation of each texel
    for (int y = 0; y < box.h; ++y) {
        // The run of x (from the box's left) where every edge's function reaches its least.
        int64_t lo = 0, hi = box.w - 1;
        for (const Edge& edge : e) {
            if (edge.stepX > 0) lo = std::max(lo, -FloorDiv(edge.at - edge.least, edge.stepX));
            else if (edge.stepX < 0) hi = std::min(hi, FloorDiv(edge.at - edge.least, -edge.stepX));
            else if (edge.at < edge.least) hi = -1;
        }
        if (lo <= hi) {
            const size_t n = static_cast<size_t>(hi - lo + 1);
            uint8_t* out = target.pixels + static_cast<size_t>(box.y + y) * target.pitch + static_cast<size_t>(box.x + lo) * 4;
            if (!uniform) {
                Stepper s[4];
                for (int c = 0; c < 4; ++c) s[c].Start(e, lo, channel[c], area);
                for (size_t i = 0; i < n; ++i)
                    for (int c = 0; c < 4; ++c) {
                        colours[i * 4 + c] = static_cast<uint8_t>(s[c].q);
                        s[c].Next();
                    }
            }
            if (texels) {
                Stepper su, sv;
                su.Start(e, lo, u, area);
                sv.Start(e, lo, v, area);
                uint8_t* gather = copyTexels ? out : row;
                for (size_t i = 0; i < n; ++i) {
                    std::memcpy(gather + i * 4, texels->pixels + static_cast<size_t>(sv.q) * texels->pitch + static_cast<size_t>(su.q) * 4, 4);
                    su.Next();
                    sv.Next();
                }
                if (!copyTexels) BlendTexels(out, row, n, uniform ? c0 : colours, !uniform);
            } else {
                const uint8_t* from = colours;
                if (uniform) {
                    uint32_t packed;
                    std::memcpy(&packed, c0, 4);
                    std::fill(reinterpret_cast<uint32_t*>(row), reinterpret_cast<uint32_t*>(row) + n, packed);
                    from = row;
                }
                BlendColours(out, from, n);
            }
        }
        for (Edge& edge : e) edge.at += edge.stepY;
    }
}

}  // namespace engine::gfx
