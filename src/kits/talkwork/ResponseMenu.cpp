// Response menus: what is on screen and where a pick goes.
#include "kits/talkwork/ResponseMenu.h"

#include "host/World.h"
#include "kits/talkwork/TalkworkController.h"

namespace gloam::talkwork {

// Keeps its own copy of the responses on screen, so that a pick by index can be turned back into
// the Response the controller expects. Show fills the list and activates the object, Hide empties
// and deactivates it, and Choose succeeds only between the two.
void ResponseMenu::Show(const Subtitle&, std::span<const Response> responses, float) {
    responses_.assign(responses.begin(), responses.end());
    shown_ = true;
    gameObject().SetActive(true);
    if (world().trace().On()) {
        TraceValue texts = TraceValue::List();
        for (const Response& r : responses_)
            texts.Push(r.formattedText.text);
        world().trace().Emit("responses", {{"menu", gameObject().Path()}, {"texts", texts}});
    }
}

void ResponseMenu::Hide() {
    responses_.clear();
    shown_ = false;
    gameObject().SetActive(false);
}

bool ResponseMenu::Choose(int index) {
    // With three responses on screen, 0 to 2 pass while -1 and 3 are refused.
    if (!shown_ || index < 0 || static_cast<size_t>(index) >= responses_.size()) return false;
    TalkworkController* kit = TalkworkController::Require(*this);
    return kit && kit->ChooseResponse(responses_[static_cast<size_t>(index)]);
}

} // namespace gloam::talkwork
