// What the input script's `continue` and `respond` events reach: the conversation that is
// running, whichever kit runs it. The engine finds the first active component that offers it.
#pragma once

namespace gloam {

class ConversationInput {
public:
    virtual ~ConversationInput() = default;
    // The continue button: the line on screen ends. False when no line waits for it.
    virtual bool ContinueLine() = 0;
    // Picks the response at `index` (from 0) of the menu on screen. False when there is none.
    virtual bool ChooseResponseAt(int index) = 0;
};

} // namespace gloam
