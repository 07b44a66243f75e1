// Running a Tavex machine: its start, its events and transitions, and its actions.
#include "kits/tavex/TavexMachine.h"

#include "host/Animation.h"
#include "host/Audio.h"
#include "host/Requirements.h"
#include "host/Suggest.h"
#include "host/World.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gloam {

// Runs a state machine described by settings data. RaiseEvent queues events and Handle takes them
// one at a time: it picks a transition from the current state or from anyState, runs its actions,
// then the old state's onExit, and Enter makes the new state current and runs its onEnter. Update
// runs the current state's whileIn actions, and RunOne carries out single actions on the machine's
// variables, its object or a target. Awake must come before events, because it fills the name
// index that transitions look up and adds undeclared variables. CreationProblems and PartProblems
// check the same action lists without running them, and Require hands both on.
std::span<const char* const> EnumNames(TavexAction) {
    // The order must follow the enumerators of TavexAction: CreationProblems takes the name at the
    // action's numeric value, so an entry out of place would put the wrong kind in its messages.
    static const char* const names[] = {"SetFloat",      "AddFloat",    "Compare", "Raise",
                                        "SendMessage",   "SetActive",   "Destroy", "PlaySound",
                                        "PlayAnimation", "MoveTowards", "Count"};
    return names;
}

std::span<const char* const> EnumNames(TavexCompare) {
    static const char* const names[] = {"Less",     "LessOrEqual",    "Equal",
                                        "NotEqual", "GreaterOrEqual", "Greater"};
    return names;
}

// Six significant digits at most and no trailing zeros, so -0.5 reads "-0.5" where std::to_string
// would give "-0.500000".
static std::string Shown(float f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", f);
    return buf;
}

// Events raised by one event's handling (through Compare and Raise) beyond this many are
// dropped: two transitions raising each other would otherwise never end.
static constexpr int kMaxChainedEvents = 100;

void TavexMachine::Variable::Visit(SettingsVisitor& v) {
    v("name", name, {"the variable's name, as actions name it"});
    // The same field is the live storage: SetFloat and AddFloat write here through Var, so the
    // start value is gone once an action has changed it.
    v("value", value, {"its value when the machine starts"});
}

void TavexMachine::Action::Visit(SettingsVisitor& v) {
    v("action", action, {"what the action does"});
    v("variable", variable, {"variable the action reads or writes"});
    v("value", value, {"the amount: set, added, compared, raised or sent"});
    v("useArgument", useArgument, {"takes the value from the event's argument"});
    v("scale", scale, {"factor applied to the value"});
    v("compare", compare, {"how the variable is compared with the value"});
    v("event", event, {"event name that takes the transition, or the event an action sends"});
    v("message", message, {"message sent to the target"});
    v("requireReceiver", requireReceiver, {"logs an error when no component answers the message"});
    // When left empty, the action works on the machine's own object (see TargetOf).
    v("target", target, {"object the action works on"});
    v("active", active, {"SetActive: whether the target is switched on or off"});
    v("clip", clip, {"clip the action plays"});
    v("animation", animation, {"PlayAnimation: the clip's name in the object's Animation"});
    v("fade", fade, {"cross-fade length", "s"});
    v("tag", tag, {"tag of the objects the action looks for"});
    v("speed", speed, {"moving speed", "m/s"});
    v("stopDistance", stopDistance, {"distance from the target at which moving stops", "m"});
    v("keepClear", keepClear,
      {"MoveTowards keeps this far from walls and shut doors, sliding along them; 0: moves "
       "straight through everything",
       "m"});
    v("stat", stat, {"stat counter the action adds to"});
}

void TavexMachine::Transition::Visit(SettingsVisitor& v) {
    v("event", event, {"event name that takes the transition, or the event an action sends"});
    // May be empty: the transition then runs its actions and the machine stays where it is, with
    // neither onExit nor onEnter.
    v("to", to, {"state entered when the event comes"});
    v("actions", actions, {"actions run when the transition is taken"});
}

void TavexMachine::State::Visit(SettingsVisitor& v) {
    v("name", name, {"the state's name, as startState and transitions name it"});
    v("onEnter", onEnter, {"actions run on entering the state"});
    v("whileIn", whileIn, {"actions run every frame in the state"});
    v("onExit", onExit, {"actions run on leaving the state"});
    v("transitions", transitions, {"events that lead to other states"});
}

