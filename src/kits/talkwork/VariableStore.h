// Talkwork's variable store: the Lua tables that hold the dialogue state (Variable, Actor,
// Quest/Item, Relationship, Status, Persistent), built from conversation databases, saved as
// a Lua text and restored from one.
#pragma once

#include "kits/talkwork/DialogueDatabase.h"
#include "kits/talkwork/LuaValue.h"
#include "kits/talkwork/SandboxSettings.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The Lua state stays behind the sandbox: components see the store through the kit.
struct lua_State;
using lua_CFunction = int (*)(lua_State*);

namespace gloam::talkwork {

class LuaSandbox;

// How far a reset (or the reset before applying a save text) goes back.
enum class ResetOption : int {
    KeepLoadedDatabases = 0,     // the default database and every added one, initial values
    RevertToDefaultDatabase = 1, // the default database only; added databases are unloaded
};

struct VariableStoreSettings {
    SandboxSettings sandbox;
    // After a save text has run, add the variables, actors, quests and record fields that
    // the loaded databases define and the text left out (those gained since the save). A
    // database variable that a script had removed (set to nil) comes back the same way.
    bool addNewDatabaseEntriesOnApply = true;
    // Most entries (variables, record fields, links, persistent records) a save keeps. A save
    // text whose results hold more is refused, and so is a save of a store that holds more;
    // sandbox.maxTextSize bounds their bytes the same way. Applying costs about a microsecond
    // an entry on a desktop (several on a phone, ten times that under a sanitizer), so the
    // largest save the store writes applies well inside the time budget and never fails to
    // load on a slower machine than the one that wrote it.
    std::size_t maxSavedEntries = 50'000;
};

// Where the store reports script errors and problems, one message per call.
using LogFunction = std::function<void(std::string)>;

// The tables scripts see:
//   Variable[name] = value
//   Actor[name] = {Name = name, <fields>}
//   Quest[name] = {Name = name, State = "unassigned" | ..., <fields>}; Item is the same table
//   Relationship[actor][actor] = number   (SetRelationship/GetRelationship)
//   Status[name][name] = text, names of actors or quests   (SetStatus/GetStatus)
//   Persistent[key] = text, what persistent components record at save time
// Quest and actor records belong to the databases: after a save text is applied, records no
// loaded database defines are dropped, and the two link tables lose entries naming them.
// Variables are free-form and are all kept.
class VariableStore {
public:
    using Hook = std::function<void(VariableStore&)>;
    using HookId = int;

    explicit VariableStore(DialogueDatabase defaultDatabase = {},
                           VariableStoreSettings settings = {}, LogFunction log = {});
    ~VariableStore();
    VariableStore(const VariableStore&) = delete;
    VariableStore& operator=(const VariableStore&) = delete;

    // Longest save text the store applies (and writes).
    std::size_t MaxTextSize() const { return settings.sandbox.maxTextSize; }

    // Without a log function, messages go to standard error.
    void SetLog(LogFunction log);

    // Sets the store back to the initial values of the databases the option keeps.
    void ResetDatabase(ResetOption option);
    // Loads another database: its entries are added with their initial values; names that
    // are already defined keep their current values. False (and a message) for a database
    // whose name is already loaded.
    bool AddDatabase(DialogueDatabase database);
    // The default database's name first, then the added ones in order.
    std::vector<std::string> LoadedDatabaseNames() const;

    LuaValue GetVariable(std::string_view name) const;
    // A nil value removes the variable.
    bool SetVariable(std::string_view name, const LuaValue& value);
    // Empty when there is no such quest.
    std::string GetQuestState(std::string_view quest) const;
    // False (and a message) for an unknown quest or state.
    bool SetQuestState(std::string_view quest, std::string_view state);
    bool SetPersistentData(std::string_view key, std::string_view text);
    std::optional<std::string> GetPersistentData(std::string_view key) const;
    bool ClearPersistentData(std::string_view key);

