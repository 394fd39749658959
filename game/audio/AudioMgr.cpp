/*
 * Plays the background music and the short game sounds through one AudioSource. Awake makes the
 * source and, when an App is running, a loader; Construct then fills the clip slots and asks for
 * the music. With a loader the clips arrive later through SetClip, so pending_ counts those
 * outstanding and bgmWanted_ remembers a music request that came too early. Whatever takes over or
 * silences the source withdraws that request.
 */
#include "game/audio/AudioMgr.h"

#include "engine/audio/AudioLoader.h"
#include "engine/base/App.h"
#include "engine/base/Files.h"
#include "engine/base/Log.h"
#include "game/audio/AudioClipManager.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

namespace {

constexpr float kCoinVolumeScale = 0.35f;
constexpr float kRewardVolumeScale = 1.0f;

// Kept inside a function so that the string is constructed on first use, even if SetSoundsDir is
// called during static initialisation.
std::string& SoundsDirOverride() {
    static std::string dir;
    return dir;
}

}  // namespace

const engine::meta::TypeInfo& AudioMgr::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<AudioMgr, engine::Component>("AudioMgr")
                                 .Field("ClipFiles", &AudioMgr::ClipFiles)
                                 .Method("PlayBGM", &AudioMgr::PlayBGM)
                                 .Method("StopBGM", &AudioMgr::StopBGM)
                                 .Method("Pause", &AudioMgr::Pause)
                                 .Method("PlayRightAudio", &AudioMgr::PlayRightAudio)
                                 .Method("PlayWrongAudio", &AudioMgr::PlayWrongAudio)
                                 .Method("PlayCoinSound", &AudioMgr::PlayCoinSound)
                                 .Method("PlayRewardSound", &AudioMgr::PlayRewardSound);
    return type;
}

AudioMgr::AudioMgr() = default;
// Defined here, where AudioLoader is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
AudioMgr::~AudioMgr() = default;

std::string AudioMgr::SoundsDir() {
    // An empty TQ_SOUNDS counts as not set.
    if (const char* env = std::getenv("TQ_SOUNDS"); env && *env) return env;
    if (!SoundsDirOverride().empty()) return SoundsDirOverride();
#ifdef TQ_SOUNDS_DIR
    return TQ_SOUNDS_DIR;
#else
    // The build writes the sounds to <build>/content/sounds, an installation next to the program:
    // look upwards from the program's folder, then in the working folder.
    static const std::string found = [] {
        std::error_code ec;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec) {
            std::filesystem::path dir = program.parent_path();
            // At most four folders are tried: a program at /opt/a/b/game looks in /opt/a/b,
            // /opt/a, /opt and /. The file bgm.mp3 marks the right one, so a sounds folder without
            // it is passed over.
            for (int up = 0; up < 4 && !dir.empty(); ++up, dir = dir.parent_path()) {
                const std::filesystem::path candidate = dir / "content" / "sounds";
                if (std::filesystem::exists(candidate / "bgm.mp3", ec)) return candidate.string();
                // The root is its own parent; without this stop it would be tried again until the
                // count ran out.
                if (dir == dir.parent_path()) break;
            }
        }
        return std::string("content/sounds");
    }();
    return found;
#endif
}

void AudioMgr::SetSoundsDir(std::string dir) { SoundsDirOverride() = std::move(dir); }

void AudioMgr::Awake() {
    source_ = std::make_unique<engine::AudioSource>();
    // A plain pointer to what source_ owns, for use by other classes.
    AudioSource = source_.get();
    // Without an App there is no loader, and LoadClips decodes on the calling thread instead.
    if (engine::App* app = engine::App::Current()) loader_ = std::make_unique<engine::AudioLoader>(*app);
    Construct();
}

void AudioMgr::OnDestroy() {
    Release();
    loader_.reset();
    // Cleared along with the loader, so that no count or waiting music request outlives it.
    pending_ = 0;
    bgmWanted_ = false;
    if (source_) source_->Stop();
}

void AudioMgr::Construct() {
    // The clips come first: before LoadClips the slots are empty and pending_ is 0, so PlayBGM
    // would log an error and drop the request instead of remembering it.
    LoadClips();
    PlayBGM();
}

void AudioMgr::Release() {}