void TavexMachine::Visit(SettingsVisitor& v) {
    v("machineName", machineName, {"name shown in the trace and the log"});
    // When empty, the machine starts in the first state of the list.
    v("startState", startState, {"state entered when the machine starts"});
    v("variables", variables, {"the machine's variables and their start values"});
    v("states", states,
      {"the states, each with actions on enter, while in and on exit, and transitions"});
    // Looked at after the current state's own transitions, so a state can override one of these by
    // listing the same event.
    v("anyState", anyState, {"transitions taken from whatever state is current"});
}

const OpTable& TavexMachine::Ops() const {
    static const OpTable t{Bind("SendEvent", &TavexMachine::SendEvent)};
    return t;
}

// Returns a reference, so the fallback name has to be a static: a local string would be gone by
// the time the caller read it.
const std::string& TavexMachine::DisplayName() const {
    static const std::string type = StaticTypeName();
    return machineName.empty() ? type : machineName;
}

// Meant for problems met while running: an action in whileIn would otherwise log the same line
// each frame. The text itself is the key, kept per machine.
void TavexMachine::WarnOnce(const std::string& text) {
    if (std::find(warned_.begin(), warned_.end(), text) != warned_.end()) return;
    warned_.push_back(text);
    LogWarning(text);
}

// ---------------------------------------------------------------- checks at creation

void TavexMachine::Awake() {
    // emplace keeps the first entry for a repeated name: states A, B, A give A the index 0, and
    // the third state cannot be reached by name. The indices hold as long as the states list is
    // not reordered.
    for (size_t i = 0; i < states.size(); ++i)
        stateIndex_.emplace(states[i].name, static_cast<int>(i));
    // Has to run before undeclared variables are added below; afterwards they would look declared
    // and their messages would be lost.
    for (const std::string& problem : CreationProblems())
        LogWarning(problem);
    // Variables that actions use without declaring them start at 0.
    ForEachActionList([&](const std::vector<Action>& actions, const std::string&) {
        // HasVariable sees the entries added so far, so a name used by several actions is added
        // once.
        for (const Action& a : actions)
            if (UsesVariable(a) && !a.variable.empty() && !HasVariable(a.variable))
                variables.push_back({a.variable, 0});
    });
}

// The kinds whose RunOne case goes through Var. A new kind that uses a variable must be listed
// here too, or its undeclared variables are not created, Var answers null and the action does
// nothing.
bool TavexMachine::UsesVariable(const Action& a) {
    return a.action == TavexAction::SetFloat || a.action == TavexAction::AddFloat ||
           a.action == TavexAction::Compare;
}

// Walks the action lists in a fixed order: for each state onEnter, whileIn, onExit and its
// transitions, then anyState. `transition` is called before `f` gets that transition's actions.
// `where` is ready for messages, such as "state 'Idle', transition on 'open'"; the position of an
// action within its list is left to the caller.
template <class F, class G> void TavexMachine::ForEachActionList(F&& f, G&& transition) const {
    auto transitions = [&](const std::vector<Transition>& list, const std::string& where) {
        for (size_t i = 0; i < list.size(); ++i) {
            transition(list[i], i, where);
            f(list[i].actions, where + ", transition on '" + list[i].event + "'");
        }
    };
    for (const State& s : states) {
        const std::string where = "state '" + s.name + "'";
        f(s.onEnter, where + ", onEnter");
        f(s.whileIn, where + ", whileIn");
        f(s.onExit, where + ", onExit");
        transitions(s.transitions, where);
    }
    transitions(anyState, "anyState");
}

