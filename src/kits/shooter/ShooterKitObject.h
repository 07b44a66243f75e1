// The root object that carries the shooter kit's services (timer, decal manager, pool) when
// the scene's author placed none of them.
#pragma once

namespace gloam {

class World;
class GameObject;

// "/ShooterKit", created on first use in the current scene.
GameObject& ShooterKitObject(World& world);

} // namespace gloam
