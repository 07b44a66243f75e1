// Ageing and removal in the first frame past the life time.
#include "effects/Sparks.h"

#include "host/Requirements.h"

namespace gloam {

void Sparks::Require(Requirements& r) const {
    r.Above("LifeTime", LifeTime, 0, "the effect would be removed the moment it appears");
}
void Sparks::Update() {
    RespawnTime += static_cast<float>(world().time().deltaTime);
    if (RespawnTime > LifeTime) world().Destroy(gameObject());
}

} // namespace gloam
