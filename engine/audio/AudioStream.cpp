/*
 * Decodes MPEG audio from memory, first to learn a clip's format and length, then ahead of
 * playback into a ring. ProbeAudio tries a quick header check and falls back to a full decode
 * through Mp3Reader. For playback, StreamWorker's thread calls Fill on each open stream, which
 * runs an Mp3Reader over the clip again and again and writes exactly the probed number of frames
 * per pass. The worker advances written_ and the renderer advances released_; these two counters
 * are how the ring is shared without a lock. The mutex guards only the worker's list of streams
 * and its stop flag.
 */
#include "engine/audio/AudioStream.h"

#include <fmt/format.h>
#include <mpg123.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace engine {
namespace {

std::atomic<DecodeHook> g_decodeHook{nullptr};

constexpr size_t kFeedChunk = 16384;      // encoded bytes handed to the decoder at a time
constexpr int64_t kFrameRoom = 4608;      // the most frames one MPEG frame can decode to

}  // namespace

void SetDecodeHook(DecodeHook hook) { g_decodeHook.store(hook, std::memory_order_release); }

// ---------------------------------------------------------------- Mp3Reader

Mp3Reader::Mp3Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    if (bytes_.empty()) {
        error_ = "MP3: empty input";
        return;
    }
    int err = MPG123_OK;
    handle_ = mpg123_new(nullptr, &err);
    if (!handle_) {
        error_ = fmt::format("MP3: {}", mpg123_plain_strerror(err));
        return;
    }
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    // Clears the decoder's default output formats so that only 32-bit float remains, at the rates
    // it supports. Next reinterprets the output bytes as floats and depends on this.
    mpg123_format_none(handle_);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_open_feed(handle_) != MPG123_OK) {
        error_ = fmt::format("MP3: {}", mpg123_strerror(handle_));
        mpg123_delete(handle_);
        handle_ = nullptr;
    }
}

Mp3Reader::~Mp3Reader() {
    if (handle_) mpg123_delete(handle_);
}

Mp3Reader::Status Mp3Reader::Fail(std::string message) {
    error_ = std::move(message);
    return Status::Error;
}

int64_t Mp3Reader::DeclaredLength() const {
    if (!handle_) return 0;
    off_t length = mpg123_length(handle_);
    return length > 0 ? static_cast<int64_t>(length) : 0;
}

Mp3Reader::Status Mp3Reader::Next(std::span<const float>& audio) {
    audio = {};
    if (!handle_) return Status::Error;
    for (;;) {
        if (DecodeHook hook = g_decodeHook.load(std::memory_order_acquire)) hook();
        off_t frameNumber = 0;
        unsigned char* data = nullptr;
        size_t done = 0;
        // Whole frames straight from the decoder's buffer: no intermediate copy.
        int r = mpg123_decode_frame(handle_, &frameNumber, &data, &done);
        if (r == MPG123_NEW_FORMAT) {
            long newRate = 0;
            int newChannels = 0, encoding = 0;
            mpg123_getformat(handle_, &newRate, &newChannels, &encoding);
            // channels_ is 0 until the first format arrives. The same format announced again is
            // accepted; a different one is an error even after good audio.
            if (channels_ != 0 && (newRate != rate_ || newChannels != channels_))
                return Fail(fmt::format("MP3: format changes inside the stream ({} Hz x {} to {} Hz x {})", rate_,
                                        channels_, newRate, newChannels));
            rate_ = newRate;
            channels_ = newChannels;
            continue;
        }
        // Data is looked at before the result code, so audio that comes along with another code is
        // not lost. 1152 stereo frames arrive as 9216 bytes and leave as 2304 floats.
        if (done > 0 && data) {
            produced_ = true;
            audio = std::span<const float>(reinterpret_cast<const float*>(data), done / sizeof(float));
            return Status::Audio;
        }
        if (r == MPG123_OK) continue;
        if (r == MPG123_NEED_MORE && fed_ < bytes_.size()) {
            const size_t n = std::min(kFeedChunk, bytes_.size() - fed_);
            if (mpg123_feed(handle_, bytes_.data() + fed_, n) != MPG123_OK)
                return Fail(fmt::format("MP3: {}", mpg123_strerror(handle_)));
            fed_ += n;
            continue;
        }
        // Wanting more input once every byte is fed is the normal end. End can therefore come
        // without any audio before it, which ProbeAudio and Fill each check for.
        if (r == MPG123_NEED_MORE || r == MPG123_DONE) return Status::End;
        // A broken frame after good audio ends the clip there; a broken stream is an error.
        if (produced_) return Status::End;
        return Fail(fmt::format("MP3: {}", mpg123_strerror(handle_)));
    }
}

