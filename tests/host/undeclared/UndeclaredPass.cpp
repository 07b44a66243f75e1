// Must not compile: a component overriding a frame hook (GLOAM_HOOK) without declaring its pass.
// The build test reads the compiler's message for the fix it names.
#include "host/Object.h"

namespace {

class Undeclared : public gloam::Behaviour {
    GLOAM_COMPONENT(Undeclared)
public:
    void GLOAM_HOOK() override {}
};

} // namespace

gloam::Component* MakeUndeclared() {
    return new Undeclared();
}
