/*
 * Turns encoded audio held in memory into clips of interleaved float samples, and writes a clip
 * back as 16-bit WAV. DecodeAudio is the common entry: it takes the caller's type, or looks at the
 * first bytes when that is Unknown, and passes the data to the MP3, Ogg Vorbis or WAV decoder. The
 * decoders report trouble through the error text of DecodeResult, leaving the clip unset, and
 * otherwise give a clip with at least one sample. A clip can also be made around its still encoded
 * bytes, in which case it holds no samples and takes its length from the caller.
 */
#include "engine/audio/AudioClip.h"

#include "engine/audio/AudioStream.h"

#include <fmt/format.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace engine {

const char* ToString(AudioType type) {
    switch (type) {
        case AudioType::MPEG: return "MPEG";
        case AudioType::OGGVORBIS: return "OGGVORBIS";
        case AudioType::WAV: return "WAV";
        default: return "UNKNOWN";
    }
}

// Expects the leading dot and ignores case: ".MP3" gives MPEG, "mp3" gives Unknown. The lambda
// takes unsigned char because tolower is undefined for negative values other than EOF.
AudioType AudioTypeFromExtension(std::string_view extension) {
    std::string e(extension);
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (e == ".mp3") return AudioType::MPEG;
    if (e == ".ogg") return AudioType::OGGVORBIS;
    if (e == ".wav") return AudioType::WAV;
    return AudioType::Unknown;
}

// Looks at signatures only, so a match does not mean that the data will decode. Each test checks
// the length first, and input that is empty or too short ends as Unknown.
AudioType SniffAudioType(std::span<const uint8_t> b) {
    auto starts = [&](const char* tag, size_t at = 0) {
        size_t n = std::strlen(tag);
        return b.size() >= at + n && std::memcmp(b.data() + at, tag, n) == 0;
    };
    if (starts("RIFF") && starts("WAVE", 8)) return AudioType::WAV;
    if (starts("OggS")) return AudioType::OGGVORBIS;
    if (starts("ID3")) return AudioType::MPEG;
    // An MPEG frame without an ID3 tag starts with 11 set bits: a byte 0xFF, then one whose top
    // three bits are set. FF FB passes, since FB & E0 is E0.
    if (b.size() >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0) return AudioType::MPEG;
    return AudioType::Unknown;
}

AudioClip::AudioClip(std::string name, int frequency, int channels, std::vector<float> samples)
    : name_(std::move(name)), frequency_(frequency), channels_(channels), data_(std::move(samples)) {
    // Keeps the rule that the data consists of whole frames: 7 stereo samples are cut to 6, which
    // makes 3 frames. Without a positive channel count the length is 0.
    if (channels_ > 0) data_.resize(data_.size() - data_.size() % static_cast<size_t>(channels_));
    frames_ = channels_ > 0 ? static_cast<int64_t>(data_.size()) / channels_ : 0;
}

// Builds the clip with an empty sample vector and then replaces the length of 0 that the
// constructor worked out. A negative frame count, null data or no channels give length 0.
std::shared_ptr<const AudioClip> AudioClip::Streamed(std::string name, int frequency, int channels, int64_t frames,
                                                     std::shared_ptr<const std::vector<uint8_t>> encoded,
                                                     AudioType type) {
    auto clip = std::make_shared<AudioClip>(std::move(name), frequency, channels, std::vector<float>{});
    // Must come before the next line, which moves encoded away and leaves it null.
    clip->frames_ = encoded && channels > 0 ? std::max<int64_t>(frames, 0) : 0;
    clip->encoded_ = std::move(encoded);
    clip->encodedType_ = type;
    return clip;
}

