/*
 * Checks that encoded bytes turn into bitmaps and textures, and that bytes which fail to decode
 * leave the caller's old picture in place. A small two-colour bitmap is written to a temporary PNG
 * or JPEG and read back as bytes, which then go to the decoder or the texture loader. PNG results
 * are compared exactly, JPEG results within a tolerance.
 */
#include "engine/gfx/Image.h"

#include "GfxTestUtil.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace engine;
using namespace engine::gfx;
using namespace gfxtest;

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Columns 0 to 3 are red and 4 to 7 blue, so a sample at least a pixel away from x = 4 has one
// expected colour even after lossy coding.
Bitmap Checker() {
    Bitmap b(8, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) b.Set(x, y, x < 4 ? 0xE03030FF : 0x3050E0FF);
    return b;
}

// Encodes through a file because SavePNG takes a path; the bytes are in memory before another call
// empties the folder.
std::vector<uint8_t> PngBytes(const Bitmap& b) {
    auto dir = TempDir("image-png");
    std::string path = (dir / "p.png").string();
    EXPECT_TRUE(b.SavePNG(path));
    return ReadAll(path);
}

std::vector<uint8_t> JpegBytes(const Bitmap& b) {
    auto dir = TempDir("image-jpg");
    std::string path = (dir / "p.jpg").string();
    // The surface borrows the bitmap's pixels, hence the const_cast and the row pitch of width *
    // 4; b must outlive it, and freeing the surface leaves the pixels alone.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(b.pixels.data()), b.width, b.height, 32, b.width * 4,
                                                        SDL_PIXELFORMAT_RGBA32);
    EXPECT_EQ(IMG_SaveJPG(s, path.c_str(), 95), 0) << IMG_GetError();
    SDL_FreeSurface(s);
    return ReadAll(path);
}

TEST(Image, DecodesPngAndJpeg) {
    Bitmap original = Checker();
    Bitmap png, jpg;
    std::string error;
    auto pngBytes = PngBytes(original);
    EXPECT_EQ(DetectImageFormat(pngBytes), ImageFormat::Png);
    ASSERT_TRUE(DecodeImage(pngBytes, png, &error)) << error;
    // PNG is lossless, so the bytes must match exactly.
    EXPECT_EQ(png.pixels, original.pixels);
    auto jpgBytes = JpegBytes(original);
    EXPECT_EQ(DetectImageFormat(jpgBytes), ImageFormat::Jpeg);
    ASSERT_TRUE(DecodeImage(jpgBytes, jpg, &error)) << error;
    EXPECT_EQ(jpg.width, 8);
    EXPECT_EQ(jpg.height, 6);
    EXPECT_TRUE(Near(jpg.At(1, 1), 0xE03030FF, 24));  // lossy
    EXPECT_TRUE(Near(jpg.At(6, 4), 0x3050E0FF, 24));
}

TEST(Image, BadBytesAreAnErrorAndKeepThePreviousTexture) {
    auto r = Renderer::CreateOffscreen(8, 8);
    TexturePtr avatar;
    std::string error;
    ASSERT_TRUE(LoadTexture(*r, PngBytes(Checker()), avatar, &error)) << error;
    ASSERT_TRUE(avatar);
    Texture* previous = avatar.get();
    auto png = PngBytes(Checker());
    struct Case { std::vector<uint8_t> bytes; const char* problem; };
    const Case cases[] = {
        {{}, "no bytes"},
        {{'<', 'h', 't', 'm', 'l', '>'}, "not a PNG or JPEG"},
        {std::vector<uint8_t>(png.begin(), png.begin() + 40), "PNG"},   // cut off
        {{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F'}, "JPEG"},          // a JPEG header only
    };
    for (const auto& c : cases) {
        // Clearing the message keeps the text of the previous case from satisfying the search
        // below.
        error.clear();
        EXPECT_FALSE(LoadTexture(*r, c.bytes, avatar, &error));
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
        EXPECT_EQ(avatar.get(), previous);
        // The output bitmap starts with a known picture, so a decoder that writes to it before
        // failing is caught.
        Bitmap untouched = Checker();
        EXPECT_FALSE(DecodeImage(c.bytes, untouched));
        EXPECT_EQ(untouched.pixels, Checker().pixels);
    }
    // A good picture replaces it.
    ASSERT_TRUE(LoadTexture(*r, JpegBytes(Checker()), avatar, &error)) << error;
    EXPECT_NE(avatar.get(), previous);
    r->BeginFrame(Color::Black());
    r->DrawTexture(*avatar, {0, 0, 8, 8});
    // Pixel (1, 4) lies in the red half; the tolerance is wide because the picture went through
    // JPEG.
    EXPECT_TRUE(Near(r->ReadPixels().At(1, 4), 0xE03030FF, 30));
}

}  // namespace
