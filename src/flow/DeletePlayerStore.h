// Wipes the whole preference store when its scene starts: the saved game and every other key.
#pragma once

#include "host/World.h"

namespace gloam {

class DeletePlayerStore : public Behaviour {
    GLOAM_COMPONENT(DeletePlayerStore)
public:
    void Start() override;
};

} // namespace gloam