std::vector<std::string> TavexMachine::CreationProblems() const {
    std::vector<std::string> out;
    const std::string who = "Tavex machine '" + DisplayName() + "' on " + gameObject().Path();
    // An index of its own instead of stateIndex_, so the check does not depend on Awake having
    // run.
    std::unordered_map<std::string, int> index;
    for (size_t i = 0; i < states.size(); ++i) {
        // Nameless states also go into the index, under the empty name: two of them give two "has
        // no name" messages and one about the repeated name.
        if (states[i].name.empty())
            out.push_back(who + ": state " + std::to_string(i) + " has no name");
        if (!index.emplace(states[i].name, static_cast<int>(i)).second)
            out.push_back(who + ": two states are named '" + states[i].name +
                          "'; transitions go to the first");
    }
    if (!startState.empty() && !index.count(startState))
        out.push_back(who + ": the start state '" + startState + "' is not one of its states");
    // A working copy of the declared names. An undeclared name joins it when first reported, so
    // ten actions using it give one message, at the first place it appears.
    std::vector<std::string> known;
    for (const Variable& v : variables)
        known.push_back(v.name);
    auto validate = [&](const std::vector<Action>& actions, const std::string& where) {
        for (size_t i = 0; i < actions.size(); ++i) {
            const Action& a = actions[i];
            const std::string kind = EnumNames(a.action)[static_cast<int>(a.action)];
            const std::string here =
                who + ": " + where + ", action " + std::to_string(i) + " (" + kind + ")";
            auto need = [&](bool ok, const char* what) {
                if (!ok) out.push_back(here + " needs " + what);
            };
            switch (a.action) {
            case TavexAction::SetFloat:
            case TavexAction::AddFloat:
            case TavexAction::Compare:
                need(!a.variable.empty(), "a \"variable\"");
                if (!a.variable.empty() &&
                    std::find(known.begin(), known.end(), a.variable) == known.end()) {
                    out.push_back(here + " uses the variable '" + a.variable +
                                  "', which is not among its variables; it starts at 0");
                    known.push_back(a.variable);
                }
                if (a.action == TavexAction::Compare)
                    need(!a.event.empty(), "an \"event\" to raise");
                break;
            case TavexAction::Raise:
                need(!a.event.empty(), "an \"event\"");
                break;
            case TavexAction::SendMessage:
                need(!a.message.empty(), "a \"message\"");
                break;
            case TavexAction::PlaySound:
                need(a.clip != nullptr, "a \"clip\"");
                break;
            case TavexAction::PlayAnimation:
                need(!a.animation.empty(), "an \"animation\"");
                break;
            case TavexAction::MoveTowards:
                need(!a.tag.empty(), "a \"tag\"");
                break;
            case TavexAction::Count:
                need(!a.stat.empty(), "a \"stat\"");
                break;
            // Nothing to require: without a target these two work on the machine's own object.
            case TavexAction::SetActive:
            case TavexAction::Destroy:
                break;
            }
        }
    };
    ForEachActionList(validate, [&](const Transition& t, size_t i, const std::string& where) {
        if (t.event.empty())
            out.push_back(who + ": " + where + ", transition " + std::to_string(i) +
                          " names no event");
        // An empty `to` is valid and means staying in the state, so it is not looked up.
        if (!t.to.empty() && !index.count(t.to))
            out.push_back(who + ": " + where + ", transition on '" + t.event + "' goes to '" +
                          t.to + "', which is not one of its states" +
                          DidYouMean(t.to, StateNames()));
    });
    return out;
}

std::vector<std::string> TavexMachine::StateNames() const {
    std::vector<std::string> names;
    for (const State& s : states)
        names.push_back(s.name);
    return names;
}

// What the actions need of the machine's object, found when they first run (sounds and
// animations) or when a message finds no receiver; reported here before anything plays.
std::vector<std::string> TavexMachine::PartProblems() const {
    std::vector<std::string> out;
    const std::string who = "Tavex machine '" + DisplayName() + "' on " + gameObject().Path();
    bool sound = false, animation = false;
    const Animation* anim = GetComponent<Animation>();
    ForEachActionList([&](const std::vector<Action>& actions, const std::string& where) {
        for (size_t i = 0; i < actions.size(); ++i) {
            const Action& a = actions[i];
            // A PlaySound without a clip does not count, since RunOne leaves it before looking for
            // an AudioSource and CreationProblems already names the missing clip.
            if (a.action == TavexAction::PlaySound && a.clip) sound = true;
            if (a.action == TavexAction::PlayAnimation && !a.animation.empty()) {
                animation = true;
                if (anim && !anim->GetClip(a.animation))
                    out.push_back(who + ": " + where + ", action " + std::to_string(i) +
                                  " (PlayAnimation) plays '" + a.animation +
                                  "', which its Animation does not hold; add the clip to its "
                                  "clips");
            }
            if (a.action == TavexAction::SendMessage && a.requireReceiver && !a.message.empty()) {
                // The same fallback as TargetOf, so the object checked is the one the message
                // would go to at run time.
                const GameObject* target = a.target.Get();
                const GameObject& t = target ? *target : gameObject();
                if (!AnswersOperation(t, a.message))
                    out.push_back("Message '" + a.message + "' sent to " + t.Path() +
                                  " has no receiver (" + who + ", " + where + ", action " +
                                  std::to_string(i) + ")");
            }
        }
    });
    // Reported once for the machine, however many actions play sounds; likewise for the Animation
    // below, whose clips can be checked one by one only when it exists.
    if (sound && !GetComponent<AudioSource>())
        out.push_back(who + " plays a sound but its object has no AudioSource");
    if (animation && !anim)
        out.push_back(who + " plays an animation but its object has no Animation");
    return out;
}

