// A response menu of the conversation UIs: the responses on screen, the time left to pick
// one, and the pick handed to the conversation runner.
#pragma once

#include "kits/talkwork/ConversationModel.h"

#include <span>
#include <vector>

namespace gloam::talkwork {

class ResponseMenu : public Behaviour {
public:
    static const char* StaticTypeName() { return "ResponseMenu"; }

    // Shows the menu with `responses` for the line `subtitle`; `timeout` 0: no time limit.
    virtual void Show(const Subtitle& subtitle, std::span<const Response> responses, float timeout);
    virtual void Hide();
    // The player picks response `index`; false when there is no such response on screen.
    bool Choose(int index);

    const std::vector<Response>& responses() const { return responses_; }
    bool isShown() const { return shown_; }

protected:
    std::vector<Response> responses_;
    bool shown_ = false;
};

} // namespace gloam::talkwork
