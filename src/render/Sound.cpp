// OpenAL voices for the audio sources, driven by the audio lines of the trace.
#include "render/Sound.h"

#include "host/Audio.h"
#include "host/Camera.h"
#include "host/World.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace gloam::render {

// Gives voice to the trace's audio lines. Open subscribes a sink that passes each line to OnTrace,
// which starts or stops voices; Start fetches the clip's cached buffer, sets the source up and
// plays it. Update, once a frame, moves the listener and the voices and deletes the finished ones.
// An object path has at most one main voice, reused when it plays again, while one-shots each get
// their own source. World z is negated wherever a position or direction goes to OpenAL.
bool ReadWav(const std::string& file, WavData& out) {
    std::ifstream in(file, std::ios::binary);
    char hdr[12];
    if (!in.read(hdr, 12) || std::memcmp(hdr, "RIFF", 4) != 0 ||
        std::memcmp(hdr + 8, "WAVE", 4) != 0)
        return false;
    int bits = 0, format = 0;
    // Walks at most 64 chunks, so a malformed file cannot keep the loop going; chunks other than
    // the format and the data are skipped.
    for (int guard = 0; guard < 64; ++guard) {
        char id[4];
        uint32_t size = 0;
        if (!in.read(id, 4) || !in.read(reinterpret_cast<char*>(&size), 4)) return false;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            unsigned char fmt[16];
            if (size < 16 || !in.read(reinterpret_cast<char*>(fmt), 16)) return false;
            format = fmt[0] | fmt[1] << 8;
            out.channels = fmt[2] | fmt[3] << 8;
            // Fields are little-endian and put together byte by byte: 44 AC 00 00 (hex) gives 68 +
            // 44032 = 44100.
            out.rate = static_cast<int>(fmt[4] | fmt[5] << 8 | fmt[6] << 16 |
                                        static_cast<uint32_t>(fmt[7]) << 24);
            bits = fmt[14] | fmt[15] << 8;
            // Skips what the format chunk holds beyond 16 bytes, plus the pad byte that follows an
            // odd-sized chunk; a size of 18 skips 2.
            in.seekg(size - 16 + (size & 1), std::ios::cur);
        } else if (std::memcmp(id, "data", 4) == 0) {
            // Only uncompressed PCM (format 1) of at most 64 MiB passes. A data chunk that comes
            // before the format chunk is refused too, as format is then still 0.
            if (format != 1 || (bits != 8 && bits != 16) || out.channels < 1 || out.channels > 2 ||
                out.rate <= 0 || size > (64u << 20))
                return false;
            std::vector<char> raw(size);
            if (!in.read(raw.data(), size)) return false;
            if (bits == 16) {
                out.samples.resize(size / 2);
                std::memcpy(out.samples.data(), raw.data(), out.samples.size() * 2);
            } else {
                out.samples.resize(size);
                // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
                // becomes 32512.
                for (size_t i = 0; i < size; ++i)
                    out.samples[i] = static_cast<int16_t>(
                        (static_cast<int>(static_cast<unsigned char>(raw[i])) - 128) << 8);
            }
            return true;
        } else {
            in.seekg(size + (size & 1), std::ios::cur);
        }
    }
    return false;
}

std::unique_ptr<Sound> Sound::Open(World& world, std::string& error) {
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        error = "no sound device; playing silent";
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        error = "the sound device refused a context; playing silent";
        return nullptr;
    }
    std::unique_ptr<Sound> s(new Sound(world));
    s->device_ = device;
    s->context_ = context;
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    // The sink holds a raw pointer, so it also carries a weak reference to alive_; once the
    // destructor resets that, later trace lines do nothing.
    Sound* self = s.get();
    // The trace reports every play, stop and one-shot with its object, clip, pitch, volume.
    world.trace().AddSink([self, alive = std::weak_ptr<int>(s->alive_)](const nlohmann::json& l) {
        if (!alive.expired()) self->OnTrace(l);
    });
    return s;
}

Sound::~Sound() {
    alive_.reset();
    // Sources go before buffers, because OpenAL refuses to delete a buffer still attached to a
    // source.
    for (auto& [path, v] : main_)
        alDeleteSources(1, &v.source);
    for (Voice& v : oneShots_)
        alDeleteSources(1, &v.source);
    for (auto& [name, b] : buffers_)
        if (b) alDeleteBuffers(1, &b);
    // A context must not be current when it is destroyed, and must be gone before its device
    // closes.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(context_));
    alcCloseDevice(static_cast<ALCdevice*>(device_));
}

// Loads a clip once and caches the result by name. A failure is cached as 0 as well, so its file
// is not tried again at each play.
unsigned Sound::Buffer(const std::string& clipName) {
    auto it = buffers_.find(clipName);
    if (it != buffers_.end()) return it->second;
    unsigned buffer = 0;
    const auto* clip = world_.assets().Get<AudioClip>(clipName);
    WavData wav;
    if (clip && !clip->file.empty() &&
        ReadWav((std::filesystem::path(world_.assets().folder()) / clip->file).string(), wav) &&
        !wav.samples.empty()) {
        alGenBuffers(1, &buffer);
        alBufferData(buffer, wav.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16,
                     wav.samples.data(), static_cast<ALsizei>(wav.samples.size() * 2), wav.rate);
    }
    buffers_[clipName] = buffer; // a clip with only a length stays silent
    return buffer;
}