void TavexMachine::Require(Requirements& r) const {
    r.Reported("states named once each; startState and every transition's \"to\" among them; "
               "every action with the fields its kind reads",
               [&] { return CreationProblems(); });
    r.Reported("an AudioSource for PlaySound, an Animation holding each PlayAnimation clip, a "
               "receiver for each SendMessage that requires one",
               [&] { return PartProblems(); });
    r.Reported("every MoveTowards tag carried by an object of the game", [&] {
        std::vector<std::string> out;
        const std::vector<std::string>* tags = r.Names("tag");
        // Without a list of tags there is nothing to compare with, so the check reports nothing
        // instead of calling each tag unknown.
        if (!tags) return out;
        ForEachActionList([&](const std::vector<Action>& actions, const std::string& where) {
            for (size_t i = 0; i < actions.size(); ++i) {
                const Action& a = actions[i];
                if (a.action != TavexAction::MoveTowards || a.tag.empty() ||
                    std::find(tags->begin(), tags->end(), a.tag) != tags->end())
                    continue;
                out.push_back("Tavex machine '" + DisplayName() + "' on " + gameObject().Path() +
                              ": " + where + ", action " + std::to_string(i) +
                              " (MoveTowards) looks for the tag '" + a.tag +
                              "', which no object of the game carries" + DidYouMean(a.tag, *tags));
            }
        });
        return out;
    });
    // In RunOne a negative fade plays without cross-fading, a negative speed does not move and a
    // negative keepClear turns the probing off. A negative stopDistance would let a step pass the
    // goal: at distance 2 with -1, the room is 3.
    r.Rule("every action's fade, speed, stopDistance and keepClear at least 0", [&] {
        std::vector<std::string> out;
        const std::string who = "Tavex machine '" + DisplayName() + "' on " + gameObject().Path();
        ForEachActionList([&](const std::vector<Action>& actions, const std::string& where) {
            for (size_t i = 0; i < actions.size(); ++i) {
                const Action& a = actions[i];
                for (auto [name, value] : {std::pair{"fade", a.fade}, std::pair{"speed", a.speed},
                                           std::pair{"stopDistance", a.stopDistance},
                                           std::pair{"keepClear", a.keepClear}})
                    if (value < 0)
                        out.push_back(who + ": " + where + ", action " + std::to_string(i) +
                                      " has a " + name + " below 0 (" + Shown(value) +
                                      "); give it 0 or more");
            }
        });
        return out;
    });
}

// ---------------------------------------------------------------- running

void TavexMachine::Start() {
    EnsureStarted();
}

void TavexMachine::EnsureStarted() {
    if (entered_) return;
    // Set before Enter, because onEnter can raise an event, and Handle calls this method again;
    // with the flag still false the start state would be entered over and over.
    entered_ = true;
    int first = -1;
    if (startState.empty()) {
        if (!states.empty()) first = 0;
    } else if (auto it = stateIndex_.find(startState); it != stateIndex_.end()) {
        // An unknown startState leaves `first` at -1 and does not fall back to the first state.
        // The machine then counts as started without having entered a state, and anyState
        // transitions can still lead into one.
        first = it->second;
    }
    if (first >= 0) Enter(first, "");
}

void TavexMachine::Update() {
    if (!entered_ || current_ < 0) return;
    // The argument is 0, so an action here with useArgument works with 0. An event raised from
    // whileIn finds no dispatch under way and is handled at once, so the state may change while
    // the rest of this list still runs.
    if (!states[current_].whileIn.empty()) Run(states[current_].whileIn, 0);
}

