// What the screenshot tests share: `gloam shot` into build/screenshots/, reading pictures
// back, measuring their brightness, and small game folders with scenes of a test's own.
#pragma once

#include "app/CommandSupport.h"
#include "render/Png.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace gloam::test {

namespace fs = std::filesystem;
using json = nlohmann::json;
using gloam::render::Image;

inline const fs::path kShots = fs::path(GLOAM_BINARY_DIR) / "screenshots";

struct Area {
    int x0, y0, x1, y1; // pixels, top left inclusive, bottom right exclusive
};

inline float Luma(const Image& img, int x, int y) {
    const uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
    return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
}

inline float Mean(const Image& img, Area a) {
    double sum = 0;
    for (int y = a.y0; y < a.y1; ++y)
        for (int x = a.x0; x < a.x1; ++x)
            sum += Luma(img, x, y);
    return static_cast<float>(sum / std::max(1, (a.x1 - a.x0) * (a.y1 - a.y0)));
}

inline int BrightPixels(const Image& img, Area a, float above) {
    int n = 0;
    for (int y = a.y0; y < a.y1; ++y)
        for (int x = a.x0; x < a.x1; ++x)
            n += Luma(img, x, y) > above;
    return n;
}

// Runs `gloam shot` into build/screenshots/NAME.png and reads the picture back.
inline Image Shot(const std::string& name, const std::string& args) {
    fs::create_directories(kShots);
    const std::string out = (kShots / (name + ".png")).string();
    const Result r = Gloam("shot " + args + " --quiet --out " + out);
    EXPECT_EQ(r.code, 0) << r.out;
    auto img = gloam::render::ReadPng(out);
    EXPECT_TRUE(img.has_value()) << out;
    return img ? *img : Image{};
}

inline std::string Script(const TempDir& d, const std::string& name, const json& events) {
    d.Write(name, events.dump());
    return d / name;
}

// The bundled game with scenes of a test's own added to its list.
inline std::string GameWith(const TempDir& d, const std::map<std::string, json>& scenes) {
    const fs::path game = d.path / "game";
    fs::copy(kContent, game, fs::copy_options::recursive);
    json g = json::parse(std::ifstream(game / "game.json"));
    for (auto& [name, scene] : scenes) {
        g["scenes"].push_back(name);
        std::ofstream(game / "scenes" / (name + ".json")) << scene.dump(2);
    }
    std::ofstream(game / "game.json") << g.dump(2);
    return game.string();
}

inline json Box(const std::string& name, json pos, json size, const std::string& tag = "Untagged") {
    return {{"name", name},
            {"tag", tag},
            {"position", pos},
            {"components", json::array({{{"type", "BoxCollider"}, {"size", size}}})}};
}

inline json Camera(json pos) {
    return {{"name", "Main Camera"},
            {"tag", "MainCamera"},
            {"position", pos},
            {"components", json::array({{{"type", "Camera"}, {"fieldOfView", 60}}})}};
}

// A text file's lines (a trace, one event each).
inline std::vector<std::string> Lines(const std::string& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// The last GUI draw list a trace holds (`--trace-gui`); null when it holds none.
inline json LastGuiDraw(const std::string& trace) {
    json last;
    for (const std::string& line : Lines(trace))
        if (line.find("\"ev\":\"gui\"") != std::string::npos) last = json::parse(line);
    return last;
}

// One script played headless and in a window, `args` naming the scene, frames and input: the
// two traces' lines. SDL's offscreen video driver gives the window a software GL context
// without a display, and OpenAL's null device a sound device that plays to nowhere.
struct RunAndPlayTraces {
    std::vector<std::string> run, play;
};
inline RunAndPlayTraces RunAndPlay(const TempDir& d, const std::string& args) {
    const std::string common = " --memory-prefs --quiet " + args;
    EXPECT_EQ(Gloam("run" + common + " --trace " + (d / "run.jsonl")).code, 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    const Result play = Gloam("play" + common + " --trace " + (d / "play.jsonl"));
    EXPECT_EQ(play.code, 0) << play.out;
    return {Lines(d / "run.jsonl"), Lines(d / "play.jsonl")};
}

// The bundled Parlour under another name, its conversation's responses in a menu of the UI
// kit ("CanvasResponseMenu", as bundled) or of the immediate-mode GUI ("GuiResponseMenu").
inline json ParlourWithMenu(const std::string& name, const std::string& menu) {
    json scene = json::parse(std::ifstream(kContent + "/scenes/Parlour.json"));
    scene["name"] = name;
    for (json& obj : scene["objects"]) {
        if (obj["name"] != "DialogueUI") continue;
        for (json& part : obj["children"][0]["children"])
            if (part["name"] == "ResponseMenu" && menu == "GuiResponseMenu")
                part["components"] = json::array({{{"type", menu}, {"position", {300, 300}}}});
        if (menu == "GuiResponseMenu")
            for (json& c : obj["components"])
                if (c["type"] == "CanvasDialogueUI") c["type"] = "GuiDialogueUI";
    }
    return scene;
}

} // namespace gloam::test
