// What an input script may name, read from the loaded objects of the game's scenes and
// templates, and the check of a script's names against it.
#pragma once

#include "check/SettingsWalker.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace gloam {

class Game;
class Diagnostics;

// Every object of the game's scenes and templates with the operations its components answer,
// and every button the components read.
struct ScriptNames : SettingsWalker {
    std::map<std::string, std::set<std::string>> objects; // path -> operations
    std::set<std::string> buttons{"Interact", "Continue"};

    void NameField(std::string_view, std::string& v, NameKind kind) override;
    // Takes in the objects under `roots` (as Engine::CheckScene hands them over).
    void Add(const std::vector<GameObject*>& roots);
};

// The buttons, scenes, objects and operations an input script names, against what the game has.
void CheckInputNames(const std::string& file, const Game& game, const ScriptNames& names,
                     Diagnostics& diag);

} // namespace gloam
