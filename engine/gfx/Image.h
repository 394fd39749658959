#pragma once
// Pictures from bytes (downloaded avatars, covers): PNG and JPEG through SDL2_image.
//
//   std::string error;
//   if (!gfx::LoadTexture(renderer, bytes, avatarTexture, &error)) log::Warning("{}", error);
//   // on failure avatarTexture still holds the previous picture
#include "engine/gfx/Renderer.h"

#include <cstdint>
#include <span>
#include <string>

namespace engine::gfx {

enum class ImageFormat { Unknown, Png, Jpeg };

// Recognises the format by its signature bytes.
ImageFormat DetectImageFormat(std::span<const uint8_t> bytes);

// Decodes PNG or JPEG bytes to RGBA. On failure returns false with a message and leaves `out`
// unchanged.
bool DecodeImage(std::span<const uint8_t> bytes, Bitmap& out, std::string* error = nullptr);

// Decodes and uploads to a new texture that replaces `texture`. On failure returns false with a
// message and leaves `texture` as it was.
bool LoadTexture(Renderer& renderer, std::span<const uint8_t> bytes, TexturePtr& texture, std::string* error = nullptr);

// Reads a PNG or JPEG file (tests, tools).
bool LoadImageFile(const std::string& path, Bitmap& out, std::string* error = nullptr);

}  // namespace engine::gfx
