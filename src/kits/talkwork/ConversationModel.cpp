// Following a conversation's links: priorities, conditions, scripts and the line texts.
#include "kits/talkwork/ConversationModel.h"

#include "kits/talkwork/VariableStore.h"

#include <algorithm>

namespace gloam::talkwork {

// Turns one dialogue entry at a time into a ConversationState. Reach runs the entry's script,
// builds its subtitle and then files the linked entries whose conditions hold as NPC or player
// responses. The model keeps no current position: the caller picks a response and passes its
// destination back to Reach. The database and the conversation are held by reference and returned
// states point at their entries, so both must outlive the model and its states.
ConversationModel::ConversationModel(const ConversationDatabase& database,
                                     const Conversation& conversation, VariableStore* store,
                                     std::string language, ActorResolver resolver)
    : database_(database), conversation_(conversation), store_(store),
      language_(std::move(language)), resolver_(std::move(resolver)) {}

std::string ConversationModel::Text(const LocalizedText& text) const {
    return text.Get(language_, database_.defaultLanguage());
}

FormattedText ConversationModel::Format(const std::string& raw) const {
    return ParseFormattedText(raw, database_.emphasisSettings, store_);
}

// A name missing from the database counts as a character, so such an entry is followed as a line
// and not offered in the menu.
bool ConversationModel::IsPlayerActor(const std::string& actor) const {
    const ActorInfo* info = database_.Actor(actor);
    return info && info->isPlayer;
}

std::string ConversationModel::Where(const DialogueEntry& entry) const {
    return "entry " + std::to_string(entry.id) + " of conversation \"" + conversation_.title + "\"";
}

bool ConversationModel::ConditionHolds(const DialogueEntry& entry) {
    if (entry.condition.empty()) return true;
    // Without a store a written condition cannot be evaluated and its entry stays closed; entries
    // without a condition remain open.
    if (!store_) return false;
    return store_->EvaluateCondition(entry.condition, "the condition of " + Where(entry));
}

// The script goes first because Format and ConditionHolds are given the same store afterwards, so
// what it changes already counts for this entry's links.
ConversationState ConversationModel::Reach(const DialogueEntry& entry) {
    ConversationState state;
    if (!entry.script.empty() && store_)
        store_->RunScript(entry.script, "the script of " + Where(entry));

    // An entry without any text (the start entry, a junction) shows no line; a player's
    // entry written with a menu text only shows that.
    state.hasLine = !entry.dialogueText.empty() || !entry.menuText.empty();
    const std::string raw = Text(entry.dialogueText.empty() ? entry.menuText : entry.dialogueText);
    state.subtitle.speakerInfo = resolver_(entry.actor);
    state.subtitle.listenerInfo = resolver_(entry.conversant);
    state.subtitle.formattedText = Format(raw);
    state.subtitle.dialogueEntry = &entry;

    // Links in priority order, highest first; the first priority with any link whose
    // condition holds is the one followed, and a character's line there wins over the
    // player's responses.
    std::vector<Link> links = entry.links;
    // The sort works on a copy and is stable, so equal priorities keep the written order: Normal
    // to 3, High to 5, Normal to 2 becomes 5, 3, 2.
    std::stable_sort(links.begin(), links.end(),
                     [](const Link& a, const Link& b) { return a.priority > b.priority; });
    // There is no increment here because the inner loop moves i past the whole priority level,
    // taking at least one link each time.
    for (std::size_t i = 0; i < links.size();) {
        const LinkPriority level = links[i].priority;
        for (; i < links.size() && links[i].priority == level; ++i) {
            const DialogueEntry* destination = conversation_.Entry(links[i].destination);
            if (!destination || !ConditionHolds(*destination)) continue;
            Response response;
            response.destinationEntry = destination;
            // The fallback tests the resolved text, so a menu text that has neither the current
            // nor the default language gives way to the dialogue text.
            const std::string menu = Text(destination->menuText);
            response.formattedText = Format(menu.empty() ? Text(destination->dialogueText) : menu);
            (IsPlayerActor(destination->actor) ? state.pcResponses : state.npcResponses)
                .push_back(std::move(response));
        }
        // Conditions of lower levels are not evaluated once a level has given a response.
        if (!state.IsEnd()) break;
    }
    return state;
}

Value ResponsesToValue(std::span<const Response> responses) {
    Value::List list;
    for (const Response& r : responses) {
        const DialogueEntry* e = r.destinationEntry;
        list.push_back(Value(Value::List{Value(e ? e->conversationId : -1), Value(e ? e->id : -1),
                                         Value(r.formattedText.text)}));
    }
    return Value(std::move(list));
}

// A value that is not a list gives no responses, while a malformed item still adds an empty one,
// so positions in the result match those in the list.
std::vector<Response> ResponsesFromValue(const Value& value, const ConversationDatabase& database) {
    std::vector<Response> out;
    const Value::List* list = value.As<Value::List>();
    if (!list) return out;
    for (const Value& item : *list) {
        Response r;
        if (const Value::List* parts = item.As<Value::List>(); parts && parts->size() == 3) {
            const int* conversation = (*parts)[0].As<int>();
            const int* entry = (*parts)[1].As<int>();
            if (conversation && entry) r.destinationEntry = database.Entry(*conversation, *entry);
            if (const std::string* text = (*parts)[2].As<std::string>())
                r.formattedText.text = *text;
        }
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace gloam::talkwork
