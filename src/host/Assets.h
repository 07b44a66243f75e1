// Named assets of the game folder (game.json): audio clips, animation clips, templates and
// the plain named assets (textures, materials, fonts) that components only pass around.
#pragma once

#include "host/Math.h"

#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace gloam {

enum class AssetKind {
    AudioClip,
    AnimationClip,
    Template,
    Texture,
    Material,
    Font,
    Database,
    Lexicon,
    Other
};
const char* AssetKindName(AssetKind k);

struct Asset {
    explicit Asset(AssetKind k) : kind(k) {}
    virtual ~Asset() = default;
    AssetKind kind;
    std::string name;
};

struct AudioClip : Asset {
    static constexpr AssetKind kKind = AssetKind::AudioClip;
    AudioClip() : Asset(kKind) {}
    float length = 0; // seconds
    std::string file; // relative to the game folder; empty when only a length is given
};

struct AnimationClip : Asset {
    static constexpr AssetKind kKind = AssetKind::AnimationClip;
    AnimationClip() : Asset(kKind) {}
    struct PositionKey {
        float time = 0;
        Vec3 value{0};
    };
    struct RotationKey {
        float time = 0;
        Quat value = Identity();
    };
    // Keys of one transform, in time order; either channel may be empty.
    struct Track {
        std::string path; // child path below the animated object; empty for the object itself
        std::vector<PositionKey> positions;
        std::vector<RotationKey> rotations;
    };
    struct Event {
        float time = 0;
        std::string op; // a named operation on the animated object
    };
    // Shortest length a clip plays with: shorter ones (a looping clip of a nanosecond would
    // loop millions of times a frame) are lengthened to it, and gloam check reports them.
    static constexpr float kMinLength = 0.001f;
    float length = 0;
    bool loop = false;
    std::vector<Track> tracks;
    std::vector<Event> events;
};

struct Template : Asset {
    static constexpr AssetKind kKind = AssetKind::Template;
    Template() : Asset(kKind) {}
    std::string file;
    std::shared_ptr<const nlohmann::json> root; // the object tree, as in a scene file
};

struct PlainAsset : Asset {
    explicit PlainAsset(AssetKind k) : Asset(k) {}
    std::string file;
};

class Assets {
public:
    const Asset* Find(std::string_view name, AssetKind kind) const;
    template <class T> const T* Get(std::string_view name) const {
        return static_cast<const T*>(Find(name, T::kKind));
    }
    void Add(std::unique_ptr<Asset> a);
    std::vector<const Asset*> All() const;
    // The game folder that asset files are named relative to; empty when there is none. A
    // plain string, so that this header, which every component sees, needs no <filesystem>.
    const std::string& folder() const { return folder_; }
    void SetFolder(std::string folder) { folder_ = std::move(folder); }

private:
    std::string folder_;
    std::map<std::pair<AssetKind, std::string>, std::unique_ptr<Asset>, std::less<>> byName_;
};

} // namespace gloam
