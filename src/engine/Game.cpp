// Reading game.json, its assets, templates and scene files.
#include "engine/Game.h"

#include "host/FileText.h"
#include "host/JsonText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

namespace gloam {

namespace fs = std::filesystem;
using nlohmann::json;

// Scene names are put into a path by SceneFileName, so the character set leaves out '/', '\' and
// '.': an accepted name stays one file name under scenes/. An empty name and one above 64 bytes
// are refused too.
bool Game::ValidSceneName(std::string_view name) {
    if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
    // The cast matters because std::isalnum has undefined behaviour for a negative char, which a
    // byte above 127 becomes where char is signed.
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ' '))
            return false;
    return true;
}

// `full` is the path that gets opened, while `shown` is only the name problems are reported under.
// Each failure adds its own problem before nullopt comes back, so callers just skip the item
// without reporting again.
std::optional<json> Game::ReadJson(const fs::path& full, const std::string& shown,
                                   Diagnostics& diag) {
    std::string text, why;
    if (!ReadWholeFile(full, kMaxContentFileBytes, text, why)) {
        diag.Add(shown, "", why);
        return std::nullopt;
    }
    // Copying and printing a tree recurse once per level; deeper files are refused unread.
    const size_t deepest = JsonNestingDepth(text);
    // The depth is measured on the raw text, before a tree exists that could exhaust the stack. A
    // depth of exactly kMaxJsonDepth still passes.
    if (deepest > kMaxJsonDepth) {
        diag.Add(shown, "",
                 "nests deeper than " + std::to_string(kMaxJsonDepth) + " levels of [ and {");
        return std::nullopt;
    }
    // parse_error derives from json::exception, so it has to be caught first; it carries the byte
    // offset, which the general handler can't report.
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        diag.Add(shown, "",
                 std::string("not valid JSON (at byte ") + std::to_string(e.byte) +
                     "): " + e.what());
    } catch (const json::exception& e) { // a number too large for a double
        diag.Add(shown, "", std::string("not valid JSON: ") + e.what());
    }
    return std::nullopt;
}

// Works in two stages: the text of the path is checked first, then both the folder and the target
// are resolved through symlinks and compared. Existence is not required, because weakly_canonical
// accepts a missing tail; a missing file is left for whoever opens it to report.
std::optional<fs::path> Game::Contained(const std::string& relative) const {
    const fs::path rel(relative);
    // An embedded NUL is refused because system calls stop reading a path there, so the file
    // opened would differ from the path that was checked.
    if (relative.empty() || rel.is_absolute() || relative.find('\0') != std::string::npos)
        return std::nullopt;
    // A ".." is refused wherever it stands, even where the path would end up inside again, as in
    // "audio/../x.wav".
    for (auto& part : rel)
        if (part == "..") return std::nullopt;
    std::error_code ec;
    // The folder is resolved as well, so a game folder that is itself reached through a symlink
    // still matches the resolved paths of its files.
    const fs::path base = fs::weakly_canonical(dir_, ec);
    if (ec) return std::nullopt;
    const fs::path full = fs::weakly_canonical(dir_ / rel, ec);
    if (ec) return std::nullopt;
    // The comparison goes by path component, not by character: with base /games/a, the path
    // /games/a/x.wav uses up all of base and passes, while /games/ab/x.wav differs at the second
    // name and is refused, though its text begins the same way.
    auto [b, f] = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
    if (b != base.end()) return std::nullopt; // symlinks leading out are refused too
    return full;
}

// Adds a report to Contained. `file` and `jsonPath` say where the name was written, not where it
// points, so the author of the content can find the entry.
std::optional<fs::path> Game::Resolve(const std::string& relative, const std::string& file,
                                      const std::string& jsonPath, Diagnostics& diag) const {
    if (auto full = Contained(relative)) return full;
    diag.Add(
        file, jsonPath,
        "'" + relative +
            "' is not a file inside the game folder; use a relative path such as \"audio/x.wav\"");
    return std::nullopt;
}

