// A voice: the data ring and its segment queue over one or two OpenAL sources.
#include "platform/audio/audio_local.h"

#include <algorithm>
#include <cmath>

namespace audio {

namespace {

// Frames per queued segment, and how much sound to keep queued ahead: enough to cover the
// pump's period many times over, little enough that rewritten data is heard soon.
constexpr uint32_t kSegmentFrames = 1024;
// At 44100 Hz this is 6615 frames, which fill() rounds up to seven full segments.
constexpr double kQueueSeconds = 0.15;
// Bounds the queue at high pitch or for very short loops: at 44100 Hz and pitch 16, fill() wants
// 105840 frames, over 103 segments, and stops at 48.
constexpr size_t kMaxQueued = 48;

} // namespace

// Whether the voice is silent is settled here for its whole life. A silent one has no OpenAL
// sources and keeps time by a clock instead.
Voice::Voice(bool spatial) : spatial_(spatial), silent_(outputSilent()) {
    if (silent_) return;
    // Clears any older error, so the check below speaks for alGenSources alone.
    alGetError();
    alGenSources(sourceCount(), source_);
    if (alGetError() != AL_NO_ERROR) {
        source_[0] = source_[1] = 0;
        return;
    }
    for (int i = 0; i < sourceCount(); ++i) {
        ALuint s = source_[i];
        if (spatial_) {
            alSourcei(s, AL_SOURCE_RELATIVE, AL_FALSE);
            alSourcef(s, AL_REFERENCE_DISTANCE, 1.0f);
            alSourcef(s, AL_MAX_DISTANCE, 1000.0f);
        } else {
            // Heard as it is: no placement, no distance, each buffer's side straight out.
            alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(s, AL_POSITION, 0, 0, 0);
            alSourcef(s, AL_ROLLOFF_FACTOR, 0.0f);
            alSourcei(s, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
        }
    }
    // Registered only once its sources exist; from here pumpAll() feeds it until the destructor
    // takes it out.
    voiceRegister(this);
}

Voice::~Voice() {
    if (!audible()) return;
    voiceUnregister(this);
    alSourceStopv(sourceCount(), source_);
    // OpenAL will not delete a buffer that is still attached to a source, so the queues are
    // detached before the buffers go.
    for (int i = 0; i < sourceCount(); ++i) alSourcei(source_[i], AL_BUFFER, 0);
    for (const Segment& s : queued_) alDeleteBuffers(sourceCount(), s.buffer);
    for (const Segment& s : spare_) alDeleteBuffers(sourceCount(), s.buffer);
    alDeleteSources(sourceCount(), source_);
}

bool Voice::setFormat(uint32_t rate, uint32_t bits) {
    if ((bits != 8 && bits != 16) || rate < 100 || rate > 200000) return false;
    // Stopping comes first because it turns a byte position into frames using the old sample
    // width.
    stop();
    rate_ = rate;
    bits_ = bits;
    return true;
}

bool Voice::allocate(uint32_t bytes) {
    if (bytes == 0) return false;
    stop();
    // Silence is 0x80 in unsigned 8-bit data and 0 in signed 16-bit data, so the format should be
    // set before allocating.
    data_.assign(bytes, bits_ == 8 ? 0x80 : 0);
    playFrame_ = 0;
    return true;
}

bool Voice::play(bool loop) {
    if (!valid() || totalFrames() == 0) return false;
    loop_ = loop;
    // Playing a voice that already plays changes only its loop flag; the sound does not restart.
    if (playing_) return true;
    // A sound that played out starts over, while one stopped midway resumes where it was.
    if (playFrame_ >= totalFrames()) playFrame_ = 0;
    playing_ = true;
    if (silent_) {
        clockFrom(playFrame_);
        return true;
    }
    nextFrame_ = playFrame_;
    fill();
    startSources();
    return true;
}

void Voice::stop() {
    if (!valid()) return;
    // Must run while playing_ is still true, or position() would just return the old stored frame.
    if (playing_) playFrame_ = position() / frameBytes();
    playing_ = false;
    if (silent_) return;
    alSourceStopv(sourceCount(), source_);
    // With playing_ already false, taking back the segments leaves the saved playFrame_ alone.
    unqueueProcessed(true);
}

bool Voice::playing() {
    pump();
    return playing_;
}

uint32_t Voice::position() {
    if (!playing_) return playFrame_ * frameBytes();
    pump();
    // The pump may have found the sound at its end, so the flag is tested again.
    if (!playing_) return playFrame_ * frameBytes();
    // The clock runs on through loops: frame 2300 of a 1000-frame sound is position 300.
    if (silent_) return static_cast<uint32_t>(clockFrame() % totalFrames()) * frameBytes();
    if (queued_.empty()) return playFrame_ * frameBytes();
    ALint offset = 0;
    alGetSourcei(source_[0], AL_SAMPLE_OFFSET, &offset);
    // The offset counts from the head of the queue; a segment may have ended meanwhile.
    uint32_t left = static_cast<uint32_t>(std::max(offset, 0));
    // Segments may cross the loop point. With 952 frames from 2048 followed by 1024 from 0, an
    // offset of 1000 lies 48 frames into the second, so the position is frame 48.
    for (const Segment& s : queued_) {
        if (left < s.frames) return (s.startFrame + left) * frameBytes();
        left -= s.frames;
    }
    const Segment& last = queued_.back();
    return ((last.startFrame + last.frames) % totalFrames()) * frameBytes();
}

// Where the next segment will be read from. Data between position() and this point is already
// copied into OpenAL buffers, so rewriting it is not heard on this pass.
uint32_t Voice::committedPosition() {
    if (!playing_) return playFrame_ * frameBytes();
    // Nothing is handed on ahead of a silent voice's play position.
    if (silent_) return position();
    pump();
    return (nextFrame_ % std::max<uint32_t>(totalFrames(), 1)) * frameBytes();
}

void Voice::setPosition(uint32_t bytes) {
    // Rounds down to a whole frame and stops at the end: byte 7 of 16-bit data is frame 3.
    uint32_t frame = std::min(bytes / frameBytes(), totalFrames());
    if (!playing_) {
        playFrame_ = frame;
        return;
    }
    if (silent_) {
        playFrame_ = frame;
        clockFrom(frame);
        return;
    }
    alSourceStopv(sourceCount(), source_);
    unqueueProcessed(true);
    // Has to follow the unqueueing, which moves playFrame_ while the voice plays. If a one-shot is
    // set to its very end, fill() queues nothing and startSources() ends it.
    playFrame_ = nextFrame_ = frame;
    fill();
    startSources();
}

void Voice::setGain(double gain) {
    gain_ = std::clamp(gain, 0.0, 1.0);
    applyGains();
}

void Voice::setDeviceGain(double gain) {
    deviceGain_ = std::clamp(gain, 0.0, 1.0);
    applyGains();
}

void Voice::setPan(double left, double right) {
    pan_[0] = std::clamp(left, 0.0, 1.0);
    pan_[1] = std::clamp(right, 0.0, 1.0);
    applyGains();
}

void Voice::applyGains() {
    if (!audible()) return;
    const double g = gain_ * deviceGain_;
    if (spatial_) {
        alSourcef(source_[0], AL_GAIN, static_cast<float>(g));
    } else {
        // A flat voice has one source per side, so panning is just a separate gain on each.
        alSourcef(source_[0], AL_GAIN, static_cast<float>(g * pan_[0]));
        alSourcef(source_[1], AL_GAIN, static_cast<float>(g * pan_[1]));
    }
}

void Voice::setPitch(double ratio) {
    // A silent voice's clock goes on at the new rate from where it is.
    if (silent_ && playing_) {
        pump();
        // Restarts the clock at the current frame before the pitch changes; otherwise the time
        // already elapsed would be counted at the new rate and the position would jump.
        if (playing_) clockFrom(static_cast<uint32_t>(clockFrame() % totalFrames()));
    }
    pitch_ = std::clamp(ratio, 1.0 / 64, 16.0);
    if (!audible()) return;
    for (int i = 0; i < sourceCount(); ++i)
        alSourcef(source_[i], AL_PITCH, static_cast<float>(pitch_));
}

void Voice::setPlace(double x, double y, double z, bool relative) {
    if (!audible() || !spatial_) return;
    alSourcei(source_[0], AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
    alSource3f(source_[0], AL_POSITION, static_cast<float>(x), static_cast<float>(y),
               static_cast<float>(z));
}

void Voice::setDistances(double minimum, double maximum) {
    if (!audible() || !spatial_) return;
    // A zero reference distance would silence the source at any distance.
    minimum = std::max(minimum, 0.001);
    maximum = std::max(maximum, minimum);
    alSourcef(source_[0], AL_REFERENCE_DISTANCE, static_cast<float>(minimum));
    alSourcef(source_[0], AL_MAX_DISTANCE, static_cast<float>(maximum));
}

void Voice::setRolloff(double factor) {
    if (!audible() || !spatial_) return;
    alSourcef(source_[0], AL_ROLLOFF_FACTOR, static_cast<float>(std::max(factor, 0.0)));
}

void Voice::setDistanceModel(bool exponent) {
    if (!audible() || !spatial_) return;
    alSourcei(source_[0], AL_DISTANCE_MODEL,
              exponent ? AL_EXPONENT_DISTANCE_CLAMPED : AL_INVERSE_DISTANCE_CLAMPED);
}

void Voice::setCone(double insideDegrees, double outsideDegrees, double outsideGain) {
    if (!audible() || !spatial_) return;
    alSourcef(source_[0], AL_CONE_INNER_ANGLE, static_cast<float>(insideDegrees));
    alSourcef(source_[0], AL_CONE_OUTER_ANGLE, static_cast<float>(outsideDegrees));
    alSourcef(source_[0], AL_CONE_OUTER_GAIN, static_cast<float>(std::clamp(outsideGain, 0., 1.)));
}

void Voice::startSources() {
    // Nothing queued means there is nothing to play, so the voice counts as stopped.
    if (queued_.empty()) {
        playing_ = false;
        return;
    }
    // Starting both sources in one call keeps the two sides in step.
    alSourcePlayv(sourceCount(), source_);
}

// Returns played segments to the spare list. Passing true takes the whole queue and needs stopped
// sources, as OpenAL gives back only buffers it has finished with.
void Voice::unqueueProcessed(bool all) {
    ALint count = static_cast<ALint>(queued_.size());
    if (!all) {
        for (int i = 0; i < sourceCount(); ++i) {
            ALint state = 0, processed = 0;
            alGetSourcei(source_[i], AL_SOURCE_STATE, &state);
            alGetSourcei(source_[i], AL_BUFFERS_PROCESSED, &processed);
            // Both sources of a flat voice mix in the same pass; take the one that lags.
            if (state != AL_STOPPED) count = std::min(count, processed);
        }
    }
    for (ALint n = 0; n < count && !queued_.empty(); ++n) {
        Segment s = queued_.front();
        queued_.pop_front();
        for (int i = 0; i < sourceCount(); ++i) {
            ALuint b = 0;
            // Every source queues its buffers in the same order as queued_, so the name returned
            // is one the segment already holds.
            alSourceUnqueueBuffers(source_[i], 1, &b);
        }
        // Keeps a position to fall back on when the queue is empty, wrapped to 0 at the end of the
        // data.
        if (playing_) playFrame_ = (s.startFrame + s.frames) % totalFrames();
        spare_.push_back(s);
    }
}

bool Voice::queueSegment() {
    uint32_t total = totalFrames();
    // At the end a looping voice goes back to frame 0, and a one-shot returns false, which stops
    // fill().
    if (nextFrame_ >= total) {
        if (!loop_) return false;
        nextFrame_ = 0;
    }
    // A segment never runs across the loop point, so it is one unbroken stretch of data: 2500
    // frames become 1024, 1024 and 452.
    uint32_t frames = std::min(kSegmentFrames, total - nextFrame_);
    Segment s;
    if (!spare_.empty()) {
        s = spare_.back();
        spare_.pop_back();
    } else {
        alGetError();
        alGenBuffers(sourceCount(), s.buffer);
        if (alGetError() != AL_NO_ERROR) return false;
    }
    s.startFrame = nextFrame_;
    s.frames = frames;
    const uint8_t* p = data_.data() + static_cast<size_t>(nextFrame_) * frameBytes();
    if (spatial_) {
        alBufferData(s.buffer[0], bits_ == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16, p,
                     static_cast<ALsizei>(frames * frameBytes()), static_cast<ALsizei>(rate_));
    } else {
        // Each source carries the sound on its own side only.
        scratch_.assign(static_cast<size_t>(frames) * 2, 0);
        for (int side = 0; side < 2; ++side) {
            for (uint32_t f = 0; f < frames; ++f) {
                // 8-bit samples are centred on 128 and widened: 0 becomes -32768, 128 becomes 0
                // and 255 becomes 32512. 16-bit samples are read low byte first.
                int16_t v = bits_ == 8 ? static_cast<int16_t>((p[f] - 128) * 256)
                                       : static_cast<int16_t>(p[2 * f] | (p[2 * f + 1] << 8));
                scratch_[2 * f + side] = v;
                scratch_[2 * f + (1 - side)] = 0;
            }
            alBufferData(s.buffer[side], AL_FORMAT_STEREO16, scratch_.data(),
                         static_cast<ALsizei>(frames * 4), static_cast<ALsizei>(rate_));
        }
    }
    for (int i = 0; i < sourceCount(); ++i) alSourceQueueBuffers(source_[i], 1, &s.buffer[i]);
    queued_.push_back(s);
    nextFrame_ += frames;
    return true;
}

void Voice::fill() {
    // Above pitch 1 frames are used up faster, so more are queued to cover the same time; a lower
    // pitch does not shrink the queue.
    double want = kQueueSeconds * rate_ * std::max(pitch_, 1.0);
    double have = 0;
    for (const Segment& s : queued_) have += s.frames;
    while (have < want && queued_.size() < kMaxQueued) {
        if (!queueSegment()) break;
        have += queued_.back().frames;
    }
}

uint64_t Voice::clockFrame() const {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - clockStart_).count();
    return clockStartFrame_ + static_cast<uint64_t>(seconds * rate_ * pitch_);
}

void Voice::clockFrom(uint32_t frame) {
    clockStartFrame_ = frame;
    clockStart_ = std::chrono::steady_clock::now();
}

// Brings the voice up to date: played segments come back, new ones are queued, and the end of the
// sound is noticed. It runs between render slices and also from playing() and position().
void Voice::pump() {
    if (!valid() || !playing_) return;
    if (silent_) {
        // A one-shot sound has played out when its time is up.
        if (!loop_ && clockFrame() >= totalFrames()) {
            playing_ = false;
            playFrame_ = totalFrames();
        }
        return;
    }
    ALint state = 0;
    alGetSourcei(source_[0], AL_SOURCE_STATE, &state);
    // A stopped source has played everything it was given, so the whole queue can be taken back.
    unqueueProcessed(state == AL_STOPPED);
    fill();
    // Tested after filling, so an empty queue means no data was left to add, not merely a late
    // pump.
    if (queued_.empty()) {
        // A one-shot voice has played out.
        playing_ = false;
        playFrame_ = totalFrames();
        return;
    }
    alGetSourcei(source_[0], AL_SOURCE_STATE, &state);
    // Segments are waiting but the source ran dry before this pump, so it is started again.
    if (state != AL_PLAYING) startSources();
}

} // namespace audio
