// A fresh virtual button at every enabling, with the picture's rectangle read at that moment.
#include "controls/GUIButton.h"

#include "controls/ButtonFactory.h"
#include "host/GUITexture.h"
#include "host/Requirements.h"

namespace gloam {

void GUIButton::Visit(SettingsVisitor& v) {
    v("buttonName", buttonName,
      {"name under which the virtual button is registered with the touch-input layer"});
    v("pairedWithInputManager", pairedWithInputManager,
      {"passed to the touch-input layer: whether the virtual button is paired with the engine's "
       "input button of the same name"});
}

// Returns an empty string when the picture is there. Require and OnEnable both take their text
// from here, so the setup check and the runtime warning agree.
std::string GUIButton::PictureProblem() const {
    if (GetComponent<GUITexture>()) return {};
    return "GUIButton on " + gameObject().Path() +
           " has no GUITexture on its object; add one to give the button its screen rectangle";
}

void GUIButton::Require(Requirements& r) const {
    r.Reported("a GUITexture on its object", [&] { return PictureProblem(); });
    r.NotEmpty("buttonName", buttonName, "the touch-input layer names every virtual button");
}

void GUIButton::OnEnable() {
    // Assigning over the old pointer destroys the previous implementation, so its pressed flags go
    // with it and the new button starts unpressed.
    m_Button = ButtonFactory::GetPlatformSpecificButtonImplementation();
    const GUITexture* picture = GetComponent<GUITexture>();
    if (std::string problem = PictureProblem(); !problem.empty()) LogWarning(problem);
    // The rectangle is not read again in Update, so a picture that moves or resizes answers at its
    // old place until the next enabling.
    m_Button->Enable(world(), buttonName, pairedWithInputManager,
                     picture ? picture->GetScreenRect() : Rect{});
}

void GUIButton::OnDisable() {
    if (m_Button) m_Button->Disable();
    // Update is the only other writer of this flag; without the reset a picture disabled while
    // held would stay drawn as pressed.
    if (GUITexture* picture = GetComponent<GUITexture>()) picture->pressed = false;
}

void GUIButton::Update() {
    if (!m_Button) return;
    // Runs before held() is read, so the picture shows this frame's press or release rather than
    // the last one's.
    m_Button->Update();
    // The picture shows the hold, whoever made it (a finger, the mouse, a script).
    if (GUITexture* picture = GetComponent<GUITexture>()) picture->pressed = m_Button->held();
}

} // namespace gloam