// Walks the chunks of the RIFF file, remembers the byte rate from "fmt " and divides the size
// declared by "data" by it. The samples themselves are not read. Chunk sizes are used in the byte
// order they are stored in, which matches the host on little-endian machines.
std::optional<double> WavLength(const fs::path& file, std::string& why) {
    // Only the header is read, but a FIFO would block the opening and a device has none.
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        // The second query only chooses the message: something is there but is a folder, pipe or
        // device, or nothing is there.
        why = fs::exists(file, ec) ? "is not a regular file" : "the file does not exist";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        why = "the file can't be read";
        return std::nullopt;
    }
    char hdr[12];
    // Bytes 0 to 3 must be "RIFF" and 8 to 11 "WAVE"; the overall size in between is ignored,
    // since the chunk walk finds its own end.
    if (!in.read(hdr, 12) || std::memcmp(hdr, "RIFF", 4) != 0 ||
        std::memcmp(hdr + 8, "WAVE", 4) != 0) {
        why = "not a WAV file";
        return std::nullopt;
    }
    uint32_t byteRate = 0;
    // At most 64 chunks are looked at, which bounds the work on a file made of countless tiny
    // ones. Running out of chunks, a failed read and a malformed format chunk all end in the same
    // message below the loop.
    for (int guard = 0; guard < 64; ++guard) {
        char id[4];
        uint32_t size = 0;
        if (!in.read(id, 4) || !in.read(reinterpret_cast<char*>(&size), 4)) break;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            char fmt[16];
            if (size < 16 || !in.read(fmt, 16)) break;
            // The average bytes per second sit at offset 8 of the format chunk, after the format
            // tag, the channel count and the sample rate.
            std::memcpy(&byteRate, fmt + 8, 4);
            // Skips what is left of the chunk after the 16 bytes already read, plus the pad byte
            // that follows an odd size. A size of 18 skips 2 bytes, and so does 17: one of content
            // and one of padding.
            in.seekg(size - 16 + (size & 1), std::ios::cur);
        } else if (std::memcmp(id, "data", 4) == 0) {
            // A data chunk that comes before any format chunk, or a format with a zero rate, would
            // divide by zero here.
            if (byteRate == 0) break;
            // For 16-bit stereo at 44100 Hz the rate is 176400 bytes per second, so a data chunk
            // of 352800 bytes gives 2 seconds.
            return static_cast<double>(size) / byteRate;
        } else {
            // RIFF chunks start at even offsets, so a 27-byte chunk is skipped as 28; without the
            // pad byte the next id would be read one byte off.
            in.seekg(size + (size & 1), std::ios::cur);
        }
    }
    why = "a WAV file without a format and data chunk";
    return std::nullopt;
}

// "quality": {"names": ["Low", "Medium", "High"], "default": 2}; both keys may be left out.
void Game::LoadQuality(Diagnostics& diag) {
    // Without the key the built-in level names and default stay as they are. Names are handled
    // before the default, because the default is checked against whichever list is then in force.
    if (!manifest_.contains("quality")) return;
    const json& q = manifest_["quality"];
    if (!q.is_object()) {
        diag.Add("game.json", "/quality",
                 "expected {\"names\": [\"Low\", ...], \"default\": level}");
        return;
    }
    if (q.contains("names")) {
        const json& names = q["names"];
        // The empty test is needed because all_of is true for an empty list. It also keeps at
        // least one level, so the highest index below can't become -1.
        const bool texts =
            names.is_array() && !names.empty() &&
            std::all_of(names.begin(), names.end(), [](const json& n) { return n.is_string(); });
        if (texts) {
            qualityNames_.clear();
            for (const json& n : names)
                qualityNames_.push_back(n.get<std::string>());
            // Pulls the level already set into a shorter list: with three names, the built-in 3
            // becomes 2. With five names it stays 3.
            qualityDefault_ = std::min(qualityDefault_, static_cast<int>(qualityNames_.size()) - 1);
        } else {
            diag.Add("game.json", "/quality/names", "expected a list of one or more level names");
        }
    }
    if (q.contains("default")) {
        const json& d = q["default"];
        const int last = static_cast<int>(qualityNames_.size()) - 1;
        // The range is tested on the 64-bit value before it is narrowed to int, so a huge number
        // can't wrap into a valid level. A float such as 2.0 is refused as well.
        if (d.is_number_integer() && d.get<int64_t>() >= 0 && d.get<int64_t>() <= last)
            qualityDefault_ = d.get<int>();
        else
            diag.Add("game.json", "/quality/default",
                     "expected a level from 0 to " + std::to_string(last));
    }
    // An unknown key counts as a problem, so a misspelt "default" makes Load fail instead of being
    // silently ignored.
    for (auto& [k, v] : q.items())
        if (k != "names" && k != "default")
            diag.Add("game.json", "/quality/" + k,
                     "unknown key '" + k + "'; expected names or default");
}

