// Dialogue actors in the scene.
#include "kits/talkwork/DialogueActor.h"

#include "host/Requirements.h"

namespace gloam::talkwork {

// Offers the actor name as a setting and checks it against the names known from the databases.
void DialogueActor::Visit(SettingsVisitor& v) {
    v("actor", actor, {"the actor's name in the dialogue database that this object plays"});
}

// The sentence is put together only while checking; otherwise an empty text is passed.
void DialogueActor::Require(Requirements& r) const {
    r.Known("actor", "actor", actor, "an actor of the database",
            r.checking() ? r.Who() + ": the dialogue databases have no actor '" + actor +
                               "'; add the actor or correct the name"
                         : std::string());
}

} // namespace gloam::talkwork