// ---------------------------------------------------------------- probe

namespace {

// The bytes in memory as a seekable file for mpg123's own reader.
struct MemoryFile {
    std::span<const uint8_t> bytes;
    size_t at = 0;

    static mpg123_ssize_t Read(void* self, void* out, size_t n) {
        auto* f = static_cast<MemoryFile*>(self);
        // at never exceeds the size, because Seek refuses such targets, so this subtraction cannot
        // wrap. At the end n becomes 0, which mpg123 takes as end of file.
        n = std::min(n, f->bytes.size() - f->at);
        std::memcpy(out, f->bytes.data() + f->at, n);
        f->at += n;
        return static_cast<mpg123_ssize_t>(n);
    }
    static off_t Seek(void* self, off_t offset, int whence) {
        auto* f = static_cast<MemoryFile*>(self);
        const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off_t>(f->at) : static_cast<off_t>(f->bytes.size());
        const off_t to = base + offset;
        if (to < 0 || to > static_cast<off_t>(f->bytes.size())) return -1;
        f->at = static_cast<size_t>(to);
        return to;
    }
};

struct QuickProbe {
    long rate = 0;
    int channels = 0;
    int64_t frames = 0;
};

// Without decoding the whole stream: its first frames decode, and the length its info frame
// declares is the one a scan of every frame header finds (a whole, consistent stream; a full
// decode gives exactly that). Anything else (no info frame, a cut or damaged stream, an error)
// is left to the full decode, which finds the exact length or the exact error.
bool ProbeQuickly(std::span<const uint8_t> bytes, QuickProbe& out) {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    if (!h) return false;
    // mpg123 keeps a pointer to this local, so the handle must be deleted before the function
    // returns. Once ok turns false the later steps are skipped, but the delete is still reached.
    MemoryFile file{bytes};
    bool ok = mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0) == MPG123_OK &&
              mpg123_format_none(h) == MPG123_OK;
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; ok && i < rateCount; ++i)
        ok = mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) == MPG123_OK;
    ok = ok && mpg123_replace_reader_handle(h, &MemoryFile::Read, &MemoryFile::Seek, nullptr) == MPG123_OK &&
         mpg123_open_handle(h, &file) == MPG123_OK;
    int encoding = 0;
    ok = ok && mpg123_getformat(h, &out.rate, &out.channels, &encoding) == MPG123_OK && out.rate > 0 && out.channels > 0;
    // A few frames decode to audio.
    size_t produced = 0;
    // The first calls may only announce the format or yield no samples, hence several tries; the
    // loop stops at the first bytes of audio.
    for (int i = 0; ok && i < 16 && produced == 0; ++i) {
        off_t frameNumber = 0;
        unsigned char* data = nullptr;
        size_t done = 0;
        if (DecodeHook hook = g_decodeHook.load(std::memory_order_acquire)) hook();
        int r = mpg123_decode_frame(h, &frameNumber, &data, &done);
        if (r == MPG123_OK) produced += done;
        else if (r != MPG123_NEW_FORMAT) ok = false;
    }
    ok = ok && produced > 0;
    const off_t declared = ok ? mpg123_length(h) : 0;
    // declared was read before the scan because mpg123_length answers from the counted frames
    // afterwards. If the stream declares 1000000 frames but a cut file holds 600000, the two
    // differ and the full decode decides.
    ok = ok && declared > 0 && mpg123_scan(h) == MPG123_OK && mpg123_length(h) == declared;
    long rate = 0;
    int channels = 0;
    ok = ok && mpg123_getformat(h, &rate, &channels, &encoding) == MPG123_OK && rate == out.rate && channels == out.channels;
    out.frames = declared;
    mpg123_delete(h);
    return ok;
}

}  // namespace