std::string TavexMachine::currentState() const {
    return current_ >= 0 ? states[current_].name : std::string();
}

bool TavexMachine::HasVariable(std::string_view name) const {
    return std::any_of(variables.begin(), variables.end(),
                       [&](const Variable& v) { return v.name == name; });
}

// An unknown name reads as 0, the same as a variable that holds 0; HasVariable tells them apart.
float TavexMachine::GetFloat(std::string_view name) const {
    for (const Variable& v : variables)
        if (v.name == name) return v.value;
    return 0;
}

// The pointer leads into the `variables` vector and would dangle once the vector grows, so use it
// at once and do not keep it.
float* TavexMachine::Var(const std::string& name) {
    for (Variable& v : variables)
        if (v.name == name) return &v.value;
    return nullptr;
}

void TavexMachine::RaiseEvent(std::string_view name, float argument) {
    queue_.push_back({std::string(name), argument});
    // An action list therefore finishes before the events it raises are handled. With Raise X
    // followed by SetFloat, the SetFloat comes first, and X meets the state the machine has
    // reached by then.
    if (dispatching_) return; // handled after the event being handled now
    dispatching_ = true;
    int handled = 0;
    while (!queue_.empty()) {
        // Taken out of the queue before handling, because Handle can append to the queue.
        Pending e = std::move(queue_.front());
        queue_.pop_front();
        // The extra 1 is the event that began the run: it and 100 chained ones are handled, and
        // the 102nd triggers the warning and empties the queue. The count starts afresh with the
        // next outside event.
        if (++handled > kMaxChainedEvents + 1) {
            WarnOnce("Tavex machine '" + DisplayName() + "' on " + gameObject().Path() +
                     ": more than " + std::to_string(kMaxChainedEvents) +
                     " events raised in a row; the rest are dropped (do two transitions raise "
                     "each other?)");
            queue_.clear();
            break;
        }
        Handle(e);
    }
    dispatching_ = false;
}

void TavexMachine::Handle(const Pending& e) {
    // Read once, before any action runs: an action that switches the object off does not cut this
    // transition short. An event that comes while the machine is not live is traced and then
    // discarded, not kept for later.
    const bool live = isActiveAndEnabled();
    // An event can arrive before Start. The machine then enters its start state first, so the
    // event meets that state's transitions; events raised by its onEnter wait in the queue behind
    // this one.
    if (live) EnsureStarted();
    const Transition* chosen = nullptr;
    if (live) {
        // The first match in list order wins, so a second transition on the same event in the same
        // list is not taken.
        if (current_ >= 0)
            for (const Transition& t : states[current_].transitions)
                if (t.event == e.name) {
                    chosen = &t;
                    break;
                }
        if (!chosen)
            for (const Transition& t : anyState)
                if (t.event == e.name) {
                    chosen = &t;
                    break;
                }
    }
    // Emitted before the transition's actions, so "state" is the one the event met. Testing On
    // first spares building the strings when tracing is off.
    if (world().trace().On())
        world().trace().Emit("tavex.event", {{"obj", gameObject().Path()},
                                             {"machine", DisplayName()},
                                             {"event", e.name},
                                             {"arg", e.argument},
                                             {"state", currentState()},
                                             {"handled", chosen != nullptr},
                                             {"live", live}});
    if (!chosen) return;
    // These run while the old state is still current, and they run even if `to` turns out to be
    // empty or unknown.
    Run(chosen->actions, e.argument);
    if (chosen->to.empty()) return;
    auto it = stateIndex_.find(chosen->to);
    if (it == stateIndex_.end()) return; // reported at creation
    // A transition to the current state is not a special case: it runs onExit and then onEnter
    // again.
    if (current_ >= 0) Run(states[current_].onExit, e.argument);
    Enter(it->second, e.name);
}

