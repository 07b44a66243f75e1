// A game folder written to a temporary directory and run by the real engine, for the combat
// and prop benchmarks: they need real physics, templates and the kits' components.
#pragma once

#include "combat/CombatComponents.h"
#include "engine/Engine.h"
#include "kits/shooter/ShooterCombat.h"
#include "kits/tavex/TavexComponents.h"
#include "props/PropComponents.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace gloam::bench {

using json = nlohmann::json;

// Gathers scenes, templates and sounds through chainable calls, then boots an engine on them.
// Template and Scene write their JSON at once but only note the name in manifest_, which Start
// writes out, so everything has to be added before Start. Start opens the scene that was added
// first, so it needs at least one. The engine it returns belongs to this object and dies with it.
class BenchGame {
public:
    BenchGame() {
        char tmpl[] = "/tmp/gloam-bench-XXXXXX";
        dir_ = mkdtemp(tmpl);
        std::filesystem::create_directories(dir_ / "scenes");
        std::filesystem::create_directories(dir_ / "templates");
        manifest_ = {{"title", "Bench"}, {"scenes", json::array()}, {"assets", json::object()}};
    }
    ~BenchGame() {
        // The engine goes first, while registry_ and the folder it was loaded from still exist.
        engine_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    BenchGame& Audio(const std::string& name, double length) {
        // Indexing a missing key creates it, so the first sound makes the audio section; a
        // repeated name replaces the earlier entry.
        manifest_["assets"]["audio"][name] = {{"length", length}};
        return *this;
    }
    BenchGame& Template(const std::string& name, const json& tree) {
        Write("templates/" + name + ".json", tree);
        manifest_["assets"]["templates"][name] = "templates/" + name + ".json";
        return *this;
    }
    BenchGame& Scene(const std::string& name, json objects) {
        manifest_["scenes"].push_back(name);
        Write("scenes/" + name + ".json", {{"name", name}, {"objects", std::move(objects)}});
        return *this;
    }

    // Loads the folder and starts the first scene; throws with the problems when it can't.
    Engine& Start() {
        Write("game.json", manifest_);
        RegisterEngineComponents(registry_);
        RegisterShooterCombat(registry_);
        RegisterTavexComponents(registry_);
        RegisterCombatComponents(registry_);
        RegisterPropComponents(registry_);
        engine_ = std::make_unique<Engine>(registry_);
        Diagnostics diag;
        // StartScene runs only after a successful load and is not given diag, so the text below
        // holds only what loading reported.
        if (!engine_->LoadGame(dir_, diag) ||
            !engine_->StartScene(manifest_["scenes"][0].get<std::string>())) {
            std::string text;
            for (auto& p : diag.All())
                text += p.Text() + "\n";
            throw std::runtime_error("the benchmark's game did not start:\n" + text);
        }
        return *engine_;
    }

private:
    void Write(const std::string& relative, const json& j) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the engine reads it.
        std::ofstream(dir_ / relative) << j.dump();
    }

    std::filesystem::path dir_;
    json manifest_;
    Registry registry_;
    std::unique_ptr<Engine> engine_;
};

} // namespace gloam::bench
