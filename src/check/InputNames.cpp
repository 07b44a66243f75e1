// What an input script may name, and the check of a script's names.
#include "check/InputNames.h"

#include "engine/Diagnostics.h"
#include "engine/Game.h"
#include "host/Object.h"
#include "host/Suggest.h"

#include <functional>
#include <nlohmann/json.hpp>

namespace gloam {

// Called back from a component's Visit in Add. It picks out the non-empty button names, ignores
// the other kinds, and leaves the string as it was although it could change it.
void ScriptNames::NameField(std::string_view, std::string& v, NameKind kind) {
    if (kind == NameKind::Button && !v.empty()) buttons.insert(v);
}

// Can be called repeatedly and adds to what is there. Objects with the same path in different
// scenes share one entry holding the operations of them all, so a script's call passes if any of
// them answers it.
void ScriptNames::Add(const std::vector<GameObject*>& roots) {
    std::function<void(Transform&)> walk = [&](Transform& t) {
        // The lookup makes the entry even for an object with no operations, and PathMissing
        // depends on that: a path with an entry is an object that exists.
        auto& ops = objects[t.gameObject().Path()];
        for (auto& c : t.gameObject().components()) {
            for (const Op& op : c->Ops().All())
                ops.insert(op.name);
            c->Visit(*this);
        }
        for (size_t i = 0; i < t.childCount(); ++i)
            walk(*t.GetChild(i));
    };
    for (GameObject* r : roots)
        walk(r->transform());
}

namespace {

// Gives a set as the vector that the suggestion and joining helpers are passed, in sorted order
// and without duplicates.
std::vector<std::string> Listed(const std::set<std::string>& s) {
    return {s.begin(), s.end()};
}

// Whether a path names no object the script could reach: an object missing under an existing
// one may be made at run time (response buttons, spawned templates) unless a sibling's name is
// close to it, which makes it a typo. `hint` suggests the close siblings.
bool PathMissing(const std::string& path, const ScriptNames& names, std::string& hint) {
    if (names.objects.count(path)) return false;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return true;
    const std::string parent = path.substr(0, slash);
    std::vector<std::string> siblings;
    // Keeps the parent's direct children only. For the parent "/Level", "/Level/Door" is kept,
    // while "/Level/Door/Knob" has a further slash and "/Level2/Door" fails the comparison, which
    // includes the slash after the parent.
    for (auto& [p, ops] : names.objects)
        if (p.size() > parent.size() && p.compare(0, parent.size() + 1, parent + "/") == 0 &&
            p.find('/', parent.size() + 1) == std::string::npos)
            siblings.push_back(p);
    const std::vector<std::string> near = ClosestNames(path, siblings);
    if (!near.empty()) {
        hint = DidYouMean(path, near);
        return true;
    }
    // An empty parent means a top-level path such as "/Door". There is no existing object above it
    // that could receive it at run time, so it counts as missing.
    if (parent.empty()) return true;
    if (names.objects.count(parent)) return false;
    // Neither the object nor its parent is known, so the same question is put to the parent. With
    // only "/Level" known, "/Level/Menu/Button" leads to "/Level/Menu", whose parent exists, and
    // is accepted. Each call has a shorter path, so the recursion ends, and a hint may concern an
    // ancestor of the path asked about.
    return PathMissing(parent, names, hint);
}

} // namespace

// The names an input script uses, against what the game has.
void CheckInputNames(const std::string& file, const Game& game, const ScriptNames& names,
                     Diagnostics& diag) {
    auto events = Game::ReadJson(file, file, diag);
    if (!events || !events->is_array()) return;
    for (size_t i = 0; i < events->size(); ++i) {
        const nlohmann::json& e = (*events)[i];
        const std::string at = "/" + std::to_string(i);
        for (auto& [kind, b] : e.items()) {
            if (kind == "press" || kind == "release") {
                // A virtual button's name is a button name too (its on-screen control's).
                const std::string n = (b.is_object() ? b["virtual"] : b).get<std::string>();
                if (!names.buttons.count(n))
                    diag.Add(file, at + "/" + kind,
                             "no component reads a button named '" + n + "'" +
                                 DidYouMean(n, Listed(names.buttons)) +
                                 " (the buttons: " + Joined(Listed(names.buttons)) + ")");
            } else if (kind == "load") {
                const std::string n = b.get<std::string>();
                if (!game.HasScene(n))
                    diag.Add(file, at + "/load",
                             "no scene named '" + n +
                                 "' in the game's list (the scenes: " + Joined(game.sceneNames()) +
                                 ")" + DidYouMean(n, game.sceneNames()));
            } else if (kind == "click" || b.is_object()) {
                // A click's value is the path itself, while other events hold it under "object".
                // For the fourth event, the problem is thus placed at "/3/click" or at
                // "/3/call/object".
                const bool inBody = kind != "click";
                if (inBody && !b.contains("object")) continue;
                const std::string path = (inBody ? b["object"] : b).get<std::string>();
                const std::string where = at + "/" + kind + (inBody ? "/object" : "");
                std::string hint;
                if (PathMissing(path, names, hint)) {
                    diag.Add(file, where,
                             "no object at '" + path + "' in any scene or template" + hint +
                                 "; check the path");
                    continue;
                }
                // PathMissing also accepts objects that may appear at run time, which have no
                // entry here. Their operations are unknown, so a call to one is not checked
                // further.
                auto it = names.objects.find(path);
                if (kind == "call" && it != names.objects.end() &&
                    !it->second.count(b["op"].get<std::string>())) {
                    const std::string op = b["op"].get<std::string>();
                    diag.Add(file, at + "/call/op",
                             "no component of '" + path + "' answers the operation '" + op + "'" +
                                 DidYouMean(op, Listed(it->second)) +
                                 " (its operations: " + Joined(Listed(it->second)) + ")");
                }
            }
        }
    }
}

} // namespace gloam
