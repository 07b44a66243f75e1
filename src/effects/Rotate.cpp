// One turn by Euler angles per frame about the chosen axes.
#include "effects/Rotate.h"

namespace gloam {

namespace {
const char* const kSpaces[] = {"World", "Self"};
}

void Rotate::Visit(SettingsVisitor& v) {
    v("rotationSpeed", rotationSpeed,
      {"angular speed about x, y and z in degrees per second of game time", "deg/s"});
    int s = static_cast<int>(space);
    v.Describe({"World: about the world's axes; Self: about the object's own"});
    v.EnumField("space", s, kSpaces);
    space = static_cast<Space>(s);
}

void Rotate::Update() {
    transform().Rotate(rotationSpeed * static_cast<float>(world().time().deltaTime), space);
}

} // namespace gloam
