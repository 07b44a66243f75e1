// One step along the own axes per frame.
#include "effects/Move.h"

namespace gloam {

void Move::Update() {
    transform().Translate(speed * static_cast<float>(world().time().deltaTime), Space::Self);
}

} // namespace gloam
