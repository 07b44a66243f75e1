// The canvas quest tracker: the names of the active quests, listed in a container on the
// HUD. The container's object is what a scene shows or hides.
#pragma once

#include "host/Object.h"

#include <string>
#include <vector>

namespace gloam::talkwork {

class QuestTrackerList : public Behaviour {
    GLOAM_COMPONENT(QuestTrackerList)
    static constexpr FramePass kPasses = FramePass::Update;

public:
    Ref<Transform> container; // the list's container on the canvas

    void Visit(SettingsVisitor& v) override;
    void Update() override;

    // The active quests' names, as last listed.
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

} // namespace gloam::talkwork