void AudioMgr::LoadClips() {
    if (!loader_) {
        LoadClipsNow();
        return;
    }
    // Every slot is emptied first, so a file that cannot be read leaves null rather than a clip
    // from an earlier load.
    AudioClips.assign(ClipCount, nullptr);
    const std::filesystem::path dir = SoundsDir();
    for (size_t i = 0; i < ClipFiles.size() && i < ClipCount; ++i) {
        const std::filesystem::path path = dir / ClipFiles[i];
        auto bytes = engine::ReadFileBytes(path);
        if (!bytes) {
            engine::log::Error("AudioMgr: cannot read the sound {}", path.string());
            continue;
        }
        // Counted before the load call, because an unsupported type is answered inside it.
        // Counting afterwards would let the callback find 0 and skip its decrement, and pending_
        // would then stay one too high.
        ++pending_;
        const int index = static_cast<int>(i);
        // The background music is long: kept encoded and decoded as it plays. The short sounds
        // are decoded whole.
        auto load = i == Bgm ? &AudioClipManager::OpenAsync : &AudioClipManager::LoadAsync;
        load(*loader_, std::move(*bytes), engine::AudioTypeFromExtension(path.extension().string()), path.stem().string(),
             [this, index, file = path.string()](engine::AudioClipPtr clip, const std::string& error) {
                 // The count is unsigned, so going below 0 would wrap to a huge number. It drops
                 // for failed clips too.
                 if (pending_ > 0) --pending_;
                 if (!clip) {
                     engine::log::Error("AudioMgr: the sound {} does not decode: {}", file, error);
                     return;
                 }
                 SetClip(index, std::move(clip));
             });
    }
}

void AudioMgr::LoadClipsNow() {
    AudioClips.assign(ClipCount, nullptr);
    const std::filesystem::path dir = SoundsDir();
    for (size_t i = 0; i < ClipFiles.size() && i < ClipCount; ++i) {
        const std::filesystem::path path = dir / ClipFiles[i];
        auto bytes = engine::ReadFileBytes(path);
        if (!bytes) {
            engine::log::Error("AudioMgr: cannot read the sound {}", path.string());
            continue;
        }
        try {
            const engine::AudioType type = engine::AudioTypeFromExtension(path.extension().string());
            // Open takes the bytes over because the clip stays encoded; Load only reads them
            // through a span.
            SetClip(static_cast<int>(i), i == Bgm ? AudioClipManager::Open(std::move(*bytes), type, path.stem().string())
                                                  : AudioClipManager::Load(*bytes, type, path.stem().string()));
        } catch (const AudioLoadError& e) {
            engine::log::Error("AudioMgr: the sound {} does not decode: {}", path.string(), e.what());
        }
    }
}

void AudioMgr::SetClip(int index, engine::AudioClipPtr clip) {
    if (index < 0) return;
    if (AudioClips.size() <= static_cast<size_t>(index)) AudioClips.resize(static_cast<size_t>(index) + 1);
    AudioClips[static_cast<size_t>(index)] = std::move(clip);
    // Starts the music that PlayBGM could not start earlier. The clip is stored first, so that
    // PlayBGM finds it this time.
    if (index == Bgm && bgmWanted_) {
        bgmWanted_ = false;
        PlayBGM();
    }
}

const engine::AudioClipPtr& AudioMgr::ClipAt(int index) const {
    // The result is a reference, so the empty answer needs an object that outlives the call.
    static const engine::AudioClipPtr none;
    if (index < 0 || static_cast<size_t>(index) >= AudioClips.size() || !AudioClips[static_cast<size_t>(index)]) {
        // An empty slot is normal while clips are outstanding, so it is reported only when none
        // are.
        if (pending_ == 0) engine::log::Error("AudioMgr: no sound at index {} (the scene must fill 0 to 4)", index);
        return none;
    }
    return AudioClips[static_cast<size_t>(index)];
}

void AudioMgr::PlayOnSource(int index, bool loop) {
    const engine::AudioClipPtr& clip = ClipAt(index);
    if (!clip || !AudioSource) return;
    AudioSource->SetClip(clip);
    AudioSource->SetLoop(loop);
    AudioSource->Play();
}

void AudioMgr::PlayBGM() {
    // Does nothing while the source is playing, so asking again does not restart the music.
    if (!AudioSource || AudioSource->isPlaying()) return;
    if (!ClipAt(Bgm)) {
        // Still decoding: it starts when it arrives, unless something else is asked for first.
        bgmWanted_ = pending_ > 0;
        return;
    }
    PlayOnSource(Bgm, true);
}

void AudioMgr::StopBGM() {
    // Also withdraws a waiting request; otherwise the music would start by itself after the stop,
    // once its clip arrived.
    bgmWanted_ = false;
    if (AudioSource) AudioSource->Stop();
}

void AudioMgr::Pause() {
    bgmWanted_ = false;
    if (AudioSource) AudioSource->Pause();
}

void AudioMgr::PlayRightAudio() {
    // The answer sound takes the source's clip, so music still being decoded must not start on its
    // own later.
    bgmWanted_ = false;
    PlayOnSource(Right, false);
}

void AudioMgr::PlayWrongAudio() {
    bgmWanted_ = false;
    PlayOnSource(Wrong, false);
}

void AudioMgr::PlayCoinSound() {
    // Unlike the answer sounds, this leaves bgmWanted_ alone: a one-shot does not take the place
    // of the source's clip, so waiting music may still start.
    const engine::AudioClipPtr& clip = ClipAt(Coin);
    if (clip && AudioSource) AudioSource->PlayOneShot(clip, kCoinVolumeScale);
}

void AudioMgr::PlayRewardSound() {
    const engine::AudioClipPtr& clip = ClipAt(Reward);
    if (clip && AudioSource) AudioSource->PlayOneShot(clip, kRewardVolumeScale);
}
