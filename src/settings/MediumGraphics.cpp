// The middle graphics button.
#include "settings/MediumGraphics.h"

#include "settings/QualityChoice.h"

namespace gloam {

// Binds the click by name and passes it, like the level check, to the shared quality functions
// with this button's own two constants.
const OpTable& MediumGraphics::Ops() const {
    static const OpTable table{Bind("OnClick", &MediumGraphics::OnClick)};
    return table;
}

void MediumGraphics::Require(Requirements& r) const {
    RequireQualityLevel(*this, r, kEngineLevel);
}

void MediumGraphics::OnClick() {
    ChooseQuality(*this, kEngineLevel, kStoredChoice);
}

} // namespace gloam