// A source that is not spatial sits at the origin relative to the listener, so it sounds the same
// wherever the camera is. Without a component, pitch and gain are left as they were.
void Sound::Place(Voice& v, AudioSource* src) {
    GameObject* obj = v.obj.Get();
    const bool spatial = src && src->spatialBlend > 0.5f;
    alSourcei(v.source, AL_SOURCE_RELATIVE, spatial ? AL_FALSE : AL_TRUE);
    if (spatial && obj) {
        const Vec3 p = obj->transform().position();
        alSource3f(v.source, AL_POSITION, p.x, p.y, -p.z); // OpenAL's forward is -Z
    } else {
        alSource3f(v.source, AL_POSITION, 0, 0, 0);
    }
    if (src) {
        // The sign of the pitch is dropped and the rest clamped: -1.5 plays at 1.5, and 0 at 0.05.
        alSourcef(v.source, AL_PITCH, std::clamp(std::fabs(src->pitch), 0.05f, 4.0f));
        alSourcef(v.source, AL_GAIN, src->mute ? 0.0f : std::max(0.0f, v.volume));
    }
}

void Sound::Start(const nlohmann::json& line, bool oneShot) {
    if (!line.contains("clip") || !line["clip"].is_string()) return;
    const unsigned buffer = Buffer(line["clip"].get<std::string>());
    if (!buffer) return;
    const std::string path = line.value("obj", "");
    GameObject* obj = world_.Find(path);
    AudioSource* src = obj ? obj->GetComponent<AudioSource>() : nullptr;
    Voice v;
    v.oneShot = oneShot;
    v.obj = Ref<GameObject>(obj);
    v.volume = line.value("volume", 1.0f);
    if (!oneShot) {
        auto it = main_.find(path);
        if (it != main_.end()) {
            // The object's earlier play is cut off and its source reused; OpenAL does not let the
            // buffer of a playing source be changed.
            alSourceStop(it->second.source);
            v.source = it->second.source;
        }
    }
    if (!v.source) alGenSources(1, &v.source);
    alSourcei(v.source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(v.source, AL_LOOPING, !oneShot && src && src->loop ? AL_TRUE : AL_FALSE);
    // Full volume up to 2 units away, then falling with the inverse of the distance: half at 4
    // units.
    alSourcef(v.source, AL_REFERENCE_DISTANCE, 2);
    Place(v, src);
    // Replaces the pitch Place took from the component with the reported one. One-shots keep it,
    // while a main voice takes the component's pitch again at the next Update.
    alSourcef(v.source, AL_PITCH, std::clamp(std::fabs(line.value("pitch", 1.0f)), 0.05f, 4.0f));
    alSourcePlay(v.source);
    if (oneShot)
        oneShots_.push_back(v);
    else
        main_[path] = v;
}

void Sound::OnTrace(const nlohmann::json& line) {
    const std::string ev = line.value("ev", "");
    if (ev == "audio.play") {
        Start(line, false);
    } else if (ev == "audio.oneshot") {
        Start(line, true);
    } else if (ev == "audio.stop") {
        // The stopped voice stays in main_ until Update drops it or another play reuses its
        // source. One-shots are not affected by a stop.
        auto it = main_.find(line.value("obj", ""));
        if (it != main_.end()) alSourceStop(it->second.source);
    }
}

void Sound::Update() {
    alListenerf(AL_GAIN, MasterVolume(world_));
    if (Camera* cam = Camera::main(world_)) {
        const Transform& t = cam->transform();
        const Vec3 p = t.position(), f = t.forward(), u = t.up();
        // OpenAL is right-handed: the world's +Z forward is its -Z.
        const float orientation[6] = {f.x, f.y, -f.z, u.x, u.y, -u.z};
        alListenerfv(AL_ORIENTATION, orientation);
        alListener3f(AL_POSITION, p.x, p.y, -p.z);
    }
    for (auto it = main_.begin(); it != main_.end();) {
        Voice& v = it->second;
        GameObject* obj = v.obj.Get();
        AudioSource* src = obj ? obj->GetComponent<AudioSource>() : nullptr;
        // The engine's clock decides how long a source plays; OpenAL only voices it.
        if (!src || !src->isPlaying()) {
            alDeleteSources(1, &v.source);
            it = main_.erase(it);
            continue;
        }
        Place(v, src);
        ++it;
    }
    // One-shots last until OpenAL has played them out, even when their object is gone; they then
    // stay at their last position.
    std::erase_if(oneShots_, [&](Voice& v) {
        ALint state = 0;
        alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) {
            if (GameObject* obj = v.obj.Get()) {
                auto* src = obj->GetComponent<AudioSource>();
                if (src && src->spatialBlend > 0.5f) {
                    const Vec3 p = obj->transform().position();
                    alSource3f(v.source, AL_POSITION, p.x, p.y, -p.z);
                }
            }
            return false;
        }
        alDeleteSources(1, &v.source);
        return true;
    });
}

// Counts the voices held, including those that ended since the last Update.
size_t Sound::playing() const {
    return main_.size() + oneShots_.size();
}

} // namespace gloam::render
