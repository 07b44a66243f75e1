// The asset list by name and kind.
#include "host/Assets.h"

namespace gloam {

// Keeps each asset under its kind and name together, so a texture and a font may share a name, and
// lends out plain pointers while the map keeps ownership.
const char* AssetKindName(AssetKind k) {
    switch (k) {
    case AssetKind::AudioClip:
        return "audio clip";
    case AssetKind::AnimationClip:
        return "animation clip";
    case AssetKind::Template:
        return "template";
    case AssetKind::Texture:
        return "texture";
    case AssetKind::Material:
        return "material";
    case AssetKind::Font:
        return "font";
    case AssetKind::Database:
        return "dialogue database";
    case AssetKind::Lexicon:
        return "lexicon";
    case AssetKind::Other:
        return "asset";
    }
    return "asset";
}

const Asset* Assets::Find(std::string_view name, AssetKind kind) const {
    auto it = byName_.find(std::pair<AssetKind, std::string>(kind, std::string(name)));
    return it == byName_.end() ? nullptr : it->second.get();
}

void Assets::Add(std::unique_ptr<Asset> a) {
    // The key is copied before the asset moves into the map. Adding the same kind and name again
    // destroys the earlier asset, and pointers to it dangle.
    auto key = std::pair<AssetKind, std::string>(a->kind, a->name);
    byName_[key] = std::move(a);
}

std::vector<const Asset*> Assets::All() const {
    std::vector<const Asset*> out;
    for (auto& [k, a] : byName_)
        out.push_back(a.get());
    return out;
}

} // namespace gloam
