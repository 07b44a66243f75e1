// Names the database actor a scene object stands for, so that lines of a speaker who is
// neither the conversation's actor nor its conversant come with that object's transform.
#pragma once

#include "host/Object.h"

#include <string>

namespace gloam::talkwork {

class DialogueActor : public Behaviour {
    GLOAM_COMPONENT(DialogueActor)
public:
    std::string actor; // the actor's name in the database

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
};

} // namespace gloam::talkwork
