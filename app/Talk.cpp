// The terminal conversation player: the same database, variable store and link rules as the
// game, with numbered responses and dropdown choices typed on standard input.
#include "Talk.h"

#include "engine/Diagnostics.h"
#include "engine/Game.h"
#include "kits/talkwork/ConversationModel.h"
#include "kits/talkwork/VariableStore.h"

#include <algorithm>
#include <istream>
#include <ostream>

namespace gloam {
namespace {

using namespace talkwork;

// Text is printed as a JSON string, so the text "3" can be told from the number 3. Integers are
// handled before other numbers and print without a fraction, while a floating 3 prints as 3.0.
std::string Shown(const LuaValue& v) {
    if (v.IsNil()) return "nil";
    if (v.IsText()) return nlohmann::json(v.AsText()).dump();
    if (v.IsBool()) return v.AsBool() ? "true" : "false";
    if (v.IsInteger()) return std::to_string(std::get<std::int64_t>(v.data));
    return nlohmann::json(v.AsNumber()).dump();
}

// A number from 1 to `count` typed on its own line; 0 for end of input.
int ReadChoice(std::istream& in, std::ostream& out, std::ostream& err, int count, bool allowEmpty) {
    std::string line;
    while (true) {
        out << "> " << std::flush;
        // 0 is kept for the end of input: a typed 0 fails the range test below and the question is
        // asked again.
        if (!std::getline(in, line)) return 0;
        // For a line of blanks the first search finds nothing and the erase clears the whole line;
        // in the second, npos + 1 wraps to 0, which is harmless on an empty string. The \r takes
        // care of input with Windows line ends.
        line.erase(0, line.find_first_not_of(" \t\r"));
        line.erase(line.find_last_not_of(" \t\r") + 1);
        // -1 tells the caller that the line was left empty on purpose, apart from 0 for the end of
        // input.
        if (line.empty() && allowEmpty) return -1;
        int n = 0;
        bool digits =
            !line.empty() && line.size() <= 6 &&
            std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits) n = std::stoi(line);
        if (digits && n >= 1 && n <= count) return n;
        err << "type a number from 1 to " << count << (allowEmpty ? ", or nothing to keep it" : "")
            << "\n";
    }
}

} // namespace

