// Object trees from JSON.
#include "engine/SceneBuilder.h"

#include "host/Suggest.h"
#include "host/driver/WorldDriver.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gloam {

using nlohmann::json;

// Turns JSON entries into objects of the world, either a whole list (Build) or one template
// (Spawn). Both first count what the entries expand to, then create the tree recursively with
// BuildObject, connect the handles once the objects exist, and finish with checks or logging. A
// bad setting does not end the build: problems gather in the Diagnostics, and a count higher than
// at the start makes Build or Spawn destroy the roots it holds and return nothing. The steps pass
// state to each other through pending_, built_, entries_, loaded_ and expanding_, so one build
// must finish before another starts on the same builder.
static const std::set<std::string> kObjectKeys = {"name",     "tag",      "layer", "active",
                                                  "position", "rotation", "scale", "components",
                                                  "children", "template"};

// One entry's expansion: its objects and how deep templates nest in it, with the template
// that brings the most objects and the one that nests deepest, to name the chain.
struct SceneBuilder::Expansion {
    // Stops at kMaxObjects + 1, which is enough to tell that the limit is passed.
    std::uint64_t objects = 0;
    // 0 without templates, 1 for a template that holds no others, 2 when that one sits inside
    // another.
    int nesting = 0;
    const Template* largest = nullptr;
    const Template* deepest = nullptr;
};

// Counts without creating anything, and has to mirror how BuildObject merges entries: a change to
// one needs the other. `stack` holds the templates being expanded, so one that contains itself
// ends the recursion here and is reported later by BuildObject.
SceneBuilder::Expansion SceneBuilder::Expand(const json& entry,
                                             std::vector<const Template*>& stack) {
    Expansion out;
    if (!entry.is_object()) return out;
    // Both addends are at most kMaxObjects + 1, so clamping after each sum keeps the total from
    // wrapping even when templates double at every level.
    const auto add = [&out](const Expansion& part) {
        out.objects = std::min(out.objects + part.objects, kMaxObjects + 1);
        if (part.nesting > out.nesting) {
            out.nesting = part.nesting;
            out.deepest = part.deepest;
        }
    };
    const Template* t = nullptr;
    if (auto it = entry.find("template"); it != entry.end() && it->is_string())
        t = assets_.Get<Template>(it->get<std::string>());
    // An unknown, unloaded or self-containing template counts as one plain object; refusing it is
    // left to BuildObject, which can name the exact path.
    if (t && t->root && std::find(stack.begin(), stack.end(), t) == stack.end()) {
        // A template's own tree expands alike wherever it is used: worked out once.
        auto known = expansions_.find(t);
        if (known == expansions_.end()) {
            stack.push_back(t);
            const Expansion inside = Expand(*t->root, stack);
            stack.pop_back();
            // The recursion may have added other templates to expansions_, so the iterator is
            // taken afresh from emplace. Without this store, templates that each hold two of the
            // next would double the work per level.
            known = expansions_.emplace(t, std::make_pair(inside.objects, inside.nesting)).first;
        }
        // The entry becomes the template's root instead of adding an object above it. A template
        // of a root and two children gives 3, and an entry using it with one plain child of its
        // own gives 4.
        out.objects = known->second.first;
        out.nesting = known->second.second + 1;
        out.largest = out.deepest = t;
    } else {
        out.objects = 1;
    }
    std::uint64_t largest = 0;
    if (auto it = entry.find("children"); it != entry.end() && it->is_array()) {
        for (const json& child : *it) {
            const Expansion part = Expand(child, stack);
            add(part);
            // An entry that names a template keeps that template as its largest; a plain entry
            // takes over the one from its biggest child.
            if (t == nullptr && part.largest && part.objects > largest) {
                largest = part.objects;
                out.largest = part.largest;
            }
        }
    }
    return out;
}