namespace {

DecodeResult Fail(std::string message) {
    DecodeResult r;
    r.error = std::move(message);
    return r;
}

DecodeResult Ok(std::string name, int rate, int channels, std::vector<float> pcm) {
    DecodeResult r;
    r.clip = std::make_shared<const AudioClip>(std::move(name), rate, channels, std::move(pcm));
    return r;
}

// The top byte is widened before the shift, because p[3] << 24 as a signed int could reach the
// sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// Collects the pieces that the reader yields until it reports something other than audio. An error
// discards what was decoded so far, and an end without a single sample is a failure too.
DecodeResult DecodeMp3(std::span<const uint8_t> bytes, std::string name) {
    Mp3Reader reader(bytes);
    std::vector<float> pcm;
    std::span<const float> audio;
    Mp3Reader::Status status;
    while ((status = reader.Next(audio)) == Mp3Reader::Status::Audio) {
        // The info frame tells the length; reserve once it is known.
        if (pcm.empty()) {
            // The declared length counts frames, hence the factor of channels. It only steers the
            // reservation: outside 1 to 2^31 - 1 it is ignored and the vector grows as audio
            // arrives.
            int64_t length = reader.DeclaredLength();
            if (length > 0 && length < (int64_t{1} << 31)) pcm.reserve(static_cast<size_t>(length) * static_cast<size_t>(reader.channels()));
        }
        pcm.insert(pcm.end(), audio.begin(), audio.end());
    }
    if (status == Mp3Reader::Status::Error) return Fail(reader.Error());
    if (reader.channels() <= 0 || reader.rate() <= 0 || pcm.empty())
        return Fail(fmt::format("MP3: no MPEG audio frames in {} bytes", bytes.size()));
    return Ok(std::move(name), reader.rate(), reader.channels(), std::move(pcm));
}

// Walks the RIFF chunks from byte 12, remembers the format from "fmt ", skips chunks it does not
// know and returns at the first "data" chunk. The size field of the RIFF header is not consulted;
// the real length of the input sets the limit.
DecodeResult DecodeWav(std::span<const uint8_t> bytes, std::string name) {
    if (bytes.empty()) return Fail("WAV: empty input");
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return Fail("WAV: not a RIFF/WAVE file");
    const uint8_t* p = bytes.data();
    size_t size = bytes.size(), at = 12;
    int format = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0;
    bool haveFmt = false;
    while (at + 8 <= size) {
        uint32_t chunk = Le32(p + at + 4);
        size_t body = at + 8;
        // A chunk may claim more bytes than are left. Taking the smaller number lets a truncated
        // file play as far as it goes; the subtraction cannot wrap because the loop condition
        // ensures body <= size.
        size_t avail = std::min<size_t>(chunk, size - body);
        if (std::memcmp(p + at, "fmt ", 4) == 0) {
            if (avail < 16) return Fail("WAV: fmt chunk too short");
            format = Le16(p + body);
            channels = Le16(p + body + 2);
            rate = Le32(p + body + 4);
            blockAlign = Le16(p + body + 12);
            bits = Le16(p + body + 14);
            // The extensible format keeps the real encoding in the first two bytes of its
            // subformat, at offset 24, so 26 bytes must be present.
            if (format == 0xFFFE) {
                if (avail < 26) return Fail("WAV: extensible fmt chunk too short");
                format = Le16(p + body + 24);
            }
            haveFmt = true;
        } else if (std::memcmp(p + at, "data", 4) == 0) {
            // The samples cannot be interpreted without the format, so the order of the two chunks
            // matters.
            if (!haveFmt) return Fail("WAV: data chunk before fmt chunk");
            if (channels < 1 || channels > 8) return Fail(fmt::format("WAV: unsupported channel count {}", channels));
            if (rate < 1000 || rate > 384000) return Fail(fmt::format("WAV: unsupported sample rate {}", rate));
            bool pcmInt = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            bool pcmFloat = format == 3 && (bits == 32 || bits == 64);
            if (!pcmInt && !pcmFloat) return Fail(fmt::format("WAV: unsupported encoding {} with {} bits", format, bits));
            int width = bits / 8;
            // Samples must be packed without padding: 16-bit stereo needs a block align of 2 * 2 =
            // 4. The read loop relies on this when it advances by width.
            if (blockAlign != width * channels) return Fail(fmt::format("WAV: block align {} does not fit", blockAlign));
            // Drops a partial sample, then a partial frame: 11 bytes of 16-bit stereo hold 5
            // samples, of which 4 are kept.
            size_t count = avail / static_cast<size_t>(width);
            count -= count % static_cast<size_t>(channels);
            if (count == 0) return Fail("WAV: no samples");
            std::vector<float> pcm(count);
            const uint8_t* s = p + body;
            for (size_t i = 0; i < count; ++i, s += width) {
                float v = 0;
                if (pcmFloat && bits == 32) {
                    // Copied rather than read through a cast pointer, since the chunk body need
                    // not be aligned for a float.
                    std::memcpy(&v, s, 4);
                } else if (pcmFloat) {
                    double d;
                    std::memcpy(&d, s, 8);
                    v = static_cast<float>(d);
                } else if (bits == 8) {
                    // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -1, 128
                    // becomes 0 and 255 becomes about 0.992.
                    v = (static_cast<int>(s[0]) - 128) / 128.0f;
                } else if (bits == 16) {
                    v = static_cast<int16_t>(Le16(s)) / 32768.0f;
                } else if (bits == 24) {
                    // Places the three bytes at the top of a 32-bit value and shifts back down,
                    // which carries the sign along: FF FF FF becomes FFFFFF00 and then -1.
                    int32_t x = static_cast<int32_t>((s[0] << 8) | (s[1] << 16) | (static_cast<uint32_t>(s[2]) << 24)) >> 8;
                    v = static_cast<float>(x / 8388608.0);
                } else {
                    // Divides in double, so that the value is rounded to float only once.
                    v = static_cast<float>(static_cast<int32_t>(Le32(s)) / 2147483648.0);
                }
                pcm[i] = v;
            }
            return Ok(std::move(name), static_cast<int>(rate), channels, std::move(pcm));
        }
        // Nothing can follow a chunk that runs past the end. Stopping here also keeps the next
        // position inside the input.
        if (chunk > size - body) break;
        // Chunks start at even offsets, so an odd size is followed by a pad byte: after a body of
        // 5 bytes the next header is 6 bytes on.
        at = body + chunk + (chunk & 1);
    }
    return Fail(haveFmt ? "WAV: no data chunk" : "WAV: no fmt chunk");
}

DecodeResult DecodeOgg(std::span<const uint8_t> bytes, std::string name) {
    if (bytes.empty()) return Fail("Ogg Vorbis: empty input");
    // The decoder takes the length as an int, so a larger size would not survive the cast below.
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) return Fail("Ogg Vorbis: input too large");
    int error = 0;
    stb_vorbis* v = stb_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), &error, nullptr);
    if (!v) return Fail(fmt::format("Ogg Vorbis: cannot open the stream (error {})", error));
    stb_vorbis_info info = stb_vorbis_get_info(v);
    int channels = info.channels;
    int rate = static_cast<int>(info.sample_rate);
    std::vector<float> pcm;
    if (channels > 0 && rate > 0) {
        std::vector<float> buffer(4096 * static_cast<size_t>(channels));
        for (;;) {
            // The call takes the buffer size in floats but returns frames per channel, hence the
            // multiplication on insert. For stereo the buffer holds 8192 floats, or 4096 frames.
            int frames = stb_vorbis_get_samples_float_interleaved(v, channels, buffer.data(), static_cast<int>(buffer.size()));
            if (frames <= 0) break;
            pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + frames * channels);
        }
    }
    // Closed before the check, so that failure and success both release the decoder. The info was
    // copied by value and stays usable.
    stb_vorbis_close(v);
    if (channels <= 0 || rate <= 0 || pcm.empty()) return Fail("Ogg Vorbis: no audio in the stream");
    return Ok(std::move(name), rate, channels, std::move(pcm));
}