// Answers from the list in game.json alone. During and after a failed load, a listed name may have
// no parsed file, and SceneFile then gives nullptr.
bool Game::HasScene(std::string_view name) const {
    return std::find(scenes_.begin(), scenes_.end(), name) != scenes_.end();
}

SceneEnvironment Game::EnvironmentOf(std::string_view name) const {
    auto it = environments_.find(name);
    return it == environments_.end() ? SceneEnvironment{} : it->second;
}

// Each key is judged by itself: a bad one is reported and keeps its default, while the good ones
// still take effect. With a fog of 2 and a valid ambient, the ambient is stored and the fog stays
// at its default.
void Game::LoadEnvironment(const std::string& name, const json& j, const std::string& file,
                           Diagnostics& diag) {
    const std::string path = "/environment";
    if (!j.is_object()) {
        diag.Add(file, path, "expected {\"ambient\": [r, g, b], \"fog\": density}");
        return;
    }
    SceneEnvironment env;
    for (auto& [k, v] : j.items()) {
        if (k == "ambient") {
            // `ok` also guards the loop below, so the elements are indexed only once the value is
            // known to be a list of three.
            bool ok = v.is_array() && v.size() == 3;
            for (size_t i = 0; ok && i < 3; ++i)
                ok = v[i].is_number() && v[i].get<double>() >= 0 && v[i].get<double>() <= 1;
            if (ok)
                env.ambient = Vec3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
            else
                diag.Add(file, path + "/ambient",
                         "expected a colour [r, g, b] with each part from 0 to 1, got " + v.dump());
        } else if (k == "fog") {
            if (v.is_number() && v.get<double>() >= 0 && v.get<double>() <= 1)
                env.fog = v.get<float>();
            else
                diag.Add(file, path + "/fog",
                         "expected a fog density per metre from 0 (none) to 1, got " + v.dump());
        } else {
            diag.Add(file, path + "/" + k,
                     "unknown key '" + k + "' of the environment; expected ambient or fog");
        }
    }
    environments_[name] = env;
}

// The pointer leads into the map owned by this Game, so it must not outlive it. Adding other
// scenes doesn't move it, as map nodes stay in place.
const json* Game::SceneFile(std::string_view name) const {
    auto it = sceneFiles_.find(name);
    return it == sceneFiles_.end() ? nullptr : &it->second;
}

// A number that fits a float; larger ones would turn into infinities in the clips.
static bool FloatNumber(const json& j) {
    // The type test comes first because get<double> throws on anything that isn't a number. For
    // example, 1e39 is a valid double but lies above the float limit of about 3.4e38.
    return j.is_number() && std::abs(j.get<double>()) <= std::numeric_limits<float>::max();
}

static std::optional<Vec3> Vec3Of(const json& j) {
    if (!j.is_array() || j.size() != 3) return std::nullopt;
    for (auto& e : j)
        if (!FloatNumber(e)) return std::nullopt;
    return Vec3(j[0].get<float>(), j[1].get<float>(), j[2].get<float>());
}

