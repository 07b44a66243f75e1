// The UI kit's button as the input script's click reaches it: "OnClick" to every component of
// its object, then its bindings; nothing at all while it is disabled.
#include "kits/widget/WidgetButton.h"
#include "kits/talkwork/KitScenes.h"

#include <gtest/gtest.h>

using namespace gloam;
using namespace gloam::test;

namespace {

// Counts what reaches it: clicks as the message, and a bound operation.
class ClickProbe : public Behaviour {
    GLOAM_COMPONENT(ClickProbe)
public:
    int clicks = 0;
    int bound = 0;
    // Both handlers append to this one list, so it shows the order of message and binding, which
    // the two counters cannot.
    std::vector<std::string> order;
    const OpTable& Ops() const override {
        // The table is static because Ops returns a reference to it; the strings are the names by
        // which messages and bindings find the handlers.
        static const OpTable t{Bind("OnClick", &ClickProbe::OnClick),
                               Bind("Bound", &ClickProbe::Bound)};
        return t;
    }
    void OnClick() {
        ++clicks;
        order.push_back("OnClick");
    }
    void Bound() {
        ++bound;
        order.push_back("Bound");
    }
};

// A component that does not answer clicks.
class Bystander : public Behaviour {
    // It adds no operations of its own, so a click must pass it by without an error and without
    // counting it as a receiver.
    GLOAM_COMPONENT(Bystander)
};

struct ButtonGame {
    // The scene names its components by type, so the kits and both test types have to be
    // registered before it is loaded.
    TestGame g{[](Registry& r) {
        RegisterKits(r);
        r.Add<ClickProbe>();
        r.Add<Bystander>();
    }};

    // Puts the given button first on its object, with a bystander between two probes, so delivery
    // has to go on past a component that does not answer. A failed start returns false, which lets
    // the caller print the problem text.
    bool Run(json button) {
        g.Scene("Menu", json::array({{{"name", "Button"},
                                      {"components", json::array({std::move(button),
                                                                  {{"type", "ClickProbe"}},
                                                                  {{"type", "Bystander"}},
                                                                  {{"type", "ClickProbe"}}})}},
                                     {{"name", "Other"},
                                      {"components", json::array({{{"type", "ClickProbe"}}})}}}));
        if (!g.Start()) return false;
        g.Step();
        return true;
    }
    std::vector<ClickProbe*> probes() { return g.Obj("/Button").GetComponents<ClickProbe>(); }
    ClickProbe& other() { return g.Get<ClickProbe>("/Other"); }
};

// The first binding names another object and the second has no target, so one click tests both
// ways of finding the receiver.
json WidgetButtonWithBinding(bool enabled = true) {
    return {{"type", "WidgetButton"},
            {"isEnabled", enabled},
            {"onClick", json::array({{{"target", "/Other"}, {"op", "Bound"}}, {{"op", "Bound"}}})}};
}

TEST(WidgetButton, AClickSendsOnClickToEveryComponentOfItsObjectThenRunsItsBindings) {
    ButtonGame b;
    ASSERT_TRUE(b.Run(WidgetButtonWithBinding())) << b.g.ProblemText();
    Click(b.g, "/Button");
    for (ClickProbe* p : b.probes()) {
        EXPECT_EQ(p->clicks, 1);
        EXPECT_EQ(p->order, (std::vector<std::string>{"OnClick", "Bound"}))
            << "a binding without a target reaches the button's own object, after the message";
    }
    EXPECT_EQ(b.other().clicks, 0) << "the message stays on the button's object";
    EXPECT_EQ(b.other().bound, 1);
    // The object has four components but two receivers: the probes count, the bystander and the
    // button itself do not.
    EXPECT_EQ(b.g.Count("message", {{"name", "OnClick"}, {"obj", "/Button"}, {"receivers", 2}}),
              1u);
    EXPECT_EQ(
        b.g.Count("click", {{"obj", "/Button"}, {"control", "WidgetButton"}, {"taken", true}}), 1u);
    EXPECT_EQ(b.g.log().CountLevel(LogLevel::Error), 0);
}

TEST(WidgetButton, ADisabledButtonTakesNoClick) {
    struct Case {
        const char* what;
        std::function<void(ButtonGame&)> disable;
    };
    // Each entry switches off a different level: the button's own flag, the component, or the
    // whole object. It runs after the start, so the scene is the same in all three.
    const Case cases[] = {
        {"its enabled state off",
         [](ButtonGame& b) { b.g.Get<widget::WidgetButton>("/Button").isEnabled = false; }},
        {"the component disabled",
         [](ButtonGame& b) { b.g.Get<widget::WidgetButton>("/Button").SetEnabled(false); }},
        {"its object inactive", [](ButtonGame& b) { b.g.Obj("/Button").SetActive(false); }},
    };
    for (const Case& c : cases) {
        // A new game for each case keeps one way of disabling from hiding the effect of the next.
        ButtonGame b;
        ASSERT_TRUE(b.Run(WidgetButtonWithBinding())) << b.g.ProblemText();
        c.disable(b);
        Click(b.g, "/Button");
        for (ClickProbe* p : b.probes())
            EXPECT_EQ(p->clicks, 0) << c.what;
        EXPECT_EQ(b.other().bound, 0) << c.what;
        // A refused click is still traced once, with taken false, so a script can tell it from a
        // click that was never sent.
        EXPECT_EQ(b.g.Count("click", {{"obj", "/Button"}, {"taken", false}}), 1u) << c.what;
    }
}

TEST(WidgetButton, TheEnabledStateComesFromTheSceneAndCanBeBound) {
    ButtonGame b;
    ASSERT_TRUE(b.Run(WidgetButtonWithBinding(false))) << b.g.ProblemText();
    Click(b.g, "/Button");
    EXPECT_EQ(b.probes()[0]->clicks, 0);
    // The state is switched through the operation's name, as a binding would do it. The count then
    // goes from 0 to 1, so the click refused earlier is dropped and not kept for later.
    ApplyInput(b.g, {{"call", {{"object", "/Button"}, {"op", "SetEnabledState"}, {"arg", true}}}});
    Click(b.g, "/Button");
    EXPECT_EQ(b.probes()[0]->clicks, 1);
}

// The engine's own button shares the binding format but sends no message, so the probes beside it
// stay at 0 clicks.
TEST(EngineButton, AnInteractableButtonRunsItsBindingsAndSendsNoMessage) {
    ButtonGame b;
    ASSERT_TRUE(b.Run(
        {{"type", "Button"}, {"onClick", json::array({{{"target", "/Other"}, {"op", "Bound"}}})}}))
        << b.g.ProblemText();
    Click(b.g, "/Button");
    EXPECT_EQ(b.other().bound, 1);
    EXPECT_EQ(b.probes()[0]->clicks, 0);
    b.g.Get<Button>("/Button").interactable = false;
    Click(b.g, "/Button");
    // The counter runs on over both clicks, so staying at 1 means that the second added nothing.
    EXPECT_EQ(b.other().bound, 1) << "not interactable: no click";
}

} // namespace