    // The one way in for the game's own Lua (scene scripts, the scripts of dialogue entries):
    // runs `code` in the trusted environment with every whitelisted library function, under
    // the trusted budgets, whole or not at all: when it fails or is stopped part way, the
    // saved tables are put back as they were before it started (other globals it set are
    // dropped then). `caller` names who ran it in the message about a failure ("Talkwork:
    // script stopped (RunLuaAfterDelay on /Cellar/Trigger): time budget of 1 seconds
    // exhausted"); empty names nobody.
    bool RunScript(std::string_view code, std::string_view caller);
    // A Lua expression of the game's own (a dialogue entry's condition), evaluated like
    // RunScript but without the undo: true when its value is neither nil nor false, and for
    // an empty text. One that fails or is stopped counts as false, with a message.
    bool EvaluateCondition(std::string_view code, std::string_view caller);

    // Runs a script in the store; the result says whether it ran through. `fromOutside` marks
    // a text from outside the game (a stored save text): it runs in a data environment of its
    // own under the data budgets, and only the plain data it leaves in the saved tables is
    // taken into the store, all at once when it ran through, nothing when it did not.
    // Otherwise RunScript naming no caller.
    bool RunText(std::string_view text, bool fromOutside = false);
    // The same; kept for callers that ask for the whole-or-nothing behaviour by name.
    bool RunTextAtomically(std::string_view text, bool fromOutside = false);
    // Runs `text` in a scratch state holding the loaded databases and answers the value the
    // variable `name` has afterwards; the store itself is untouched. Nullopt (and a message)
    // when the text does not run through.
    std::optional<LuaValue> VariableAfterText(std::string_view text, std::string_view name);

    // Evaluates a Lua expression of the game's own content (a condition, a [lua(...)] tag) in
    // the scripts' environment and answers its value; tables and functions read as nil.
    // Nullopt (and a message) when it does not compile or run through.
    std::optional<LuaValue> Evaluate(std::string_view expression, std::string_view chunkName);

    // Asks every record hook to store its data, then returns a script that sets every saved
    // table back. Equal states give equal texts. Empty (and a message) if it cannot be made,
    // also when it would hold more than applying accepts (see maxSavedEntries): a caller then
    // keeps its last good save.
    std::string GetSaveText();

    // Resets with `option`, runs `text` as a text from outside the game (see RunText),
    // completes the tables (see the settings) and calls every apply hook. The text runs in a new
    // state that replaces the current one only when everything succeeded: a broken or hostile text
    // leaves the store exactly as it was, and the reason goes to the log.
    bool ApplySaveText(std::string_view text,
                       ResetOption option = ResetOption::KeepLoadedDatabases);

    // Persistent components: `record` runs at the start of GetSaveText, `apply` after a
    // successful ApplySaveText. Either may be empty.
    HookId AddPersistentHooks(Hook record, Hook apply);
    void RemovePersistentHooks(HookId id);

private:
    std::unique_ptr<LuaSandbox> BuildState(const std::vector<const DialogueDatabase*>& databases,
                                           std::string& error);
    std::vector<const DialogueDatabase*> DatabasesFor(ResetOption option) const;
    RunResult Call(lua_CFunction fn, void* context) const;
    void RunHooks(bool record);
    // The save text of the tables as they are, without asking the record hooks.
    // With `limited`, stops with an error past what a save may hold.
    bool CollectText(std::string& text, std::string& error, bool limited) const;
    // Takes a text from outside the game into `state`: one in the writer's form is read as
    // data, any other runs in a worker whose plain tables come back. Unchanged on failure.
    RunResult RunDataIn(LuaSandbox& state, std::string_view text) const;
    void ReportScript(std::string_view caller, const RunResult& result) const;
    void Log(const std::string& message) const;

    VariableStoreSettings settings;
    LogFunction log;
    DialogueDatabase defaultDatabase;
    std::vector<DialogueDatabase> addedDatabases;
    std::unique_ptr<LuaSandbox> sandbox;
    std::map<HookId, std::pair<Hook, Hook>> hooks;
    HookId nextHookId = 1;
};

} // namespace gloam::talkwork
