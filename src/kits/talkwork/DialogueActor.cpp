// Dialogue actors in the scene.
#include "kits/talkwork/DialogueActor.h"

namespace gloam::talkwork {

void DialogueActor::Visit(SettingsVisitor& v) {
    v("actor", actor);
}

} // namespace gloam::talkwork