// Runs before the world is touched, so a refusal here leaves nothing to undo. Returns false after
// adding one problem; excessive nesting is reported ahead of an excessive object count.
bool SceneBuilder::WithinLimits(const json& objects, bool isList, const std::string& file,
                                const std::string& path, Diagnostics& diag) {
    // Counts are kept only for the length of one check, so a template that changed since the last
    // one is measured again.
    expansions_.clear();
    std::vector<const Template*> stack;
    Expansion all;
    // A single entry is wrapped in a list of one, so both forms go through the same loop.
    const json single = isList ? json() : json::array({objects});
    const json& entries = isList ? objects : single;
    if (!entries.is_array()) return true;
    std::uint64_t largest = 0;
    for (const json& entry : entries) {
        const Expansion part = Expand(entry, stack);
        all.objects = std::min(all.objects + part.objects, kMaxObjects + 1);
        if (part.largest && part.objects > largest) {
            largest = part.objects;
            all.largest = part.largest;
        }
        if (part.nesting > all.nesting) {
            all.nesting = part.nesting;
            all.deepest = part.deepest;
        }
    }
    // The chain of templates from `t` down, following the template each one nests most of.
    const auto chain = [this](const Template* t, bool deepest) {
        std::string text;
        std::vector<const Template*> seen;
        // `seen` ends the walk when templates refer back to each other. For A holding B holding C,
        // the text reads "A" > "B" > "C".
        while (t && t->root && std::find(seen.begin(), seen.end(), t) == seen.end()) {
            seen.push_back(t);
            text += (text.empty() ? "\"" : " > \"") + t->name + "\"";
            // Starting with `t` on the stack makes a child that names `t` again count as one
            // object, as it did in the first pass.
            std::vector<const Template*> inside{t};
            const Template* next = nullptr;
            std::uint64_t most = 0;
            int nesting = -1;
            if (auto it = t->root->find("children"); it != t->root->end() && it->is_array()) {
                for (const json& child : *it) {
                    const Expansion part = Expand(child, inside);
                    const Template* pick = deepest ? part.deepest : part.largest;
                    // Ties keep the earlier child, since only a strictly greater value replaces
                    // the pick.
                    if (pick && (deepest ? part.nesting > nesting : part.objects > most)) {
                        next = pick;
                        most = part.objects;
                        nesting = part.nesting;
                    }
                }
            }
            t = next;
        }
        return text;
    };
    if (all.nesting > kMaxTemplateNesting) {
        diag.Add(file, path,
                 "templates nest more than " + std::to_string(kMaxTemplateNesting) +
                     " deep: " + chain(all.deepest, true) +
                     "; flatten the chain (a template may hold at most " +
                     std::to_string(kMaxTemplateNesting - 1) + " levels of others)");
        return false;
    }
    if (all.objects > kMaxObjects) {
        diag.Add(file, path,
                 "expands to more than " + std::to_string(kMaxObjects) +
                     " objects through the templates " + chain(all.largest, false) +
                     "; use fewer instances of them or split the scene");
        return false;
    }
    return true;
}

// An empty result is not a failure by itself, as an empty list gives one too; callers tell by
// `diag`. With `awaken` false this is a check: the roots returned have already been destroyed, so
// they show success and must not be followed.
std::vector<GameObject*> SceneBuilder::Build(const json& objects, const std::string& file,
                                             const std::string& path, Diagnostics& diag,
                                             Transform* parent, bool awaken) {
    std::vector<GameObject*> roots;
    if (!objects.is_array()) {
        diag.Add(file, path, "expected a list of objects");
        return roots;
    }
    if (!WithinLimits(objects, true, file, path, diag)) return roots;
    // `diag` may arrive with earlier problems in it, so success is judged by the difference and
    // not by the total.
    const size_t before = diag.Count();
    WorldDriver(world_).BeginLoad();
    pending_.clear();
    built_.clear();
    entries_.clear();
    loaded_.clear();
    try {
        for (size_t i = 0; i < objects.size(); ++i)
            if (GameObject* o =
                    BuildObject(objects[i], file, path + "/" + std::to_string(i), parent, diag, 0))
                roots.push_back(o);
    } catch (const std::bad_alloc&) {
        // Out of memory part way: the scene is refused and what was built goes again.
        pending_.clear();
        diag.Add(file, path, "not enough memory to build these objects; the scene is refused");
    }
    // Handles wait until the whole list is built, so an object may name one that comes later. The
    // checks follow, because they should see the handles filled in.
    ResolveHandles(nullptr, file, diag);
    if (!awaken)
        RunSelfChecks(roots, diag);
    else if (diag.Count() == before)
        LogValueProblems();
    if (diag.Count() != before || !awaken) {
        // The self checks above still use the components, so destruction comes after them, and
        // EndLoad comes last on both ways out.
        for (GameObject* r : roots)
            WorldDriver(world_).DestroyImmediate(*r);
        WorldDriver(world_).EndLoad();
        return diag.Count() != before ? std::vector<GameObject*>{} : roots;
    }
    WorldDriver(world_).EndLoad();
    return roots;
}

