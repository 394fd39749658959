/*
 * Turns encoded audio bytes into playable clips, either at once on the calling thread or through
 * an AudioLoader. The four entry points share two gates: IsSupported turns a type away before its
 * bytes reach the engine, and ErrorOf reduces a finished result to one text, where empty means
 * playable. The direct calls throw that text as AudioLoadError, while the asynchronous ones go
 * through Queue, which passes it to the callback.
 */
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

// The table is keyed by extension, so asking by type means walking its values.
bool AudioClipManager::IsSupported(engine::AudioType type) {
    for (const auto& [ext, known] : SupportedFormats())
        if (known == type) return true;
    return false;
}

std::string AudioClipManager::ErrorOf(const engine::DecodeResult& result) {
    // Having a clip is not enough: one with zero samples counts as a failure.
    if (result.clip && result.clip->samples() > 0) return {};
    // The decoder's own text is used only when there is no clip. A clip without samples gets the
    // general text, even if the result carries an error.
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

// Decoded (Load) or kept encoded (Open) on the loader's worker; `done` gets the clip or the text.
uint64_t Queue(engine::AudioLoader& loader, bool keepEncoded, std::vector<uint8_t> bytes, engine::AudioType type,
               std::string name, AudioClipManager::Done done) {
    // A refused type never reaches the loader. The callback runs inside this call, before the
    // caller has the return value, so its state must be ready by then.
    if (!AudioClipManager::IsSupported(type)) {
        if (done) done(nullptr, AudioClipManager::kUnsupported);
        return 0;
    }
    // With an empty callback the work is still queued, but its result is dropped.
    auto answer = [done = std::move(done)](engine::DecodeResult r) {
        if (!done) return;
        std::string error = AudioClipManager::ErrorOf(r);
        if (error.empty()) done(std::move(r.clip), {});
        else done(nullptr, error);
    };
    return keepEncoded ? loader.Open(std::move(bytes), type, std::move(name), std::move(answer))
                       : loader.Load(std::move(bytes), type, std::move(name), std::move(answer));
}

}  // namespace

uint64_t AudioClipManager::LoadAsync(engine::AudioLoader& loader, std::vector<uint8_t> bytes, engine::AudioType type,
                                     std::string name, Done done) {
    return Queue(loader, false, std::move(bytes), type, std::move(name), std::move(done));
}

uint64_t AudioClipManager::OpenAsync(engine::AudioLoader& loader, std::vector<uint8_t> bytes, engine::AudioType type,
                                     std::string name, Done done) {
    return Queue(loader, true, std::move(bytes), type, std::move(name), std::move(done));
}