// A type named by the caller is not checked against the bytes; if it is wrong, the chosen decoder
// has to report that.
DecodeResult DecodeAudio(std::span<const uint8_t> bytes, AudioType type, std::string name) {
    if (type == AudioType::Unknown) type = SniffAudioType(bytes);
    switch (type) {
        case AudioType::MPEG: return DecodeMp3(bytes, std::move(name));
        case AudioType::OGGVORBIS: return DecodeOgg(bytes, std::move(name));
        case AudioType::WAV: return DecodeWav(bytes, std::move(name));
        default: return Fail(bytes.empty() ? "audio: empty input" : "audio: unknown format");
    }
}

// Writes a 44-byte header followed by two bytes per sample, low byte first. A clip without
// samples, such as a streamed one, yields the header alone.
std::vector<uint8_t> EncodeWav16(const AudioClip& clip) {
    const auto& d = clip.data();
    uint32_t dataBytes = static_cast<uint32_t>(d.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    auto put16 = [&](uint16_t v) { out.push_back(static_cast<uint8_t>(v)); out.push_back(static_cast<uint8_t>(v >> 8)); };
    auto tag = [&](const char* t) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t[i])); };
    uint16_t ch = static_cast<uint16_t>(clip.channels());
    // The RIFF size leaves out its own 8 bytes, which gives 44 - 8 = 36 plus the data.
    tag("RIFF"); put32(36 + dataBytes); tag("WAVE");
    tag("fmt "); put32(16); put16(1); put16(ch); put32(static_cast<uint32_t>(clip.frequency()));
    // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
    put32(static_cast<uint32_t>(clip.frequency()) * ch * 2); put16(static_cast<uint16_t>(ch * 2)); put16(16);
    tag("data"); put32(dataBytes);
    for (float f : d) {
        float c = std::clamp(f, -1.0f, 1.0f);
        // The two scales differ because int16_t reaches -32768 but only 32767. So -1 and 1 map
        // exactly to the ends, and after the clamp nothing overflows.
        put16(static_cast<uint16_t>(static_cast<int16_t>(c < 0 ? c * 32768.0f : c * 32767.0f)));
    }
    return out;
}

}  // namespace engine
