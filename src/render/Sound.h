// Sound through OpenAL: the audio sources' plays, stops and one-shots, as the trace reports
// them, heard from the game's WAV clips; 3D sources are placed at their objects and heard
// from the main camera. Without a sound device the game stays silent and runs on.
#pragma once

#include "host/Math.h"
#include "host/Object.h"

#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace gloam {
class World;
class AudioSource;
struct AudioClip;
} // namespace gloam

namespace gloam::render {

class Sound {
public:
    // Opens the default device; `error` says why when there is none (the game runs silent).
    static std::unique_ptr<Sound> Open(World& world, std::string& error);
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Once per frame: sources follow their objects, stop when their clock says so, and
    // finished one-shots are freed.
    void Update();
    size_t playing() const;

private:
    explicit Sound(World& world) : world_(world) {}
    struct Voice {
        unsigned source = 0;
        Ref<GameObject> obj;
        bool oneShot = false;
        float volume = 1;
    };
    void OnTrace(const nlohmann::json& line);
    unsigned Buffer(const std::string& clip);
    void Start(const nlohmann::json& line, bool oneShot);
    void Place(Voice& v, AudioSource* src);

    World& world_;
    void* device_ = nullptr;
    void* context_ = nullptr;
    std::map<std::string, unsigned> buffers_; // clip name -> buffer (0: no sound for it)
    std::map<std::string, Voice> main_;       // object path -> its source's own voice
    std::vector<Voice> oneShots_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // the trace sink's guard
};

// A WAV file's samples as 16-bit PCM (8-bit is widened); false for anything else.
struct WavData {
    int channels = 1, rate = 22050;
    std::vector<int16_t> samples;
};
bool ReadWav(const std::string& file, WavData& out);

} // namespace gloam::render
