// Ageing and removal in the first frame past the life time.
#include "effects/Sparks.h"

namespace gloam {

void Sparks::Update() {
    RespawnTime += static_cast<float>(world().time().deltaTime);
    if (RespawnTime > LifeTime) world().Destroy(gameObject());
}

} // namespace gloam
