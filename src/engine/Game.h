// The game folder: game.json (title, ordered scene list, assets), the scene files and the
// templates, read once and checked. Scene and asset names never become paths outside it.
#pragma once

#include "engine/Diagnostics.h"
#include "host/Assets.h"
#include "host/Environment.h"

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace gloam {

class Game {
public:
    // Reads game.json and every file it names; problems go to `diag`.
    bool Load(const std::filesystem::path& dir, Diagnostics& diag);

    const std::string& title() const { return title_; }
    // The quality levels' names and the level a new install starts at.
    const std::vector<std::string>& qualityNames() const { return qualityNames_; }
    int qualityDefault() const { return qualityDefault_; }
    const std::vector<std::string>& sceneNames() const { return scenes_; }
    bool HasScene(std::string_view name) const;
    // The parsed scene file; nullptr for a name not in the list or a file that did not parse.
    const nlohmann::json* SceneFile(std::string_view name) const;
    // The scene file's "environment" (ambient light and fog), or the defaults.
    SceneEnvironment EnvironmentOf(std::string_view name) const;
    std::string SceneFileName(std::string_view name) const {
        return "scenes/" + std::string(name) + ".json";
    }
    Assets& assets() { return assets_; }
    const Assets& assets() const { return assets_; }
    const std::filesystem::path& dir() const { return dir_; }
    const nlohmann::json& manifest() const { return manifest_; }
    // A path inside the game folder for a relative file name taken from content; nullopt
    // (with a problem reported) for absolute paths, ".." or anything that leaves the folder.
    std::optional<std::filesystem::path> Resolve(const std::string& relative,
                                                 const std::string& file,
                                                 const std::string& jsonPath,
                                                 Diagnostics& diag) const;

    // The same without a report: the full path when relative stays inside the folder.
    std::optional<std::filesystem::path> Contained(const std::string& relative) const;

    static bool ValidSceneName(std::string_view name);
    // Deepest nesting of lists and objects a content file may have.
    static constexpr size_t kMaxJsonDepth = 256;
    // Reads and parses a JSON file (a regular file of at most kMaxContentFileBytes); reports
    // where a parse fails.
    static std::optional<nlohmann::json> ReadJson(const std::filesystem::path& full,
                                                  const std::string& shown, Diagnostics& diag);

private:
    void LoadQuality(Diagnostics& diag);
    void LoadAudio(const nlohmann::json& j, Diagnostics& diag);
    void LoadAnimations(const nlohmann::json& j, Diagnostics& diag);
    void LoadTemplates(const nlohmann::json& j, Diagnostics& diag);
    void LoadPlain(const nlohmann::json& j, const char* key, AssetKind kind, Diagnostics& diag);
    void LoadEnvironment(const std::string& name, const nlohmann::json& j, const std::string& file,
                         Diagnostics& diag);

    std::filesystem::path dir_;
    std::string title_;
    // The engine's six levels, from the cheapest (0) to the most expensive (5).
    std::vector<std::string> qualityNames_{"Fastest", "Fast",      "Simple",
                                           "Good",    "Beautiful", "Fantastic"};
    int qualityDefault_ = 3;
    std::vector<std::string> scenes_;
    std::map<std::string, nlohmann::json, std::less<>> sceneFiles_;
    std::map<std::string, SceneEnvironment, std::less<>> environments_;
    nlohmann::json manifest_;
    Assets assets_;
};

// Length in seconds of a PCM WAV file; nullopt with `why` set when it is not one.
std::optional<double> WavLength(const std::filesystem::path& file, std::string& why);

} // namespace gloam