// Position and rotation replace those of the template's root, while its scale stays. As in Build,
// a check (`awaken` false) returns a root that is already destroyed: test it for null only.
GameObject* SceneBuilder::Spawn(const Template& t, const Vec3& position, const Quat& rotation,
                                Transform* parent, Diagnostics& diag, bool awaken) {
    if (!t.root) {
        diag.Add(t.file, "", "the template did not load");
        return nullptr;
    }
    // Measured as an entry that names the template, so the template itself counts as the first
    // nesting level.
    if (!WithinLimits(json{{"template", t.name}}, false, t.file, "", diag)) return nullptr;
    const size_t before = diag.Count();
    WorldDriver(world_).BeginLoad();
    pending_.clear();
    built_.clear();
    entries_.clear();
    loaded_.clear();
    // BuildObject gets the template's tree directly and not an entry naming it, so the template is
    // put on the list by hand; otherwise a copy of it inside itself would not be noticed at the
    // first level.
    expanding_.assign(1, &t);
    GameObject* root = nullptr;
    try {
        root = BuildObject(*t.root, t.file, "", parent, diag, 0);
    } catch (const std::bad_alloc&) {
        pending_.clear();
        diag.Add(t.file, "", "not enough memory to build the template; nothing was spawned");
    }
    expanding_.clear();
    if (root) {
        // Under a parent the non-local setters are used, so the parent's own transform is not
        // added to the given values; a root has no parent, so its local values serve.
        if (parent) {
            root->transform().SetPosition(position);
            root->transform().SetRotation(rotation);
        } else {
            root->transform().SetLocalPosition(position);
            root->transform().SetLocalRotation(rotation);
        }
        if (world_.trace().On())
            world_.trace().Emit("spawn", {{"obj", root->Path()}, {"template", t.name}});
    }
    ResolveHandles(root, t.file, diag);
    if (!awaken && root)
        RunSelfChecks({root}, diag);
    else if (root && diag.Count() == before)
        LogValueProblems();
    if (diag.Count() != before || !awaken) {
        if (root) WorldDriver(world_).DestroyImmediate(*root);
        WorldDriver(world_).EndLoad();
        return diag.Count() != before ? nullptr : root;
    }
    WorldDriver(world_).EndLoad();
    return root;
}

// Leaves `out` untouched when it returns false. The limit is tested as a double, before narrowing:
// 1e39 is refused because the largest float is about 3.4e38.
static bool Vec3From(const json& j, Vec3& out) {
    if (!j.is_array() || j.size() != 3) return false;
    for (auto& e : j) // numbers past a float's range would place the object at infinity
        if (!e.is_number() || std::abs(e.get<double>()) > std::numeric_limits<float>::max())
            return false;
    out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
    return true;
}

