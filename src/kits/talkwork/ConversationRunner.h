// Plays one conversation at a time for the dialogue kit: follows the links, hands each line
// and each response menu to the conversation UI in use, waits for the line's time or the
// continue button and for the player's pick, and keeps the current actor and conversant.
#pragma once

#include "host/Step.h"
#include "kits/talkwork/ConversationModel.h"
#include "kits/talkwork/ConversationUI.h"
#include "kits/talkwork/Localization.h"

#include <functional>
#include <memory>
#include <optional>

namespace gloam::talkwork {

class TalkworkController;

class ConversationRunner {
public:
    explicit ConversationRunner(TalkworkController& kit) : kit_(kit) {}

    // False (and a message) when a conversation is already running or it has no entries.
    bool Start(const Conversation& conversation, Ref<Transform> actor, Ref<Transform> conversant);
    // Ends the running conversation at its next wait.
    void Stop();
    // Forgets the running conversation at once: its step was dropped with the kit's object.
    void Abandon() {
        active_ = false;
        ++run_;
        menu_.clear();
        languageWatch_.Detach();
    }
    bool active() const { return active_; }
    const Conversation* conversation() const { return conversation_; }
    Ref<Transform> actor() const { return actor_; }
    Ref<Transform> conversant() const { return conversant_; }

    // The continue button; false when no line waits for it.
    bool Continue();
    bool waitingForContinue() const { return active_ && waitingForContinue_ && !continued_; }
    // A pick from the menu on screen; false when `response` is not on it.
    bool Choose(const Response& response);
    bool ChooseAt(int index);
    // The character information of a database actor in the running conversation.
    CharacterInfo Character(const std::string& actor) const;

private:
    Step Play(int run);
    // How a line ends: after its time, by the continue button, or by either.
    bool LineWaitsForContinue(const ConversationState& state) const;
    bool LineEndsByTime(const ConversationState& state) const;
    ConversationUI* UI() const;
    void WithUI(const char* what, const std::function<void(ConversationUI&)>& call);
    bool Current(int run) const { return active_ && run == run_ && !stopping_; }
    void TraceConversation(const char* event);

    TalkworkController& kit_;
    const Conversation* conversation_ = nullptr;
    Ref<Transform> actor_;
    Ref<Transform> conversant_;
    std::unique_ptr<ConversationModel> model_;
    bool active_ = false;
    bool stopping_ = false;
    int run_ = 0;
    bool waitingForContinue_ = false;
    bool continued_ = false;
    std::vector<Response> menu_;
    std::optional<Response> chosen_;
    // Lines from the next one on follow a change of the current language.
    LanguageWatch languageWatch_;
};

} // namespace gloam::talkwork
