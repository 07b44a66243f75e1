// What the headers that every component sees may pull in: the heavy libraries (JSON, Lua,
// Bullet, SQLite, logging, the command line, the window and sound) stay in the engine, the
// renderer and the sources that need them, so a component compiles in a fraction of a second.
// The include lines of src/ are followed as written, from file to file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kSrc = fs::path(GLOAM_SOURCE_DIR) / "src";

// System headers, by how their names begin, that no host, kit or component header reaches.
const std::vector<std::string> kHeavy = {"nlohmann/json.hpp",
                                         "lua.hpp",
                                         "lua.h",
                                         "lualib.h",
                                         "lauxlib.h",
                                         "btBullet",
                                         "LinearMath/",
                                         "BulletCollision/",
                                         "BulletDynamics/",
                                         "sqlite3",
                                         "spdlog/",
                                         "fmt/",
                                         "CLI/",
                                         "SDL",
                                         "imgui",
                                         "AL/",
                                         "GL/",
                                         "EGL/",
                                         "stb_"};

// The kit's Lua wrapper is the one header that may show Lua; nothing a component sees may
// include it.
const std::set<std::string> kLuaWrappers = {"kits/talkwork/LuaSandbox.h",
                                            "kits/talkwork/LuaPatterns.h"};

bool Heavy(const std::string& system) {
    for (const std::string& h : kHeavy)
        if (system.rfind(h, 0) == 0) return true;
    return false;
}

struct Includes {
    std::vector<std::string> project; // relative to src/
    std::vector<std::string> system;
};

// Every source file's include lines, read once.
class IncludeGraph {
public:
    IncludeGraph() {
        const std::regex line(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
        for (const auto& e : fs::recursive_directory_iterator(kSrc)) {
            const std::string ext = e.path().extension().string();
            if (ext != ".h" && ext != ".cpp") continue;
            const fs::path rel = fs::relative(e.path(), kSrc);
            Includes& inc = files_[rel.generic_string()];
            std::ifstream in(e.path());
            std::smatch m;
            for (std::string text; std::getline(in, text);) {
                if (!std::regex_search(text, m, line)) continue;
                const std::string name = m[2];
                if (m[1] == "<") {
                    inc.system.push_back(name);
                } else if (fs::exists(kSrc / name)) {
                    inc.project.push_back(name);
                } else if (fs::exists(kSrc / rel.parent_path() / name)) {
                    inc.project.push_back((rel.parent_path() / name).generic_string());
                } else {
                    inc.system.push_back(name); // generated next to the build, or outside src/
                }
            }
        }
    }

    const std::map<std::string, Includes>& files() const { return files_; }

    // The chain of project files by which `file` reaches the system header `system`, or "".
    std::string ChainTo(const std::string& file, const std::string& system) const {
        const auto found = Reach(
            file, [&](const std::string& s) { return s == system; }, false);
        return found.empty() ? "" : found.begin()->second;
    }

    // Each heavy header `file` reaches, with the chain of project files that leads to it.
    std::map<std::string, std::string> HeavyReach(const std::string& file) const {
        return Reach(file, Heavy, true);
    }

private:
    using Match = std::function<bool(const std::string&)>;

    // The system headers `match` picks that `file` reaches, each with the first chain found.
    // With `luaRules`, the Lua wrapper may show Lua and nothing may include the wrapper.
    std::map<std::string, std::string> Reach(const std::string& file, const Match& match,
                                             bool luaRules) const {
        std::map<std::string, std::string> found;
        std::set<std::string> seen;
        Walk(file, file, match, luaRules, seen, found);
        return found;
    }

    void Walk(const std::string& file, const std::string& chain, const Match& match, bool luaRules,
              std::set<std::string>& seen, std::map<std::string, std::string>& found) const {
        if (!seen.insert(file).second) return;
        auto it = files_.find(file);
        if (it == files_.end()) return;
        for (const std::string& s : it->second.system)
            if (match(s) && !(luaRules && kLuaWrappers.contains(file)))
                found.emplace("<" + s + ">", chain);
        for (const std::string& p : it->second.project) {
            if (luaRules && kLuaWrappers.contains(p))
                found.emplace("the Lua wrapper", chain + " -> " + p);
            Walk(p, chain + " -> " + p, match, luaRules, seen, found);
        }
    }

    std::map<std::string, Includes> files_;
};

std::string Folder(const std::string& file) {
    return file.substr(0, file.find('/'));
}

bool IsHeader(const std::string& file) {
    return file.ends_with(".h");
}

} // namespace

TEST(HeaderWeight, NoHostOrKitHeaderReachesAHeavyLibrary) {
    const IncludeGraph graph;
    ASSERT_TRUE(graph.files().contains("host/World.h")) << "no sources under " << kSrc;
    std::vector<std::string> problems;
    for (const auto& [file, includes] : graph.files()) {
        const std::string folder = Folder(file);
        if (!IsHeader(file) || (folder != "host" && folder != "kits")) continue;
        for (const auto& [heavy, chain] : graph.HeavyReach(file))
            problems.push_back(file + " reaches " + heavy + " through " + chain);
    }
    for (const std::string& p : problems)
        ADD_FAILURE() << p
                      << ": keep the library in the source file that uses it (a forward "
                         "declaration or a value type of our own in the header)";
}

TEST(HeaderWeight, NoComponentSourceOrHeaderReachesAHeavyLibrary) {
    const IncludeGraph graph;
    for (const auto& [file, includes] : graph.files()) {
        const std::string folder = Folder(file);
        // The check library reads game files as the engine does, and the platform layers (the
        // renderer, the web page's) are not components either.
        if (folder == "host" || folder == "kits" || folder == "engine" || folder == "render" ||
            folder == "check" || folder == "web")
            continue;
        for (const auto& [heavy, chain] : graph.HeavyReach(file))
            ADD_FAILURE() << file << " reaches " << heavy << " through " << chain
                          << ": components reach the engine and the kits through their headers";
    }
}

// <filesystem> costs g++ about 0.2 s in every source that sees it, even precompiled, so the
// headers components see name folders as plain strings; only the file reader's own header,
// which sources that read files include, shows it.
TEST(HeaderWeight, NoHostOrKitHeaderButTheFileReaderReachesFilesystem) {
    const IncludeGraph graph;
    for (const auto& [file, includes] : graph.files()) {
        const std::string folder = Folder(file);
        if (!IsHeader(file) || (folder != "host" && folder != "kits")) continue;
        if (file == "host/FileText.h") continue;
        if (std::string chain = graph.ChainTo(file, "filesystem"); !chain.empty())
            ADD_FAILURE() << file << " reaches <filesystem> through " << chain
                          << ": take the folder as a std::string (a path converts to one)";
    }
}