DecodeResult ProbeAudio(std::shared_ptr<const std::vector<uint8_t>> bytes, AudioType type, std::string name) {
    static const std::vector<uint8_t> none;
    const std::vector<uint8_t>& b = bytes ? *bytes : none;
    if (type == AudioType::Unknown) type = SniffAudioType(b);
    if (type != AudioType::MPEG) return DecodeAudio(b, type, std::move(name));
    DecodeResult result;
    // Empty input skips the quick probe, so that Mp3Reader below supplies the error text.
    if (QuickProbe quick; !b.empty() && ProbeQuickly(b, quick)) {
        result.clip = AudioClip::Streamed(std::move(name), static_cast<int>(quick.rate), quick.channels, quick.frames,
                                          std::move(bytes), AudioType::MPEG);
        return result;
    }
    Mp3Reader reader(b);
    int64_t frames = 0;
    std::span<const float> audio;
    Mp3Reader::Status status;
    // Samples are counted and dropped: 2304 floats in stereo add 1152 frames. Damage after good
    // audio comes back as End, so the clip gets the length reached up to there.
    while ((status = reader.Next(audio)) == Mp3Reader::Status::Audio)
        if (reader.channels() > 0) frames += static_cast<int64_t>(audio.size()) / reader.channels();
    if (status == Mp3Reader::Status::Error) {
        result.error = reader.Error();
        return result;
    }
    if (reader.channels() <= 0 || reader.rate() <= 0 || frames == 0) {
        result.error = fmt::format("MP3: no MPEG audio frames in {} bytes", b.size());
        return result;
    }
    result.clip = AudioClip::Streamed(std::move(name), reader.rate(), reader.channels(), frames, std::move(bytes),
                                      AudioType::MPEG);
    return result;
}

// ---------------------------------------------------------------- AudioStream

AudioStream::AudioStream(AudioClipPtr clip)
    : clip_(std::move(clip)),
      channels_(std::max(clip_->channels(), 1)),
      length_(clip_->samples()),
      ring_(static_cast<size_t>(kCapacity * channels_), 0.0f) {}

AudioStream::~AudioStream() = default;

bool AudioStream::Idle() const {
    // Cancel makes a running Fill stop before its next frame. A clip of length 0 must count as
    // idle, as Fill would otherwise loop without ever advancing written_.
    if (Cancelled() || Failed() || length_ <= 0) return true;
    // Work remains only while a whole decoded frame surely fits: up to 28160 buffered frames
    // (32768 - 4608) there is room, from 28161 on there is not. This is what lets Fill write
    // without checking for space again.
    return written_.load(std::memory_order_relaxed) - released_.load(std::memory_order_acquire) > kCapacity - kFrameRoom;
}

void AudioStream::Release(int64_t frame) {
    int64_t now = released_.load(std::memory_order_relaxed);
    // Moves only forward and never past what is written: with 10000 frames written, Release(12000)
    // stores 10000. The release store tells the worker that the renderer has finished reading
    // those slots, so they may be overwritten.
    if (frame > now) released_.store(std::min(frame, End()), std::memory_order_release);
}