// A clip is given by a file, whose length is measured, or by a bare length in seconds. When an
// entry has both, the file wins and the length is not looked at.
void Game::LoadAudio(const json& j, Diagnostics& diag) {
    if (!j.is_object()) {
        diag.Add("game.json", "/assets/audio", "expected an object of clip names");
        return;
    }
    for (auto& [name, entry] : j.items()) {
        const std::string at = "/assets/audio/" + name;
        auto clip = std::make_unique<AudioClip>();
        clip->name = name;
        if (entry.is_object() && entry.contains("file")) {
            if (!entry["file"].is_string()) {
                diag.Add("game.json", at + "/file", "expected a file name");
                continue;
            }
            clip->file = entry["file"].get<std::string>();
            // A file that is refused or can't be measured is reported, yet the clip is still added
            // with its default length. The report is what makes Load return false.
            if (auto full = Resolve(clip->file, "game.json", at + "/file", diag)) {
                std::string why;
                if (auto len = WavLength(*full, why))
                    clip->length = static_cast<float>(*len);
                else
                    diag.Add("game.json", at + "/file", "'" + clip->file + "': " + why);
            }
        } else if (entry.is_object() && entry.contains("length") && FloatNumber(entry["length"]) &&
                   entry["length"].get<double>() >= 0) {
            clip->length = entry["length"].get<float>();
        } else {
            diag.Add("game.json", at,
                     "expected {\"file\": \"audio/x.wav\"} or {\"length\": seconds}");
            continue;
        }
        assets_.Add(std::move(clip));
    }
}

// Checks a whole clip before deciding on it: `ok` turns false at a problem but the loops go on, so
// one run reports every bad track, key and event. Only a clip without problems is added.
void Game::LoadAnimations(const json& j, Diagnostics& diag) {
    if (!j.is_object()) {
        diag.Add("game.json", "/assets/animations", "expected an object of clip names");
        return;
    }
    for (auto& [name, entry] : j.items()) {
        const std::string at = "/assets/animations/" + name;
        if (!entry.is_object() || !entry.contains("length") || !FloatNumber(entry["length"]) ||
            entry["length"].get<double>() < 0) {
            diag.Add("game.json", at, "expected {\"length\": seconds, \"tracks\": [...]}");
            continue;
        }
        bool ok = true;
        // Named capture: clang 14 cannot capture a structured binding.
        auto check = [&, &entry = entry](const char* key, bool (json::*is)() const noexcept,
                                         const char* what) {
            // An absent key is fine, since the reads further down supply defaults. The contains
            // test also has to come first because indexing a const object with a missing key is
            // undefined.
            if (!entry.contains(key) || (entry[key].*is)()) return;
            diag.Add("game.json", at + "/" + key, what);
            ok = false;
        };
        check("loop", &json::is_boolean, "expected true or false");
        check("tracks", &json::is_array, "expected a list of tracks");
        check("events", &json::is_array, "expected a list of events");
        // Stops here because entry.value throws when a present key has the wrong type, such as
        // "loop" given as a text.
        if (!ok) continue;
        auto clip = std::make_unique<AnimationClip>();
        clip->name = name;
        // A length of 0 is accepted in the file and raised to the minimum, so no clip is stored
        // shorter than that.
        clip->length = std::max(entry["length"].get<float>(), AnimationClip::kMinLength);
        clip->loop = entry.value("loop", false);
        const json tracks = entry.value("tracks", json::array());
        for (size_t ti = 0; ti < tracks.size(); ++ti) {
            const json& t = tracks[ti];
            const std::string tat = at + "/tracks/" + std::to_string(ti);
            if (!t.is_object() || (t.contains("path") && !t["path"].is_string())) {
                diag.Add("game.json", tat,
                         "expected {\"path\": \"Child/Name\", \"position\": [...], "
                         "\"rotation\": [...]}");
                ok = false;
                continue;
            }
            AnimationClip::Track track;
            track.path = t.value("path", "");
            // Keys: [[time, [x, y, z]], ...]; rotations are Euler degrees.
            for (const char* channel : {"position", "rotation"}) {
                // A track may move, turn or do both; a channel left out simply has no keys.
                if (!t.contains(channel)) continue;
                const json& list = t[channel];
                if (!list.is_array()) {
                    diag.Add("game.json", tat + "/" + channel, "expected [[time, [x, y, z]], ...]");
                    ok = false;
                    continue;
                }
                for (size_t k = 0; k < list.size(); ++k) {
                    const json& key = list[k];
                    std::optional<Vec3> v;
                    // The size is checked before the elements are touched, and a wrong shape or an
                    // oversized number leaves `v` empty for the report below.
                    if (key.is_array() && key.size() == 2 && FloatNumber(key[0]))
                        v = Vec3Of(key[1]);
                    if (!v) {
                        diag.Add("game.json", tat + "/" + channel + "/" + std::to_string(k),
                                 "expected [time, [x, y, z]]");
                        ok = false;
                        continue;
                    }
                    const float time = key[0].get<float>();
                    // strcmp is needed because == on two const char* compares addresses. In the
                    // rotation channel, [0.5, [0, 90, 0]] becomes a key at 0.5 seconds holding the
                    // quaternion for 90 degrees about y.
                    if (std::strcmp(channel, "position") == 0)
                        track.positions.push_back({time, *v});
                    else
                        track.rotations.push_back({time, EulerToQuat(*v)});
                }
            }
            // Keys may be written in any order in the file and are stored by rising time. The sort
            // isn't stable, so two keys with the same time may end up either way round.
            std::sort(track.positions.begin(), track.positions.end(),
                      [](auto& a, auto& b) { return a.time < b.time; });
            std::sort(track.rotations.begin(), track.rotations.end(),
                      [](auto& a, auto& b) { return a.time < b.time; });
            clip->tracks.push_back(std::move(track));
        }
        const json events = entry.value("events", json::array());
        for (size_t ei = 0; ei < events.size(); ++ei) {
            const json& e = events[ei];
            if (!e.is_object() || !e.contains("time") || !FloatNumber(e["time"]) ||
                !e.contains("op") || !e["op"].is_string()) {
                diag.Add("game.json", at + "/events/" + std::to_string(ei),
                         "expected {\"time\": seconds, \"op\": name}");
                ok = false;
                continue;
            }
            // Events keep the order they have in the file, unlike the keys above.
            clip->events.push_back({e["time"].get<float>(), e["op"].get<std::string>()});
        }
        if (ok) assets_.Add(std::move(clip));
    }
}

