// A Tavex state machine described in the scene file: float variables, states with actions on
// entry, every frame and on exit, and transitions taken on named events. Events raised while
// one is being handled wait their turn, so every event is handled whole, in order.
#pragma once

#include "kits/tavex/TavexBehaviour.h"

#include <deque>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace gloam {

enum class TavexAction {
    SetFloat,      // variable = amount
    AddFloat,      // variable += amount
    Compare,       // raises `event` (argument: the variable) when `variable compare amount`
    Raise,         // raises `event` with the amount
    SendMessage,   // sends `message` with the amount to `target` (none: this object)
    SetActive,     // activates or deactivates `target` (none: this object)
    Destroy,       // removes `target` (none: this object) at the end of the frame
    PlaySound,     // `clip` as a one-shot on this object's audio source
    PlayAnimation, // cross-fades this object's animation to `animation` over `fade` seconds
    MoveTowards,   // moves this object towards the first active object tagged `tag`, clear of
                   // walls by `keepClear`
    Count          // adds 1 to the run's summary counter `stat`
};
std::span<const char* const> EnumNames(TavexAction);

enum class TavexCompare { Less, LessOrEqual, Equal, NotEqual, GreaterOrEqual, Greater };
std::span<const char* const> EnumNames(TavexCompare);

class TavexMachine : public TavexBehaviour {
    GLOAM_COMPONENT(TavexMachine)
    static constexpr FramePass kPasses = FramePass::Update;

public:
    struct Variable {
        std::string name;
        float value = 0; // the start value; the current value while the machine runs
        void Visit(SettingsVisitor& v);
    };
    // One action; each kind reads the fields its comment above names. The amount is `value`,
    // or the event's argument times `scale` when `useArgument` is set.
    struct Action {
        TavexAction action = TavexAction::SetFloat;
        std::string variable;
        float value = 0;
        bool useArgument = false;
        float scale = 1;
        TavexCompare compare = TavexCompare::LessOrEqual;
        std::string event;
        std::string message;
        bool requireReceiver = false;
        Ref<GameObject> target;
        bool active = true;
        const AudioClip* clip = nullptr;
        std::string animation;
        float fade = 0.3f;
        std::string tag;
        float speed = 1;        // metres per second of game time
        float stopDistance = 0; // MoveTowards stops this near
        float keepClear = 0;    // MoveTowards keeps this far from solid colliders; 0: no check
        std::string stat;
        void Visit(SettingsVisitor& v);
    };
    struct Transition {
        std::string event;
        std::string to; // none: stay in the state (the actions still run)
        std::vector<Action> actions;
        void Visit(SettingsVisitor& v);
    };
    struct State {
        std::string name;
        std::vector<Action> onEnter;
        std::vector<Action> whileIn; // every frame, with argument 0
        std::vector<Action> onExit;
        std::vector<Transition> transitions;
        void Visit(SettingsVisitor& v);
    };

    std::string machineName; // shown in the trace and in messages
    std::string startState;  // none: the first state
    std::vector<Variable> variables;
    std::vector<State> states;
    std::vector<Transition> anyState; // tried when the current state has no transition for an event

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    const OpTable& Ops() const override;
    void Awake() override;
    void Start() override;
    void Update() override;

    void RaiseEvent(std::string_view name, float argument) override;
    void SendEvent(std::string name) { RaiseEvent(name, 0); }

    // The current state's name; empty before the machine has started or without states.
    std::string currentState() const;
    bool HasVariable(std::string_view name) const;
    float GetFloat(std::string_view name) const;
    const std::string& DisplayName() const;

private:
    struct Pending {
        std::string name;
        float argument;
    };
    void EnsureStarted();
    void Handle(const Pending& e);
    void Enter(int state, const std::string& event);
    void Run(const std::vector<Action>& actions, float argument);
    void RunOne(const Action& a, float argument);
    float* Var(const std::string& name);
    float Amount(const Action& a, float argument) const;
    // What the machine reports at creation, in order, and what its actions need of its object.
    std::vector<std::string> CreationProblems() const;
    std::vector<std::string> PartProblems() const;
    std::vector<std::string> StateNames() const;
    static bool UsesVariable(const Action& a);
    // Calls `f(actions, where)` for every list of actions, in the order they are reported,
    // and `transition(t, index, where)` for each transition before its actions.
    template <class F, class G = void (*)(const Transition&, size_t, const std::string&)>
    void ForEachActionList(
        F&& f, G&& transition = [](const Transition&, size_t, const std::string&) {}) const;
    GameObject& TargetOf(const Action& a);
    // The part of a MoveTowards step that keeps `clearance` from what is solid ahead.
    Vec3 Clear(const Vec3& from, Vec3 step, float clearance, GameObject& goal);
    void WarnOnce(const std::string& text);

    int current_ = -1;
    bool entered_ = false;
    bool dispatching_ = false;
    std::deque<Pending> queue_;
    std::unordered_map<std::string, int> stateIndex_;
    std::unordered_map<const Action*, Ref<GameObject>> moveTargets_;
    std::vector<std::string> warned_;
};

} // namespace gloam
