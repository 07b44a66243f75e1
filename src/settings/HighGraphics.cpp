// The highest graphics button.
#include "settings/HighGraphics.h"

#include "settings/QualityChoice.h"

namespace gloam {

// Binds the click by name and passes it, like the level check, to the shared quality functions
// with this button's two constants.
const OpTable& HighGraphics::Ops() const {
    static const OpTable table{Bind("OnClick", &HighGraphics::OnClick)};
    return table;
}

void HighGraphics::Require(Requirements& r) const {
    RequireQualityLevel(*this, r, kEngineLevel);
}

void HighGraphics::OnClick() {
    ChooseQuality(*this, kEngineLevel, kStoredChoice);
}

} // namespace gloam