// Problems with the entry are reported against game.json, problems inside the template against the
// template's own file. A template that fails at any step is left out of the assets.
void Game::LoadTemplates(const json& j, Diagnostics& diag) {
    if (!j.is_object()) {
        diag.Add("game.json", "/assets/templates", "expected an object of template names");
        return;
    }
    for (auto& [name, entry] : j.items()) {
        const std::string at = "/assets/templates/" + name;
        if (!entry.is_string()) {
            diag.Add("game.json", at, "expected a file name such as \"templates/Bullet.json\"");
            continue;
        }
        auto t = std::make_unique<Template>();
        t->name = name;
        t->file = entry.get<std::string>();
        auto full = Resolve(t->file, "game.json", at, diag);
        if (!full) continue;
        auto parsed = ReadJson(*full, t->file, diag);
        if (!parsed) continue;
        if (!parsed->is_object()) {
            diag.Add(t->file, "",
                     "expected an object tree: {\"name\": ..., \"components\": [...], "
                     "\"children\": [...]}");
            continue;
        }
        // The tree is moved to avoid a deep copy, then held as shared and const, so its holders
        // can share one tree that none of them can change through this pointer.
        t->root = std::make_shared<const json>(std::move(*parsed));
        assets_.Add(std::move(t));
    }
}

// Shared by the asset groups that need no parsing. An entry that isn't a text gives an asset with
// a name but no file, and no problem is reported.
void Game::LoadPlain(const json& j, const char* key, AssetKind kind, Diagnostics& diag) {
    if (!j.is_object()) {
        diag.Add("game.json", std::string("/assets/") + key, "expected an object of asset names");
        return;
    }
    for (auto& [name, entry] : j.items()) {
        auto a = std::make_unique<PlainAsset>(kind);
        a->name = name;
        if (entry.is_string()) {
            a->file = entry.get<std::string>();
            // Only the location is tested here; the asset keeps the relative name as written, not
            // the resolved path.
            if (!Resolve(a->file, "game.json", std::string("/assets/") + key + "/" + name, diag))
                continue;
        }
        assets_.Add(std::move(a));
    }
}

