// The lowest graphics button.
#include "settings/LowGraphics.h"

#include "settings/QualityChoice.h"

namespace gloam {

// Binds the click by name and passes it, like the level check, to the shared quality functions
// with this button's two constants.
const OpTable& LowGraphics::Ops() const {
    static const OpTable table{Bind("OnClick", &LowGraphics::OnClick)};
    return table;
}

void LowGraphics::Require(Requirements& r) const {
    RequireQualityLevel(*this, r, kEngineLevel);
}

void LowGraphics::OnClick() {
    ChooseQuality(*this, kEngineLevel, kStoredChoice);
}

} // namespace gloam