void TavexMachine::Enter(int state, const std::string& event) {
    // Copied before current_ changes, since the trace needs the name of the state being left.
    // Enter does not run onExit; Handle has done so by now.
    const std::string from = currentState();
    // Must precede onEnter, so that an event raised there is matched against the new state's
    // transitions.
    current_ = state;
    // The first entry passes an empty event and has no state before it, so "from" gets a default
    // TraceValue. A machine without a state that is moved by an anyState event gets an empty name
    // instead.
    if (world().trace().On())
        world().trace().Emit(
            "tavex.transition",
            {{"obj", gameObject().Path()},
             {"machine", DisplayName()},
             {"from", from.empty() && event.empty() ? TraceValue() : TraceValue(from)},
             {"to", states[state].name},
             {"event", event}});
    // The event's argument stops here: transition actions and onExit receive it, while an onEnter
    // action with useArgument works with 0.
    Run(states[state].onEnter, 0);
}

void TavexMachine::Run(const std::vector<Action>& actions, float argument) {
    for (const Action& a : actions)
        RunOne(a, argument);
}

// scale counts only together with useArgument: argument 3 and scale 0.5 give 1.5 whatever `value`
// holds, while without it value 2 and scale 10 give 2.
float TavexMachine::Amount(const Action& a, float argument) const {
    return a.useArgument ? argument * a.scale : a.value;
}

// The height is taken out of the step, so a machine with keepClear set stays at its own height
// even when the goal is above or below it; with keepClear 0 it moves in all three dimensions.
Vec3 TavexMachine::Clear(const Vec3& from, Vec3 step, float clearance, GameObject& goal) {
    // A level walk: probes straight ahead and to either side at the mover's own height; a
    // solid collider within the clearance takes away the part of the step that would go into
    // it, so the mover slides along walls and waits at shut doors. Rays start inside the
    // mover's own collider, which they therefore never meet; the goal does not block.
    step.y = 0;
    World& w = world();
    for (float angle : {0.0f, 40.0f, -40.0f}) {
        // Measured again on each pass, because an earlier probe may have changed the step. If a
        // wall has taken all of it, returning here keeps normalize from dividing by zero.
        const float len = glm::length(step);
        if (len < 1e-6f) return Vec3(0);
        // Turns the step's current direction about the vertical axis, so the side probes follow a
        // direction already corrected by the one before.
        const float c = std::cos(glm::radians(angle)), s = std::sin(glm::radians(angle));
        const Vec3 d = glm::normalize(Vec3(step.x * c - step.z * s, 0, step.x * s + step.z * c));
        // The ray covers the clearance plus this step: 0.5 m and a step of 0.1 m probe 0.6 m.
        auto hit = w.physics().Raycast(from, d, clearance + len, LayerMask::Everything(), false);
        if (!hit || !hit->collider) continue;
        // Compares root objects, so a hit on any collider in the goal's whole hierarchy is passed
        // over, not just one on the goal itself.
        if (&hit->collider->transform().root().gameObject() ==
            &goal.transform().root().gameObject())
            continue;
        Vec3 n = hit->normal;
        n.y = 0;
        // The level part of a unit normal is the sine of the surface's tilt, so below 0.5 means
        // less than 30 degrees from horizontal: floors and gentle slopes do not count as walls.
        if (glm::length(n) < 0.5f) continue;
        n = glm::normalize(n);
        // The ray's length is projected on the normal to get the straight distance to the wall. A
        // hit 1 m away on a probe 40 degrees off the normal is a wall about 0.77 m away, which
        // leaves 0.27 m beyond a clearance of 0.5. Negative when the mover is already closer than
        // the clearance.
        const float allowed = hit->distance * std::max(0.0f, glm::dot(d, -n)) - clearance;
        const float into = -glm::dot(step, n);
        if (into > allowed) {
            // What is left runs along the wall at the mover's full speed.
            step += n * (into - std::max(allowed, 0.0f));
            const float left = glm::length(step);
            if (left > 1e-6f) step *= len / left;
        }
    }
    return step;
}

// As the fallback is the machine's own object, a Destroy without a target destroys the object the
// machine runs on.
GameObject& TavexMachine::TargetOf(const Action& a) {
    GameObject* t = a.target.Get();
    return t ? *t : gameObject();
}