// Returns null, with a problem added, when the entry cannot become an object at all. For a bad
// setting it adds the problem and goes on, so one run reports as many mistakes as it can.
GameObject* SceneBuilder::BuildObject(const json& jIn, const std::string& file,
                                      const std::string& path, Transform* parent, Diagnostics& diag,
                                      int depth) {
    // Roots start at depth 0, so depth 64 is still built. Children brought in by templates count
    // like written ones.
    if (depth > 64) {
        diag.Add(file, path, "objects nest deeper than 64 levels");
        return nullptr;
    }
    if (!jIn.is_object()) {
        diag.Add(file, path, "expected an object: {\"name\": ..., \"components\": [...]}");
        return nullptr;
    }
    // An entry naming a template takes the template's tree, with this entry's keys on top.
    json j = jIn;
    const Template* t = nullptr;
    if (jIn.contains("template")) {
        const json& tn = jIn["template"];
        t = tn.is_string() ? assets_.Get<Template>(tn.get<std::string>()) : nullptr;
        if (!t || !t->root) {
            std::vector<std::string> names;
            for (const Asset* a : assets_.All())
                if (a->kind == AssetKind::Template) names.push_back(a->name);
            diag.Add(file, path + "/template",
                     "no template named " + tn.dump() + " in game.json" +
                         (tn.is_string() ? DidYouMean(tn.get<std::string>(), names) : ""));
            return nullptr;
        }
        // A template inside itself would grow without end (two copies per level: 2^64).
        if (std::find(expanding_.begin(), expanding_.end(), t) != expanding_.end()) {
            diag.Add(file, path + "/template", "the template " + tn.dump() + " contains itself");
            return nullptr;
        }
        // Lists are joined and other keys replaced. A template with components A and B, used by an
        // entry with C, gives A, B, C; naming A again adds a second A and does not change the
        // first.
        j = *t->root;
        for (auto& [k, v] : jIn.items()) {
            if (k == "template") continue;
            if (k == "components" || k == "children") {
                json merged = j.value(k, json::array());
                for (auto& e : v)
                    merged.push_back(e);
                j[k] = merged;
            } else {
                j[k] = v;
            }
        }
    }
    // Takes the entry pushed below off again on each way out, including the return for a bad name
    // and an exception. A plain object pushes null, which keeps pushes and pops even and matches
    // no template.
    struct Expanding {
        std::vector<const Template*>& list;
        ~Expanding() { list.pop_back(); }
    } expanding{expanding_};
    expanding_.push_back(t);
    for (auto& [k, v] : j.items())
        if (!kObjectKeys.count(k))
            diag.Add(file, path + "/" + k,
                     "unknown key '" + k +
                         "' of an object; expected name, tag, layer, active, position, rotation, "
                         "scale, components, children or template" +
                         DidYouMean(k, {kObjectKeys.begin(), kObjectKeys.end()}));
    // Tested on the merged entry, so an instance may leave out its name and take the template's. A
    // '/' would be read as a separator in object paths. Nothing has been created yet at this
    // point.
    if (!j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty() ||
        j["name"].get<std::string>().find('/') != std::string::npos) {
        diag.Add(file, path + "/name", "every object needs a name without '/'");
        return nullptr;
    }
    GameObject& obj = world_.CreateObject(j["name"].get<std::string>(), parent);
    if (j.contains("tag")) {
        if (j["tag"].is_string())
            obj.SetTag(j["tag"].get<std::string>());
        else
            diag.Add(file, path + "/tag", "expected a text");
    }
    if (j.contains("layer")) {
        const json& l = j["layer"];
        if (l.is_number_integer() && l.get<int>() >= 0 && l.get<int>() <= 31)
            obj.SetLayer(l.get<int>());
        else
            diag.Add(file, path + "/layer", "expected a layer from 0 to 31, got " + l.dump());
    }
    // Shared by the three settings below, each of which uses it only after Vec3From has filled it.
    Vec3 v;
    if (j.contains("position")) {
        if (Vec3From(j["position"], v))
            obj.transform().SetLocalPosition(v);
        else
            diag.Add(file, path + "/position", "expected [x, y, z]");
    }
    if (j.contains("rotation")) {
        if (Vec3From(j["rotation"], v))
            obj.transform().SetLocalEulerAngles(v);
        else
            diag.Add(file, path + "/rotation", "expected Euler angles in degrees [x, y, z]");
    }
    if (j.contains("scale")) {
        if (Vec3From(j["scale"], v))
            obj.transform().SetLocalScale(v);
        else
            diag.Add(file, path + "/scale", "expected [x, y, z]");
    }
    if (j.contains("active")) {
        if (j["active"].is_boolean())
            obj.SetActive(j["active"].get<bool>());
        else
            diag.Add(file, path + "/active", "expected true or false");
    }
    // A missing key becomes an empty list; one of the wrong type is reported, and the loop
    // condition then skips it.
    const json comps = j.value("components", json::array());
    if (!comps.is_array()) diag.Add(file, path + "/components", "expected a list of components");
    for (size_t i = 0; comps.is_array() && i < comps.size(); ++i) {
        const json& cj = comps[i];
        const std::string cpath = path + "/components/" + std::to_string(i);
        if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string()) {
            diag.Add(file, cpath, "expected {\"type\": \"ComponentName\", ...settings}");
            continue;
        }
        const std::string type = cj["type"].get<std::string>();
        std::unique_ptr<Component> c = registry_.Create(type);
        if (!c) {
            diag.Add(file, cpath + "/type",
                     "unknown component type '" + type + "'" + DidYouMean(type, registry_.Names()));
            continue;
        }
        // `enabled` is read here and not by the component's Visit, so it is passed to
        // ReportUnknown as a key to ignore, together with `type`.
        if (cj.contains("enabled")) {
            if (cj["enabled"].is_boolean())
                c->SetEnabled(cj["enabled"].get<bool>());
            else
                diag.Add(file, cpath + "/enabled", "expected true or false");
        }
        JsonReader reader(cj, file, cpath, assets_, diag, pending_);
        reader.SetSceneNames(scenes_);
        c->Visit(reader);
        reader.ReportUnknown(c->TypeName(), {"type", "enabled"});
        // With a scene list, components are noted with their place in the file for RunSelfChecks;
        // without one, only the pointer is kept, for LogValueProblems.
        if (scenes_) {
            // Components of one object share an entry: three of them make one Entry and three
            // Built records. Looking at the last entry is enough because an object's components
            // are all handled before its children.
            if (entries_.empty() || entries_.back().file != &file || entries_.back().path != path)
                entries_.push_back({&file, path});
            built_.push_back({c.get(), static_cast<std::uint32_t>(entries_.size() - 1),
                              static_cast<std::uint32_t>(i)});
        } else
            loaded_.push_back(c.get());
        // The move hands over ownership but leaves the component at its address, so the pointers
        // noted above stay good.
        obj.AddComponent(std::move(c));
    }
    const json children = j.value("children", json::array());
    if (!children.is_array()) diag.Add(file, path + "/children", "expected a list of objects");
    // A null result needs no handling: the problem behind it is in `diag` already and makes the
    // caller drop the tree.
    for (size_t i = 0; children.is_array() && i < children.size(); ++i)
        BuildObject(children[i], file, path + "/children/" + std::to_string(i), &obj.transform(),
                    diag, depth + 1);
    return &obj;
}

