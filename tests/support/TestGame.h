// A small game folder written to a temporary directory, loaded by the real engine, and
// stepped frame by frame; the log and the trace are recorded for the test to read like a
// timeline.
#pragma once

#include "engine/Engine.h"
#include "engine/prefs/SqlitePrefs.h"
#include "host/Registry.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace gloam::test {

class TestGame {
public:
    using json = nlohmann::json;

    // `registerComponents` adds the classes under test (the engine's own are always there).
    explicit TestGame(std::function<void(Registry&)> registerComponents = {}) {
        RegisterEngineComponents(registry_);
        if (registerComponents) registerComponents(registry_);
        char tmpl[] = "/tmp/gloam-test-XXXXXX";
        dir_ = mkdtemp(tmpl);
        std::filesystem::create_directories(dir_ / "scenes");
        std::filesystem::create_directories(dir_ / "templates");
        manifest_ = {{"title", "Test"}, {"scenes", json::array()}, {"assets", json::object()}};
    }
    ~TestGame() {
        engine_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // ---- content
    TestGame& Scene(const std::string& name, json objects) {
        manifest_["scenes"].push_back(name);
        Write("scenes/" + name + ".json", {{"name", name}, {"objects", std::move(objects)}});
        return *this;
    }
    TestGame& Audio(const std::string& name, double length) {
        manifest_["assets"]["audio"][name] = {{"length", length}};
        return *this;
    }
    // A clip turning its object about Y from `fromDeg` to `toDeg` over `length` seconds.
    TestGame& Swing(const std::string& name, double length, double fromDeg, double toDeg) {
        manifest_["assets"]["animations"][name] = {
            {"length", length},
            {"tracks",
             json::array({{{"path", ""},
                           {"rotation", json::array({json::array({0, {0, fromDeg, 0}}),
                                                     json::array({length, {0, toDeg, 0}})})}}})}};
        return *this;
    }
    TestGame& Animation(const std::string& name, json entry) {
        manifest_["assets"]["animations"][name] = std::move(entry);
        return *this;
    }
    TestGame& TemplateAsset(const std::string& name, json tree) {
        Write("templates/" + name + ".json", tree);
        manifest_["assets"]["templates"][name] = "templates/" + name + ".json";
        return *this;
    }
    // A text table written as lexicons/<name>.json and listed as game.json lexicon `name`.
    TestGame& LexiconAsset(const std::string& name, const std::string& text) {
        WriteText("lexicons/" + name + ".json", text);
        return Asset("lexicons", name, "lexicons/" + name + ".json");
    }
    TestGame& Asset(const std::string& group, const std::string& name, json entry) {
        manifest_["assets"][group][name] = std::move(entry);
        return *this;
    }
    json& manifest() { return manifest_; }
    void Write(const std::string& relative, const json& j) { WriteText(relative, j.dump(2)); }
    void WriteText(const std::string& relative, const std::string& text) {
        std::filesystem::create_directories((dir_ / relative).parent_path());
        std::ofstream(dir_ / relative) << text;
    }
    const std::filesystem::path& dir() const { return dir_; }

    // ---- running
    // Loads the folder and starts `scene` (default: the first); false on content problems,
    // which are kept in problems().
    bool Start(const std::string& scene = "") {
        Write("game.json", manifest_);
        engine_ = std::make_unique<Engine>(registry_);
        World& w = engine_->world();
        w.log().AddSink(&log_);
        w.trace().AddSink([this](const json& line) { trace_.push_back(line); });
        if (!prefs_) prefs_ = SqlitePrefs::OpenInMemory();
        engine_->SetPrefs(prefs_.get());
        problems_ = Diagnostics{};
        const bool loaded = engine_->LoadGame(dir_, problems_);
        const bool started =
            loaded &&
            engine_->StartScene(scene.empty() ? manifest_["scenes"][0].get<std::string>() : scene);
        KeepFixtures(loaded);
        return started;
    }
    void UsePrefs(std::unique_ptr<Prefs> p) { prefs_ = std::move(p); }
    Prefs& prefs() { return *prefs_; }

    void Step(int frames = 1, double dt = 1.0 / 60.0) {
        for (int i = 0; i < frames; ++i)
            engine_->Frame(dt);
    }
    void StepSeconds(double seconds, double dt = 1.0 / 60.0) {
        const int frames = static_cast<int>(std::ceil(seconds / dt - 1e-9));
        Step(frames, dt);
    }

    Engine& engine() { return *engine_; }
    World& world() { return engine_->world(); }
    GameObject& Obj(const std::string& path) {
        GameObject* o = world().Find(path);
        if (!o) throw std::runtime_error("no object at " + path);
        return *o;
    }
    template <class T> T& Get(const std::string& path) {
        T* c = Obj(path).GetComponent<T>();
        if (!c) throw std::runtime_error(path + " has no " + T::StaticTypeName());
        return *c;
    }

    // ---- what happened
    MemoryLogSink& log() { return log_; }
    const Diagnostics& problems() const { return problems_; }
    std::string ProblemText() const {
        std::string s;
        for (auto& p : problems_.All())
            s += p.Text() + "\n";
        return s;
    }
    const std::vector<json>& trace() const { return trace_; }
    void ClearTrace() { trace_.clear(); }
    // Trace lines of a kind, optionally only those whose fields match `where`.
    std::vector<json> Events(const std::string& ev, const json& where = json::object()) const {
        std::vector<json> out;
        for (auto& line : trace_) {
            if (line["ev"] != ev) continue;
            bool ok = true;
            for (auto& [k, v] : where.items())
                if (!line.contains(k) || line[k] != v) ok = false;
            if (ok) out.push_back(line);
        }
        return out;
    }
    size_t Count(const std::string& ev, const json& where = json::object()) const {
        return Events(ev, where).size();
    }

private:
    // Keeps every file of the folder for the editor-schema test, by what `gloam check` makes of
    // it: under build/fixtures/valid/<kind>/ a file it finds no problem in; under
    // build/fixtures/refused/<kind>/ one whose form it refuses (an unknown key, a value of the
    // wrong type), with the JSON paths it named beside it. Dialogue databases and lexicons,
    // which the engine reads on demand, go to build/fixtures/unread/<kind>/ for the schema test
    // to check itself. Files are named by their content, so shared fixtures are kept once;
    // beside each, the component classes the test registered.
    // `loaded`: the engine read the folder (its problems are in problems_), so its game is
    // checked as it is rather than read again.
    void KeepFixtures(bool loaded) {
        namespace fs = std::filesystem;
        Diagnostics found = problems_;
        if (loaded) {
            const Game& game = engine_->game();
            for (const std::string& s : game.sceneNames())
                Engine::CheckScene(game, registry_, s, found);
            for (const gloam::Asset* a : game.assets().All())
                if (a->kind == AssetKind::Template)
                    Engine::CheckTemplate(game, registry_, *static_cast<const Template*>(a), found);
        }
        const fs::path root = fs::path(GLOAM_BINARY_DIR) / "fixtures";
        const std::vector<std::string> types = registry_.Names();
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(dir_, ec)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
            const std::string rel = fs::relative(entry.path(), dir_).generic_string();
            const std::string folder = rel.substr(0, rel.find('/'));
            const std::string kind = rel == "game.json"      ? "game"
                                     : folder == "scenes"    ? "scene"
                                     : folder == "templates" ? "template"
                                     : folder == "dialogue"  ? "dialogue"
                                     : folder == "lexicons"  ? "lexicon"
                                                             : "";
            if (kind.empty()) continue;
            std::string paths;
            bool other = false;
            for (const auto& p : found.All()) {
                if (p.file != rel) continue;
                const bool form =
                    p.message.rfind("unknown ", 0) == 0 || p.message.rfind("expected ", 0) == 0;
                if (form)
                    paths += p.path + "\n";
                else
                    other = true;
            }
            const bool unread = kind == "dialogue" || kind == "lexicon";
            if (!unread && other && paths.empty()) continue; // refused for what it names
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            const fs::path dir = root /
                                 (unread          ? "unread"
                                  : paths.empty() ? "valid"
                                                  : "refused") /
                                 kind;
            fs::create_directories(dir, ec);
            char name[32];
            std::snprintf(name, sizeof name, "%016zx", std::hash<std::string>{}(text));
            std::ofstream(dir / (std::string(name) + ".json"), std::ios::binary) << text;
            if (!paths.empty()) std::ofstream(dir / (std::string(name) + ".paths")) << paths;
            // The classes the test registered, some of them its own probes.
            std::ofstream listed(dir / (std::string(name) + ".types"));
            for (const std::string& t : types)
                listed << t << "\n";
        }
    }

    Registry registry_;
    std::filesystem::path dir_;
    json manifest_;
    std::unique_ptr<Prefs> prefs_;
    std::unique_ptr<Engine> engine_;
    MemoryLogSink log_;
    std::vector<json> trace_;
    Diagnostics problems_;
};

} // namespace gloam::test