bool AudioStream::Fill() {
    bool worked = false;
    const std::vector<uint8_t>* bytes = clip_->encoded().get();
    while (!Idle()) {
        if (!reader_) {
            // The reader keeps only a span, so the encoded bytes must stay alive through clip_ for
            // as long as reader_ exists.
            reader_ = std::make_unique<Mp3Reader>(std::span<const uint8_t>(*bytes));
            passFrames_ = 0;
        }
        std::span<const float> audio;
        Mp3Reader::Status status = reader_->Next(audio);
        worked = true;
        int64_t w = written_.load(std::memory_order_relaxed);
        if (status != Mp3Reader::Status::Audio && w == 0) {  // not one frame decodes
            failed_.store(true, std::memory_order_release);
            return worked;
        }
        if (status != Mp3Reader::Status::Audio) {
            // The probe counted the frames of a full decode; should a pass fall short, silence
            // fills it so that the loop stays in step.
            int64_t gap = std::min(length_ - passFrames_, kCapacity - (w - released_.load(std::memory_order_acquire)));
            for (int64_t i = 0; i < gap; ++i)
                for (int c = 0; c < channels_; ++c) ring_[static_cast<size_t>(((w + i) % kCapacity) * channels_ + c)] = 0;
            passFrames_ += gap;
            written_.store(w + gap, std::memory_order_release);
            // The gap may exceed the free room: with 5000 frames missing and room for 4768, 232
            // remain. The reader is then kept, and a later turn gets a non-audio status again and
            // writes the rest.
            if (passFrames_ >= length_) reader_.reset();
            continue;
        }
        const int ch = std::max(reader_->channels(), 1);
        // Frames beyond the probed length are cut off, so each pass is exactly length_ frames and
        // virtual frame v stays clip frame v % length_.
        int64_t frames = std::min(static_cast<int64_t>(audio.size()) / ch, length_ - passFrames_);
        const float* src = audio.data();
        for (int64_t i = 0; i < frames; ++i, src += ch) {
            float* dst = &ring_[static_cast<size_t>(((w + i) % kCapacity) * channels_)];
            // If the decoder yields fewer channels than the ring has, its last one is repeated, so
            // mono fills both sides; surplus channels are dropped.
            for (int c = 0; c < channels_; ++c) dst[c] = src[std::min(c, ch - 1)];
        }
        passFrames_ += frames;
        // Published only after the samples are in the ring: End() loads this with acquire, so the
        // renderer never sees a frame counted before its data.
        written_.store(w + frames, std::memory_order_release);
        // The next pass starts from the first frame again: a looping voice reads straight on.
        if (passFrames_ >= length_) reader_.reset();
    }
    return worked;
}

// ---------------------------------------------------------------- StreamWorker

StreamWorker::StreamWorker() { thread_ = std::thread([this] { Work(); }); }

StreamWorker::~StreamWorker() {
    {
        // Cancelling under the lock reaches every listed stream and cuts a running Fill short, so
        // the join waits for about one frame of decoding rather than a full ring.
        std::lock_guard lock(mutex_);
        stop_ = true;
        for (auto& s : streams_) s->Cancel();
    }
    wake_.notify_all();
    thread_.join();
}

std::shared_ptr<AudioStream> StreamWorker::Open(AudioClipPtr clip) {
    auto stream = std::make_shared<AudioStream>(std::move(clip));
    {
        std::lock_guard lock(mutex_);
        streams_.push_back(stream);
    }
    wake_.notify_one();
    return stream;
}

size_t StreamWorker::OpenStreams() const {
    std::lock_guard lock(mutex_);
    return streams_.size();
}

bool StreamWorker::WaitIdle(int timeoutMs) {
    std::unique_lock lock(mutex_);
    wake_.notify_one();
    return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
        // A cancelled stream reports Idle too, so it is tested separately: the wait lasts until
        // the worker has removed it from the list. A failed stream counts as done.
        return std::all_of(streams_.begin(), streams_.end(), [](const auto& s) { return s->Idle() && !s->Cancelled(); });
    });
}

void StreamWorker::Work() {
    std::vector<std::shared_ptr<AudioStream>> round;
    std::unique_lock lock(mutex_);
    while (!stop_) {
        std::erase_if(streams_, [](const auto& s) { return s->Cancelled(); });
        // Decoding runs on a copy with the mutex released, so Open and OpenStreams do not wait for
        // it. The copy also keeps each stream alive during its Fill.
        round = streams_;
        lock.unlock();
        bool worked = false;
        // The |= calls Fill on each stream even after one has worked; a short-circuiting || would
        // leave the later ones without data.
        for (auto& s : round) worked |= s->Fill();
        round.clear();  // a stream let go of by everyone else is freed here, not on the audio thread
        lock.lock();
        idle_.notify_all();
        // The renderer does not signal (it never touches a lock): a short poll picks up the room
        // it made, 5 ms being far inside the ring's 0.7 s. With nothing open it sleeps until a
        // stream is.
        if (worked) continue;
        if (streams_.empty()) wake_.wait(lock, [this] { return stop_ || !streams_.empty(); });
        else wake_.wait_for(lock, std::chrono::milliseconds(5));
    }
}

}  // namespace engine