// Equal and NotEqual compare exactly: a variable raised from 0 by 0.1 ten times ends just above 1
// in float and is not Equal to 1. Whole-number steps compare as expected.
static bool Holds(float lhs, TavexCompare op, float rhs) {
    switch (op) {
    case TavexCompare::Less:
        return lhs < rhs;
    case TavexCompare::LessOrEqual:
        return lhs <= rhs;
    case TavexCompare::Equal:
        return lhs == rhs;
    case TavexCompare::NotEqual:
        return lhs != rhs;
    case TavexCompare::GreaterOrEqual:
        return lhs >= rhs;
    case TavexCompare::Greater:
        return lhs > rhs;
    }
    return false;
}

// A machine with incomplete actions still runs, so each case that needs a name, clip or tag
// quietly does nothing without it; CreationProblems has named the gap already.
void TavexMachine::RunOne(const Action& a, float argument) {
    World& w = world();
    switch (a.action) {
    case TavexAction::SetFloat:
        if (float* v = Var(a.variable)) *v = Amount(a, argument);
        break;
    case TavexAction::AddFloat:
        if (float* v = Var(a.variable)) *v += Amount(a, argument);
        break;
    case TavexAction::Compare:
        // The event carries the variable's value, not the amount it was compared with: a variable
        // at 2 that is Less than 5 raises the event with 2.
        if (float* v = Var(a.variable);
            v && !a.event.empty() && Holds(*v, a.compare, Amount(a, argument)))
            RaiseEvent(a.event, *v);
        break;
    case TavexAction::Raise:
        if (!a.event.empty()) RaiseEvent(a.event, Amount(a, argument));
        break;
    case TavexAction::SendMessage:
        if (!a.message.empty())
            w.Send(TargetOf(a), a.message, Value(Amount(a, argument)), a.requireReceiver);
        break;
    case TavexAction::SetActive:
        TargetOf(a).SetActive(a.active);
        break;
    case TavexAction::Destroy:
        w.Destroy(TargetOf(a));
        break;
    case TavexAction::PlaySound:
        if (!a.clip) break;
        if (AudioSource* s = GetComponent<AudioSource>())
            s->PlayOneShot(a.clip);
        else
            WarnOnce("Tavex machine '" + DisplayName() + "' on " + gameObject().Path() +
                     " plays a sound but its object has no AudioSource");
        break;
    case TavexAction::PlayAnimation:
        if (a.animation.empty()) break;
        if (Animation* anim = GetComponent<Animation>()) {
            if (a.fade > 0)
                anim->CrossFade(a.animation, a.fade);
            else
                anim->Play(a.animation);
        } else {
            WarnOnce("Tavex machine '" + DisplayName() + "' on " + gameObject().Path() +
                     " plays an animation but its object has no Animation");
        }
        break;
    case TavexAction::MoveTowards: {
        if (a.tag.empty()) break;
        // Keyed by the action's address, so each MoveTowards remembers its own goal. This relies
        // on the action lists staying in place while the machine runs: a moved list would no
        // longer match its entries.
        Ref<GameObject>& cached = moveTargets_[&a];
        GameObject* goal = cached.Get();
        // The tag is searched again only when the remembered goal is gone, inactive or retagged. A
        // nearer object with the same tag does not take over, and while nothing is found the
        // search repeats on each run.
        if (!goal || !goal->activeInHierarchy() || goal->tag() != a.tag) {
            goal = w.FindWithTag(a.tag);
            cached = goal;
        }
        if (!goal) break;
        Transform& self = transform();
        const Vec3 to = goal->transform().position() - self.position();
        const float dist = glm::length(to);
        const float room = dist - a.stopDistance;
        if (room <= 0) break;
        // Capped by the room left, so the mover does not overshoot: at distance 5 with
        // stopDistance 2, speed 4 and frames of 0.5 s it moves 2, then 1, and rests at 2. One run
        // is one frame's step, so steady movement needs the action in whileIn.
        const float move = std::min(room, a.speed * static_cast<float>(w.time().deltaTime));
        // Covers a speed or frame time of 0. With stopDistance at least 0, the room test above has
        // also ruled out dist being 0 in the division below.
        if (move <= 0) break;
        Vec3 step = to / dist * move;
        if (a.keepClear > 0) step = Clear(self.position(), step, a.keepClear, *goal);
        self.SetPosition(self.position() + step);
        break;
    }
    case TavexAction::Count:
        // Passes no amount: value, useArgument and scale play no part here.
        if (!a.stat.empty()) w.stats().Add(a.stat);
        break;
    }
}

} // namespace gloam