// Every object's path, for suggestions when a path names none; a template's own tree by the
// names its paths use.
static std::vector<std::string> ObjectPaths(World& world, GameObject* instanceRoot) {
    std::vector<std::string> out;
    // A std::function, because a lambda held by `auto` cannot call itself by name.
    std::function<void(Transform&)> walk = [&](Transform& t) {
        out.push_back(t.gameObject().Path());
        for (size_t i = 0; i < t.childCount(); ++i)
            walk(*t.GetChild(i));
    };
    for (GameObject* r : world.roots())
        walk(r->transform());
    if (instanceRoot) walk(instanceRoot->transform());
    return out;
}

// Must run while the built objects still exist, since built_ holds plain pointers to their
// components. inspect_ is called even when problems were found.
void SceneBuilder::RunSelfChecks(const std::vector<GameObject*>& roots, Diagnostics& diag) {
    for (const Built& b : built_)
        for (Requirements::Problem& p : RequirementProblems(*b.component, names_)) {
            const Entry& e = entries_[b.entry];
            // No separator is added before the setting, so it has to bring its own.
            diag.Add(*e.file, e.path + "/components/" + std::to_string(b.index) + p.setting,
                     std::move(p.text));
        }
    built_.clear();
    entries_.clear();
    if (inspect_) inspect_(roots);
}

// Problems no component reports itself (values that cannot work, mostly) are logged once per
// text as the tree loads; the rest the components report when they meet them.
void SceneBuilder::LogValueProblems() {
    // atLoad is tested before the insert, so a problem that is passed over is not remembered as
    // logged. logged_ is not emptied here, which keeps a repeated spawn from logging the same text
    // again.
    for (const Component* c : loaded_)
        for (Requirements::Problem& p : RequirementProblems(*c, nullptr, true))
            if (p.atLoad && logged_.insert(p.text).second) c->LogWarning(p.text);
    loaded_.clear();
}

// `instanceRoot` is the spawned tree's root, or null for a scene, whose paths are looked up in the
// world alone.
void SceneBuilder::ResolveHandles(GameObject* instanceRoot, const std::string& file,
                                  Diagnostics& diag) {
    for (auto& p : pending_) {
        GameObject* target = nullptr;
        // Inside a template, a path whose first name is the template's root names its own tree.
        if (instanceRoot) {
            std::string_view rest = p.objectPath;
            if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
            // For a root named Tank, both "/Tank/Gun" and "Tank/Gun" search its own tree for
            // "Gun", and "Tank" alone is the root itself. "Tanker/Gun" does not match, as the
            // whole first name is compared.
            const size_t slash = rest.find('/');
            if (rest.substr(0, slash) == instanceRoot->name()) {
                if (slash == std::string_view::npos)
                    target = instanceRoot;
                else if (Transform* t = instanceRoot->transform().Find(rest.substr(slash + 1)))
                    target = &t->gameObject();
            }
        }
        // Also reached when the first name matched but the rest was not found in the instance's
        // tree.
        if (!target) target = world_.Find(p.objectPath);
        if (!target) {
            diag.Add(file, p.jsonPath,
                     "no object at '" + p.objectPath + "'" +
                         DidYouMean(p.objectPath, ObjectPaths(world_, instanceRoot)) +
                         "; check the path");
            continue;
        }
        // `assign` returns false when the object exists but lacks the wanted type, which is a
        // different mistake from a wrong path.
        if (!p.assign(target))
            diag.Add(file, p.jsonPath, "'" + p.objectPath + "' has no " + p.typeName);
    }
    pending_.clear();
}

} // namespace gloam
