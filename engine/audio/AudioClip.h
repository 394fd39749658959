#pragma once
// Sound to play: decoded interleaved float PCM at the clip's own rate and channel count, or (a
// streamed clip, AudioStream.h) the encoded file, decoded while it plays. The mixer resamples
// clips to its output rate when it plays them. Clips are immutable once made and are shared
// (std::shared_ptr<const AudioClip>) between sources and the audio thread.
//
// Decoders read whole files held in memory:
//   auto r = engine::DecodeAudio(bytes, engine::AudioType::MPEG);
//   if (!r) log::Error("{}", r.error); else source.SetClip(r.clip);
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class AudioType { Unknown, MPEG, OGGVORBIS, WAV };

const char* ToString(AudioType type);
// ".mp3" → MPEG, ".ogg" → OGGVORBIS, ".wav" → WAV (case-insensitive); anything else Unknown.
AudioType AudioTypeFromExtension(std::string_view extension);
// Guesses the type from the first bytes (RIFF/WAVE, OggS, ID3 or an MPEG frame sync).
AudioType SniffAudioType(std::span<const uint8_t> bytes);

class AudioClip {
public:
    AudioClip(std::string name, int frequency, int channels, std::vector<float> samples);
    // A clip kept encoded: `frames` is its exact decoded length (AudioStream.h decodes it as it
    // plays). Its data() is empty.
    static std::shared_ptr<const AudioClip> Streamed(std::string name, int frequency, int channels, int64_t frames,
                                                     std::shared_ptr<const std::vector<uint8_t>> encoded,
                                                     AudioType type);

    const std::string& name() const { return name_; }
    int frequency() const { return frequency_; }  // frames per second
    int channels() const { return channels_; }
    // Frames (one sample per channel each).
    int64_t samples() const { return frames_; }
    double length() const { return frequency_ > 0 ? static_cast<double>(samples()) / frequency_ : 0; }
    // Interleaved samples, channels() per frame (empty for a streamed clip).
    const std::vector<float>& data() const { return data_; }
    bool streamed() const { return encoded_ != nullptr; }
    const std::shared_ptr<const std::vector<uint8_t>>& encoded() const { return encoded_; }
    AudioType encodedType() const { return encodedType_; }
    // Bytes the clip holds: decoded samples or the encoded file.
    size_t MemoryBytes() const { return streamed() ? encoded_->size() : data_.size() * sizeof(float); }
    float Sample(int64_t frame, int channel) const { return data_[static_cast<size_t>(frame * channels_ + channel)]; }

private:
    std::string name_;
    int frequency_;
    int channels_;
    std::vector<float> data_;
    int64_t frames_ = 0;
    std::shared_ptr<const std::vector<uint8_t>> encoded_;
    AudioType encodedType_ = AudioType::Unknown;
};

using AudioClipPtr = std::shared_ptr<const AudioClip>;

struct DecodeResult {
    AudioClipPtr clip;   // set on success
    std::string error;   // set on failure
    explicit operator bool() const { return clip != nullptr; }
};

// Decodes a whole file from memory. Unknown type: sniffed from the bytes. Never throws; an
// empty, truncated or foreign input gives an error text.
DecodeResult DecodeAudio(std::span<const uint8_t> bytes, AudioType type, std::string name = {});
DecodeResult DecodeMp3(std::span<const uint8_t> bytes, std::string name = {});
DecodeResult DecodeWav(std::span<const uint8_t> bytes, std::string name = {});
DecodeResult DecodeOgg(std::span<const uint8_t> bytes, std::string name = {});

// 16-bit PCM WAV of a clip (tools and tests).
std::vector<uint8_t> EncodeWav16(const AudioClip& clip);

}  // namespace engine
