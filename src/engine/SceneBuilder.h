// Builds object trees from scene and template JSON into the world: objects, components and
// their settings, then handle settings once every object exists, then Awake and OnEnable.
// A tree with any problem is removed again before anything in it runs.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "engine/Diagnostics.h"
#include "engine/JsonSettings.h"
#include "host/Registry.h"
#include "host/Requirements.h"
#include "host/World.h"

namespace gloam {

class SceneBuilder {
public:
    // What one build may expand to: objects in all (each template instance counted with its
    // whole tree) and templates inside templates. Past either the build is refused before any
    // object is made, the problem naming the chain of templates.
    static constexpr std::uint64_t kMaxObjects = 500'000;
    static constexpr int kMaxTemplateNesting = 16;

    SceneBuilder(World& world, const Registry& registry, const Assets& assets)
        : world_(world), registry_(registry), assets_(assets) {}

    // Builds `objects` (a JSON array) under `parent`. Answers the new roots, or nothing when
    // a problem was found (reported in `diag`). With `awaken` false the objects stay
    // unawakened (used by checks, which remove them afterwards).
    std::vector<GameObject*> Build(const nlohmann::json& objects, const std::string& file,
                                   const std::string& path, Diagnostics& diag,
                                   Transform* parent = nullptr, bool awaken = true);
    GameObject* Spawn(const Template& t, const Vec3& position, const Quat& rotation,
                      Transform* parent, Diagnostics& diag, bool awaken = true);

    // For checks: scene-name settings are tested against `scenes`, and each unawakened tree
    // runs its components' self-checks and is shown to `inspect` before it is removed.
    // `names` are the content names the components' rules test texts against.
    void SetCheck(const std::vector<std::string>* scenes,
                  std::function<void(const std::vector<GameObject*>&)> inspect = {},
                  const ContentNames* names = nullptr) {
        scenes_ = scenes;
        inspect_ = std::move(inspect);
        names_ = names;
    }

private:
    GameObject* BuildObject(const nlohmann::json& j, const std::string& file,
                            const std::string& path, Transform* parent, Diagnostics& diag,
                            int depth);
    void ResolveHandles(GameObject* instanceRoot, const std::string& file, Diagnostics& diag);
    void RunSelfChecks(const std::vector<GameObject*>& roots, Diagnostics& diag);
    void LogValueProblems();
    // What the entries expand to, worked out from the templates without building anything;
    // false (and a problem) past the limits above.
    struct Expansion;
    bool WithinLimits(const nlohmann::json& objects, bool isList, const std::string& file,
                      const std::string& path, Diagnostics& diag);
    Expansion Expand(const nlohmann::json& entry, std::vector<const Template*>& stack);
    std::map<const Template*, std::pair<std::uint64_t, int>> expansions_; // objects, nesting

    World& world_;
    const Registry& registry_;
    const Assets& assets_;
    std::vector<JsonReader::PendingHandle> pending_;
    std::vector<const Template*> expanding_; // templates being built, outermost first
    // Components of the tree being checked, kept small since a check holds one per component
    // of the level: the entry of each object (its file and JSON path) once, and each component
    // by its object's entry and its place in that object's list.
    struct Entry {
        const std::string* file; // the file being built, which outlives the build
        std::string path;
    };
    struct Built {
        const Component* component;
        std::uint32_t entry;
        std::uint32_t index;
    };
    std::vector<Entry> entries_;
    std::vector<Built> built_;
    std::vector<const Component*> loaded_; // components of the tree being loaded to play
    std::set<std::string> logged_;         // value problems already in the log
    const std::vector<std::string>* scenes_ = nullptr;
    const ContentNames* names_ = nullptr;
    std::function<void(const std::vector<GameObject*>&)> inspect_;
};

} // namespace gloam
