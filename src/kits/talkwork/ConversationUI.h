// What the conversation runner talks to: a conversation UI on a scene object, told when a
// conversation opens and closes, when a line starts and ends and when a response menu is
// to be shown. The kit's UIs derive from it; the game may derive further.
#pragma once

#include "host/Object.h"
#include "kits/talkwork/ConversationModel.h"

#include <span>

namespace gloam::talkwork {

class ConversationUI : public Behaviour {
public:
    static const char* StaticTypeName() { return "ConversationUI"; }

    // Virtual operations, in slot order.
    virtual void Open() {}
    virtual void Close() {}
    virtual void ShowSubtitle(const Subtitle& subtitle) = 0;
    virtual void HideSubtitle(const Subtitle& subtitle) = 0;
    virtual void ShowResponses(const Subtitle& subtitle, std::span<const Response> responses,
                               float timeout) = 0;
    virtual void HideResponses() = 0;
};

} // namespace gloam::talkwork
