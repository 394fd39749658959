#include "game/audio/AudioClipManager.h"

#include "engine/audio/AudioLoader.h"
#include "engine/audio/AudioStream.h"

#include <utility>

const std::map<std::string, engine::AudioType>& AudioClipManager::SupportedFormats() {
    static const std::map<std::string, engine::AudioType> formats = {
        {".mp3", engine::AudioType::MPEG},
        {".ogg", engine::AudioType::OGGVORBIS},
        {".wav", engine::AudioType::WAV},
    };
    return formats;
}

bool AudioClipManager::IsSupported(engine::AudioType type) {
    for (const auto& [ext, known] : SupportedFormats())
        if (known == type) return true;
    return false;
}

std::string AudioClipManager::ErrorOf(const engine::DecodeResult& result) {
    if (result.clip && result.clip->samples() > 0) return {};
    if (!result.clip && !result.error.empty()) return result.error;
    return kUnableToLoad;
}

// The decoders work from memory, so no temporary file is written.
engine::AudioClipPtr AudioClipManager::Load(std::span<const uint8_t> bytes, engine::AudioType type, std::string name) {
    if (!IsSupported(type)) throw AudioLoadError(kUnsupported);
    engine::DecodeResult r = engine::DecodeAudio(bytes, type, std::move(name));
    std::string error = ErrorOf(r);
    if (!error.empty()) throw AudioLoadError(error);
    return r.clip;
}

engine::AudioClipPtr AudioClipManager::Open(std::vector<uint8_t> bytes, engine::AudioType type, std::string name) {
    if (!IsSupported(type)) throw AudioLoadError(kUnsupported);
    engine::DecodeResult r =
        engine::ProbeAudio(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)), type, std::move(name));
    std::string error = ErrorOf(r);
    if (!error.empty()) throw AudioLoadError(error);
    return r.clip;
}

namespace {

engine::AudioLoader::Done Answer(AudioClipManager::Done done) {
    return [done = std::move(done)](engine::DecodeResult r) {
        if (!done) return;
        std::string error = AudioClipManager::ErrorOf(r);
        if (error.empty()) done(std::move(r.clip), {});
        else done(nullptr, error);
    };
}

}  // namespace

uint64_t AudioClipManager::LoadAsync(engine::AudioLoader& loader, std::vector<uint8_t> bytes, engine::AudioType type,
                                     std::string name, Done done) {
    if (!IsSupported(type)) {
        if (done) done(nullptr, kUnsupported);
        return 0;
    }
    return loader.Load(std::move(bytes), type, std::move(name), Answer(std::move(done)));
}

uint64_t AudioClipManager::OpenAsync(engine::AudioLoader& loader, std::vector<uint8_t> bytes, engine::AudioType type,
                                     std::string name, Done done) {
    if (!IsSupported(type)) {
        if (done) done(nullptr, kUnsupported);
        return 0;
    }
    return loader.Open(std::move(bytes), type, std::move(name), Answer(std::move(done)));
}
