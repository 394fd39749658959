#pragma once
// Decoding of whole audio files held in memory into playable clips.
//
//   auto clip = AudioClipManager::Load(bytes, engine::AudioType::MPEG);   // throws AudioLoadError
//   AudioClipManager::LoadAsync(loader, std::move(bytes), engine::AudioType::MPEG, "name",
//       [](engine::AudioClipPtr clip, const std::string& error) { ... });  // decoded on a worker
//   AudioClipManager::OpenAsync(loader, ...);  // the same, but the clip stays encoded and decodes as it plays
#include "engine/audio/AudioClip.h"

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {
class AudioLoader;
}

class AudioLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AudioClipManager {
public:
    using Done = std::function<void(engine::AudioClipPtr clip, const std::string& error)>;

    // File extension → audio type.
    static const std::map<std::string, engine::AudioType>& SupportedFormats();
    static bool IsSupported(engine::AudioType type);

    static constexpr const char* kUnsupported = "Unsupported format.";
    static constexpr const char* kUnableToLoad = "Unable to load audio.";

    // Decodes at once on the calling thread; raises AudioLoadError with "Unsupported format.",
    // "Unable to load audio." or the decoder's error text.
    static engine::AudioClipPtr Load(std::span<const uint8_t> bytes, engine::AudioType type, std::string name = {});
    // The same on the loader's worker; `done` runs on the main thread with the clip or the error
    // text (an unsupported type is answered at once, before LoadAsync returns).
    static uint64_t LoadAsync(engine::AudioLoader& loader, std::vector<uint8_t> bytes, engine::AudioType type,
                              std::string name, Done done);

    // A song kept encoded: probed on the loader's worker (a stream that does not decode fails here,
    // with the same texts as Load), then decoded while it plays. Small sounds use LoadAsync.
    static uint64_t OpenAsync(engine::AudioLoader& loader, std::vector<uint8_t> bytes, engine::AudioType type,
                              std::string name, Done done);
    // The same probe at once on the calling thread (no App, tests and tools); raises like Load.
    static engine::AudioClipPtr Open(std::vector<uint8_t> bytes, engine::AudioType type, std::string name = {});

    // The error text of a finished decode, empty when it gave a playable clip.
    static std::string ErrorOf(const engine::DecodeResult& result);
};