// Stops early only when game.json itself is unusable. Past that point problems pile up while
// loading goes on, so the content author sees them together, and a false result can leave part of
// the game filled in.
bool Game::Load(const fs::path& dir, Diagnostics& diag) {
    // Set first because Contained, and through it each later file lookup, works from this folder.
    dir_ = dir;
    assets_.SetFolder(dir);
    // `diag` may already hold problems from the caller, so success means that none were added: 2
    // before and 2 after is still true.
    const size_t before = diag.Count();
    auto manifest = ReadJson(dir / "game.json", "game.json", diag);
    if (!manifest) return false;
    if (!manifest->is_object()) {
        diag.Add("game.json", "", "expected an object with \"title\", \"scenes\" and \"assets\"");
        return false;
    }
    manifest_ = *manifest;
    // The type is checked beforehand because value() throws when the title is present but not a
    // text.
    if (manifest_.contains("title") && !manifest_["title"].is_string())
        diag.Add("game.json", "/title", "expected the game's title as a text");
    else
        title_ = manifest_.value("title", "Gloam");
    const json scenes = manifest_.value("scenes", json::array());
    if (!scenes.is_array() || scenes.empty())
        diag.Add("game.json", "/scenes", "expected a list of at least one scene name");
    if (scenes.is_array())
        for (size_t i = 0; i < scenes.size(); ++i) {
            const std::string at = "/scenes/" + std::to_string(i);
            if (!scenes[i].is_string() || !ValidSceneName(scenes[i].get<std::string>())) {
                diag.Add("game.json", at,
                         "a scene name is letters, digits, '_', '-' and spaces (it names "
                         "scenes/<name>.json)");
                continue;
            }
            scenes_.push_back(scenes[i].get<std::string>());
        }
    LoadQuality(diag);
    const json assets = manifest_.value("assets", json::object());
    if (!assets.is_object())
        diag.Add("game.json", "/assets", "expected an object of asset groups (audio, ...)");
    // contains() is false for anything but an object, so a wrongly typed "assets" is reported once
    // above and then skips all the groups.
    if (assets.contains("audio")) LoadAudio(assets["audio"], diag);
    if (assets.contains("animations")) LoadAnimations(assets["animations"], diag);
    if (assets.contains("templates")) LoadTemplates(assets["templates"], diag);
    // The key serves both to find the group and to name it in reports, so another group without
    // parsing needs just a row here.
    static const std::pair<const char*, AssetKind> plain[] = {
        {"textures", AssetKind::Texture}, {"materials", AssetKind::Material},
        {"fonts", AssetKind::Font},       {"databases", AssetKind::Database},
        {"lexicons", AssetKind::Lexicon}, {"other", AssetKind::Other}};
    for (auto& [key, kind] : plain)
        if (assets.contains(key)) LoadPlain(assets[key], key, kind, diag);
    for (const std::string& name : scenes_) {
        const std::string file = SceneFileName(name);
        // Uses Contained instead of Resolve because a validated name can leave the folder only
        // through a symlink, which calls for a different message.
        const auto full = Contained(file);
        if (!full) {
            diag.Add(file, "",
                     "leads outside the game folder (a link to another place); keep the scene "
                     "files themselves in the game's scenes folder");
            continue;
        }
        auto parsed = ReadJson(*full, file, diag);
        if (!parsed) continue;
        // The contains test must precede the indexing: on a non-const object, [] would insert a
        // missing "objects" as null.
        if (!parsed->is_object() || !parsed->contains("objects") ||
            !(*parsed)["objects"].is_array()) {
            diag.Add(file, "", "expected {\"name\": ..., \"objects\": [...]}");
            continue;
        }
        // Has to run before the tree is moved into the map below, which leaves `parsed` without
        // its content.
        if (parsed->contains("environment"))
            LoadEnvironment(name, (*parsed)["environment"], file, diag);
        sceneFiles_[name] = std::move(*parsed);
    }
    return diag.Count() == before;
}

} // namespace gloam
