// The conversation runner: one step per conversation, waiting frame by frame on the line's
// time, the continue button and the player's pick.
#include "kits/talkwork/ConversationRunner.h"

#include "host/World.h"
#include "kits/talkwork/DialogueActor.h"
#include "kits/talkwork/TalkworkController.h"

#include <algorithm>

namespace gloam::talkwork {

// Plays a conversation as a coroutine: Start prepares the model and hands Play to the kit as a
// step, and Play shows lines and menus, suspending at NextFrame while it waits. Continue, Choose
// and Stop only set continued_, chosen_ and stopping_, which Play reads when it resumes. Each
// Start takes a new run_ number, by which a Play of an earlier run knows not to close down a later
// one. The conversation is kept by pointer and must stay alive while it runs.
bool ConversationRunner::Start(const Conversation& conversation, Ref<Transform> actor,
                               Ref<Transform> conversant) {
    if (active_) {
        kit_.LogWarning("Talkwork: conversation \"" + conversation.title +
                        "\" was not started: \"" + conversation_->title + "\" is still running");
        return false;
    }
    if (!conversation.StartEntry()) return false;
    // These three are set before the step begins, because Character compares names with
    // conversation_ and hands out the two transforms when the model resolves speakers.
    conversation_ = &conversation;
    actor_ = actor;
    conversant_ = conversant;
    model_ = std::make_unique<ConversationModel>(
        kit_.conversations(), conversation, &kit_.store(), kit_.language(),
        [this](const std::string& name) { return Character(name); });
    languageWatch_.Attach(kit_.world(), [this](const std::string&) {
        if (model_) model_->SetLanguage(kit_.language());
    });
    active_ = true;
    // Abandon leaves stopping_ and chosen_ as they were; a leftover stopping_ would make Current
    // false and end the new run before its first line.
    stopping_ = false;
    chosen_.reset();
    menu_.clear();
    kit_.StartStep(Play(++run_));
    return true;
}

// Play notices the mark through live(), hides what is on screen and closes the UI. Until then
// active_ stays true, so a Start directly after Stop is refused.
void ConversationRunner::Stop() {
    if (active_) stopping_ = true;
}

bool ConversationRunner::Continue() {
    if (!active_ || !waitingForContinue_) return false;
    continued_ = true;
    return true;
}

// Responses are matched by destination entry, so a copy rebuilt by ResponsesFromValue is accepted
// too. What is stored is the menu's own response, and once one is stored further picks are refused
// until Play has taken it.
bool ConversationRunner::Choose(const Response& response) {
    if (!active_ || menu_.empty() || chosen_) return false;
    for (const Response& r : menu_)
        if (r.destinationEntry == response.destinationEntry) {
            chosen_ = r;
            return true;
        }
    return false;
}

bool ConversationRunner::ChooseAt(int index) {
    if (index < 0 || static_cast<size_t>(index) >= menu_.size()) return false;
    return Choose(menu_[static_cast<size_t>(index)]);
}

CharacterInfo ConversationRunner::Character(const std::string& actor) const {
    CharacterInfo info;
    info.name = actor;
    if (const ActorInfo* a = kit_.conversations().Actor(actor)) {
        info.isPlayer = a->isPlayer;
        if (!a->portrait.empty())
            info.portrait = kit_.world().assets().Find(a->portrait, AssetKind::Texture);
    }
    // The conversation's own actor and conversant take the transforms given to Start, even when
    // these are null; only other names are searched for in the scene. If both roles carry the same
    // name, the actor's transform is used.
    if (conversation_ && actor == conversation_->actor) {
        info.transform = actor_;
    } else if (conversation_ && actor == conversation_->conversant) {
        info.transform = conversant_;
    } else {
        for (DialogueActor* d : kit_.world().FindAll<DialogueActor>())
            if (d->actor == actor) {
                info.transform = &d->transform();
                break;
            }
    }
    return info;
}

ConversationUI* ConversationRunner::UI() const {
    return kit_.conversationUI();
}

// The UI is asked for again on each call and not kept across frames; with none in use the call is
// skipped.
void ConversationRunner::WithUI(const char* what,
                                const std::function<void(ConversationUI&)>& call) {
    // What a broken UI throws is logged; the conversation goes on and still ends.
    if (ConversationUI* ui = UI()) kit_.world().Guard(ui, what, [&] { call(*ui); });
}

void ConversationRunner::TraceConversation(const char* event) {
    Trace& trace = kit_.world().trace();
    if (!trace.On()) return;
    const auto path = [](const Ref<Transform>& t) {
        return t.Get() ? TraceValue(t->gameObject().Path()) : TraceValue();
    };
    trace.Emit("conversation", {{"event", event},
                                {"title", conversation_->title},
                                {"language", model_->language()},
                                {"actor", path(actor_)},
                                {"conversant", path(conversant_)}});
}

bool ConversationRunner::LineWaitsForContinue(const ConversationState& state) const {
    // A line that ends the conversation has no responses of either kind, so it does not count as
    // standing before a menu and still waits for the button in the two modes below.
    const bool beforeMenu = state.npcResponses.empty() && !state.pcResponses.empty();
    switch (kit_.displaySettings.subtitleSettings.continueButton) {
    case ContinueButtonMode::Always:
        return true;
    case ContinueButtonMode::OptionalBeforeResponseMenu:
    case ContinueButtonMode::NotBeforeResponseMenu:
        return !beforeMenu;
    default:
        return false;
    }
}

// Together with LineWaitsForContinue this gives a line at least one way to end: Always leaves only
// the button, Never only the time, and the default case is the exact opposite of waiting.
bool ConversationRunner::LineEndsByTime(const ConversationState& state) const {
    switch (kit_.displaySettings.subtitleSettings.continueButton) {
    case ContinueButtonMode::Never:
    case ContinueButtonMode::Optional:
        return true;
    case ContinueButtonMode::Always:
        return false;
    default:
        return !LineWaitsForContinue(state);
    }
}

Step ConversationRunner::Play(int run) {
    World& world = kit_.world();
    TraceConversation("start");
    // A conversation whose UI goes (its scene was left) ends instead of playing on unseen.
    const bool hadUI = UI() != nullptr;
    // A conversation that began without a UI is not tied to one and plays on without it.
    const auto live = [&] { return Current(run) && (!hadUI || UI()); };
    WithUI("Open", [](ConversationUI& ui) { ui.Open(); });
    ConversationState state = model_->Start();
    while (live()) {
        if (state.hasLine) {
            WithUI("ShowSubtitle", [&](ConversationUI& ui) { ui.ShowSubtitle(state.subtitle); });
            const SubtitleSettings& s = kit_.displaySettings.subtitleSettings;
            // With 30 characters per second and a minimum of 2 seconds, 90 characters stay for 3
            // seconds and 30 characters for 2. The lower bound of 1 on the speed keeps a setting
            // of 0 from dividing by zero.
            const double seconds =
                std::max<double>(s.minSubtitleSeconds,
                                 static_cast<double>(state.subtitle.formattedText.text.size()) /
                                     std::max(1.0f, s.subtitleCharsPerSecond));
            const bool byTime = LineEndsByTime(state);
            const bool optional = s.continueButton != ContinueButtonMode::Never;
            // A timed line may take the button as well: with Optional the first term is false but
            // byTime and optional are true, so whichever comes first ends the line.
            waitingForContinue_ = LineWaitsForContinue(state) || (byTime && optional);
            continued_ = false;
            const double until = world.time().time + seconds;
            // The wait comes before the test, so a line stays for at least one frame and the press
            // that ended the previous line is not read again for this one. When byTime is false,
            // until is ignored.
            do {
                co_await NextFrame{};
                if (waitingForContinue_ && world.input().GetButtonDown("Continue"))
                    continued_ = true;
            } while (live() && !continued_ && (!byTime || world.time().time < until));
            waitingForContinue_ = false;
            WithUI("HideSubtitle", [&](ConversationUI& ui) { ui.HideSubtitle(state.subtitle); });
        }
        if (!live()) break;
        if (!state.npcResponses.empty()) {
            // Only the first NPC response is followed. The entry belongs to the conversation and
            // not to state, so it stays valid while state is overwritten.
            state = model_->Reach(*state.npcResponses.front().destinationEntry);
            continue;
        }
        if (state.pcResponses.empty()) break;

        // Choose accepts nothing while menu_ is empty, so the menu is filled and the old pick
        // cleared before the UI hears of it. A pick made inside ShowResponses or the broadcast is
        // kept, and the loop below then ends without waiting a frame.
        menu_ = state.pcResponses;
        chosen_.reset();
        const float timeout = kit_.displaySettings.subtitleSettings.responseTimeout;
        WithUI("ShowResponses",
               [&](ConversationUI& ui) { ui.ShowResponses(state.subtitle, menu_, timeout); });
        kit_.BroadcastResponseMenu(ResponsesToValue(menu_));
        // A timeout of 0 or less sets no limit: the menu stays until a pick is made or the run
        // ends.
        const double until = world.time().time + timeout;
        while (live() && !chosen_) {
            co_await NextFrame{};
            // A menu left alone past its time takes its first response.
            if (timeout > 0 && world.time().time >= until && !chosen_) chosen_ = menu_.front();
        }
        WithUI("HideResponses", [](ConversationUI& ui) { ui.HideResponses(); });
        menu_.clear();
        if (!live() || !chosen_) break;
        const Response picked = *chosen_;
        chosen_.reset();
        state = model_->Reach(*picked.destinationEntry);
    }
    // The number differs after Abandon or a later Start; the shared state is then no longer this
    // run's to close or reset.
    if (run != run_) co_return;
    WithUI("Close", [](ConversationUI& ui) { ui.Close(); });
    // Must come before conversation_ is cleared, since the trace reads its title. active_ is also
    // still true during Close, so a conversation started from there is refused.
    TraceConversation("end");
    active_ = false;
    stopping_ = false;
    menu_.clear();
    languageWatch_.Detach();
    conversation_ = nullptr;
    actor_ = nullptr;
    conversant_ = nullptr;
}

} // namespace gloam::talkwork