// Plays the first conversation found under the wanted title, then prints the variables. The result
// is 0 once a conversation was played, even if the input ended early, and 1 when the game has
// problems or no loaded database has the title.
int Talk(const TalkOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    Game game;
    Diagnostics diag;
    game.Load(o.gameDir, diag);
    for (const Problem& p : diag.All())
        err << "problem: " << p.Text() << "\n";
    if (!diag.Empty()) {
        err << "gloam talk: the game folder '" << o.gameDir << "' has problems; run gloam check\n";
        return 1;
    }
    // The conversation is looked for in every database of the game, in game.json's order.
    for (const Asset* a : game.assets().All()) {
        if (a->kind != AssetKind::Database) continue;
        const auto* asset = static_cast<const PlainAsset*>(a);
        DatabaseLoadResult loaded = LoadDialogueDatabase(game.dir(), asset->file);
        // A database that can't be read is reported and the search goes on, since another may hold
        // the conversation.
        if (!loaded) {
            err << loaded.ErrorText() << "\n";
            continue;
        }
        std::vector<DatabaseProblem> problems;
        const ConversationDatabase conversations =
            BuildConversations(*loaded.database, asset->file, problems);
        const Conversation* conversation = conversations.Find(o.conversation);
        if (!conversation) continue;
        // Printed only for the database that has the conversation, and none of them stops the
        // play.
        for (const DatabaseProblem& p : problems)
            err << p.file << ": " << p.pointer << ": " << p.message << "\n";

        std::string language = o.language.empty() ? conversations.defaultLanguage() : o.language;
        // An unlisted language only brings a warning; it is still passed to the model.
        if (std::find(conversations.languages.begin(), conversations.languages.end(), language) ==
            conversations.languages.end())
            err << "gloam talk: \"" << language << "\" is not one of the database's languages; "
                << "lines fall back to \"" << conversations.defaultLanguage() << "\"\n";

        // The names are copied here because the next statement moves the database into the store.
        std::vector<std::string> variables;
        for (const VariableEntry& v : loaded.database->variables)
            variables.push_back(v.name);
        VariableStore store(std::move(*loaded.database), {},
                            [&err](std::string message) { err << message << "\n"; });
        // The model gets a pointer to `store`, so a variable set from a dropdown below is seen by
        // the model. An actor the database doesn't know gets the bare name, with isPlayer left as
        // CharacterInfo sets it.
        ConversationModel model(conversations, *conversation, &store, language,
                                [&](const std::string& actor) {
                                    CharacterInfo info;
                                    info.name = actor;
                                    if (const ActorInfo* ai = conversations.Actor(actor))
                                        info.isPlayer = ai->isPlayer;
                                    return info;
                                });

        out << "Conversation \"" << conversation->title << "\" (" << language << ")\n";
        ConversationState state = model.Start();
        bool inputEnded = false;
        // Each round prints the current line and moves to the next state; the loop ends when there
        // are no responses left or the input runs out.
        while (true) {
            if (state.hasLine)
                out << state.subtitle.speakerInfo.name << ": " << state.subtitle.formattedText.text
                    << "\n";
            // NPC responses come before the player's menu, and the first is followed without
            // asking.
            if (!state.npcResponses.empty()) {
                state = model.Reach(*state.npcResponses.front().destinationEntry);
                continue;
            }
            if (state.pcResponses.empty()) break;
            const std::vector<Response>& menu = state.pcResponses;
            // Runs parallel to `menu`: choices[i] stays empty for a response without a dropdown.
            std::vector<std::vector<std::string>> choices(menu.size());
            for (size_t i = 0; i < menu.size(); ++i) {
                out << "  " << i + 1 << ". " << menu[i].formattedText.text << "\n";
                const auto field = menu[i].destinationEntry->FieldValue("Dropdown Choices");
                // The field goes through the model's formatting before it is split, so the choices
                // are taken from the formatted text.
                const std::string values = model.Format(field.value_or("")).text;
                if (values.empty()) continue;
                std::string piece;
                // Splits at | and at line breaks. The last piece has no separator after it and is
                // added after the loop: "Red|Green" gives two choices, and "Red|" gives "Red" and
                // an empty one.
                for (char c : values) {
                    if (c == '|' || c == '\n') {
                        choices[i].push_back(piece);
                        piece.clear();
                    } else {
                        piece += c;
                    }
                }
                choices[i].push_back(piece);
            }
            const int pick = ReadChoice(in, out, err, static_cast<int>(menu.size()), false);
            if (pick == 0) {
                inputEnded = true;
                break;
            }
            // The typed number starts at 1 and the vectors at 0. `chosen` refers into `state`, so
            // it is valid only until `state` is assigned again.
            const Response& chosen = menu[static_cast<size_t>(pick - 1)];
            const std::vector<std::string>& options = choices[static_cast<size_t>(pick - 1)];
            const auto variable = chosen.destinationEntry->FieldValue("Dropdown Choice Variable");
            // Choices alone are not enough: without a variable name there is nowhere to put the
            // pick, and the dropdown is left out.
            if (!options.empty() && variable && !variable->empty()) {
                // The dropdown: nothing is written unless a value is picked.
                out << "  " << *variable << ":\n";
                for (size_t i = 0; i < options.size(); ++i)
                    out << "    " << i + 1 << ") " << options[i] << "\n";
                const int value = ReadChoice(in, out, err, static_cast<int>(options.size()), true);
                if (value == 0) {
                    inputEnded = true;
                    break;
                }
                // An empty line gives -1, which leaves the variable as it was and still moves the
                // conversation on.
                if (value > 0) {
                    // Set before Reach, so that the next state is worked out with the new value.
                    store.SetVariable(*variable, LuaValue(options[static_cast<size_t>(value - 1)]));
                    // A variable the database doesn't declare joins the list once, so that it
                    // shows up in the closing printout.
                    if (std::find(variables.begin(), variables.end(), *variable) == variables.end())
                        variables.push_back(*variable);
                }
            }
            // Reach has finished with the chosen entry before the assignment replaces the
            // responses that `menu` and `chosen` refer to; neither may be used after this line.
            state = model.Reach(*chosen.destinationEntry);
        }
        out << (inputEnded ? "(input ended)\n" : "(end of conversation)\n");
        out << "Variables:\n";
        for (const std::string& name : variables)
            out << "  " << name << " = " << Shown(store.GetVariable(name)) << "\n";
        return 0;
    }
    err << "gloam talk: no conversation titled \"" << o.conversation
        << "\" in the game's databases\n";
    return 1;
}

} // namespace gloam
