// Every component class the game's scenes can name.
#pragma once

namespace gloam {
class Registry;
void RegisterAllComponents(Registry& r);
// A registry holding every component class, built once on first use.
const Registry& GameRegistry();
} // namespace gloam
