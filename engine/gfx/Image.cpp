/*
 * Turns PNG or JPEG bytes into RGBA pixels and, if wanted, into a texture. The signature picks the
 * SDL_image loader, and the result is converted to one pixel format whatever the file held. File
 * loading and texture upload both go through DecodeImage, and each output is assigned only after
 * every step has succeeded.
 */
#include "engine/gfx/Image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace engine::gfx {

ImageFormat DetectImageFormat(std::span<const uint8_t> b) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The size is checked first, so a short or empty buffer gives Unknown without being read past
    // its end.
    if (b.size() >= 8 && std::memcmp(b.data(), kPng, 8) == 0) return ImageFormat::Png;
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageFormat::Jpeg;
    return ImageFormat::Unknown;
}

bool DecodeImage(std::span<const uint8_t> bytes, Bitmap& out, std::string* error) {
    auto fail = [&](const std::string& m) {
        if (error) *error = m;
        return false;
    };
    if (bytes.empty()) return fail("image decode failed: no bytes");
    ImageFormat format = DetectImageFormat(bytes);
    if (format == ImageFormat::Unknown) return fail("image decode failed: not a PNG or JPEG picture (" + std::to_string(bytes.size()) + " bytes)");
    // SDL reads the caller's bytes in place, so they must stay alive until the stream is closed.
    // The loaders leave the stream open, hence the explicit close on success and failure alike.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return fail(std::string("image decode failed: ") + SDL_GetError());
    SDL_Surface* s = format == ImageFormat::Png ? IMG_LoadPNG_RW(rw) : IMG_LoadJPG_RW(rw);
    SDL_RWclose(rw);
    if (!s) return fail(std::string("image decode failed (") + (format == ImageFormat::Png ? "PNG" : "JPEG") + "): " + IMG_GetError());
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!rgba) return fail(std::string("image decode failed: ") + SDL_GetError());
    if (rgba->w <= 0 || rgba->h <= 0) {
        SDL_FreeSurface(rgba);
        return fail("image decode failed: empty picture");
    }
    Bitmap b(rgba->w, rgba->h);
    SDL_LockSurface(rgba);
    // Rows are copied one at a time because the surface's pitch may be larger than width * 4,
    // while the bitmap has no padding.
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(&b.pixels[static_cast<size_t>(y) * b.width * 4], static_cast<uint8_t*>(rgba->pixels) + y * rgba->pitch,
                    static_cast<size_t>(b.width) * 4);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    out = std::move(b);
    return true;
}

bool LoadTexture(Renderer& renderer, std::span<const uint8_t> bytes, TexturePtr& texture, std::string* error) {
    Bitmap b;
    if (!DecodeImage(bytes, b, error)) return false;
    TexturePtr t = renderer.CreateTexture(b);
    if (!t) {
        if (error) *error = "image upload failed: cannot create a " + std::to_string(b.width) + "x" + std::to_string(b.height) + " texture";
        return false;
    }
    texture = std::move(t);
    return true;
}

bool LoadImageFile(const std::string& path, Bitmap& out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A local message is used so that the path can be put in front of it, even when the caller
    // passed no error string.
    std::string e;
    if (!DecodeImage(bytes, out, &e)) {
        if (error) *error = path + ": " + e;
        return false;
    }
    return true;
}

}  // namespace engine::gfx
