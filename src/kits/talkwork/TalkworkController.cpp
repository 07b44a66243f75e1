// The dialogue kit's controller: one serving controller per game, the store and its log, the
// save text calls, and the level manager's resume step.
#include "kits/talkwork/TalkworkController.h"

#include "host/Requirements.h"
#include "kits/talkwork/ConversationRunner.h"
#include "kits/talkwork/ConversationUI.h"
#include "kits/talkwork/DialogueDatabase.h"
#include "kits/talkwork/Localization.h"

namespace gloam::talkwork {
namespace {
// These names go only into the trace events of ApplySaveText and ResetDatabase; an option other
// than RevertToDefaultDatabase is shown as keeping the loaded databases.
const char* ResetName(ResetOption option) {
    return option == ResetOption::RevertToDefaultDatabase ? "revert to default database"
                                                          : "keep loaded databases";
}
} // namespace

// The argument only picks the overload by its type. The array is static, so the returned span
// stays valid after the call.
std::span<const char* const> EnumNames(ContinueButtonMode) {
    static const char* const names[] = {"Never", "Always", "Optional", "OptionalBeforeResponseMenu",
                                        "NotBeforeResponseMenu"};
    return names;
}

void LocalizationSettings::Visit(SettingsVisitor& v) {
    v("language", language,
      {"the conversations' language code (\"en\", \"ru\"); empty: the database's default"});
    v("useSystemLanguage", useSystemLanguage, {"take the machine's locale instead of language"});
    v.Describe({"the text table label localisers read when they are given none"});
    v.AssetField("textTable", textTable, AssetKind::Lexicon);
    v("useDefaultForUndefined", useDefaultForUndefined,
      {"a text missing or empty in the current language shows the table's first column"});
}

void SubtitleSettings::Visit(SettingsVisitor& v) {
    v("continueButton", continueButton,
      {"when a line waits for the continue button instead of its time running out"});
    v("minSubtitleSeconds", minSubtitleSeconds, {"the shortest time a line stays", "s"});
    v("subtitleCharsPerSecond", subtitleCharsPerSecond,
      {"reading speed that gives a longer line more time", "chars/s"});
    v("responseTimeout", responseTimeout, {"how long a response menu waits; 0: no limit", "s"});
}

void DisplaySettings::Visit(SettingsVisitor& v) {
    v("dialogueUI", dialogueUI,
      {"the object whose conversation UI shows the conversations; none: they play unseen"});
    v("localizationSettings", localizationSettings, {"the conversations' language"});
    v("subtitleSettings", subtitleSettings, {"how long lines stay and when they wait"});
}

// Constructor and destructor are defaulted here, where ConversationRunner.h is included, because
// destroying what runner_ owns needs the complete type.
TalkworkController::TalkworkController() = default;
TalkworkController::~TalkworkController() = default;

void TalkworkController::Visit(SettingsVisitor& v) {
    v.Describe({"the dialogue database (game.json \"databases\") the store starts from"});
    v.AssetField("initialDatabase", initialDatabase, AssetKind::Database);
    v("displaySettings", displaySettings, {"the conversation UI, language and subtitle timing"});
    v("addNewEntriesOnApply", addNewEntriesOnApply,
      {"applying a save text also adds what the database gained since it was saved"});
}

void TalkworkController::Require(Requirements& r) const {
    const SubtitleSettings& s = displaySettings.subtitleSettings;
    r.AtLeast("displaySettings.subtitleSettings.minSubtitleSeconds", s.minSubtitleSeconds, 0,
              "a line cannot stay less than no time");
    r.Above("displaySettings.subtitleSettings.subtitleCharsPerSecond", s.subtitleCharsPerSecond, 0,
            "a reading speed of nothing gives every line endless time");
    r.AtLeast("displaySettings.subtitleSettings.responseTimeout", s.responseTimeout, 0,
              "0 means no limit; less means nothing");
}

// The table is built on the first call and shared by all controllers, since it binds member
// functions and not an instance. Some operation names differ from the method they reach:
// OnContinue runs ContinueLine, and SelectResponse runs ChooseResponseAt, which takes an index.
const OpTable& TalkworkController::Ops() const {
    static const OpTable table{
        Bind("RunLua", &TalkworkController::RunLua),
        Bind("StartConversation", &TalkworkController::StartConversationNamed),
        Bind("StopConversation", &TalkworkController::StopConversation),
        Bind("SetLanguage", &TalkworkController::SetLanguage),
        Bind("OnContinue", &TalkworkController::ContinueLine),
        Bind("SelectResponse", &TalkworkController::ChooseResponseAt)};
    return table;
}

// Gives a serving controller or null, never one that does not serve. Awake relies on this to tell
// whether it is a duplicate, and KitHooks::Attach uses the result's store() without a further
// check.
TalkworkController* TalkworkController::Find(const World& world) {
    // The serving controller was made before any duplicate, so it is usually the first found.
    TalkworkController* first = world.FindFirst<TalkworkController>();
    if (!first || first->serving()) return first;
    for (TalkworkController* c : world.FindAll<TalkworkController>())
        if (c->serving()) return c;
    return nullptr;
}

// Find for callers that cannot work without a kit: it logs an error naming the component and its
// object, then still returns null, so the caller has to handle that.
TalkworkController* TalkworkController::Require(const Component& user) {
    if (TalkworkController* kit = Find(user.world())) return kit;
    user.LogError(std::string(user.TypeName()) + " on " + user.gameObject().Path() +
                  ": no TalkworkController is set up in the loaded scenes; add one to the scene");
    return nullptr;
}

// Either hands over to the controller already serving, or becomes the serving one: it loads the
// database, builds the conversations, then the runner and the store, and sets the language last. A
// database that is missing or does not load is logged and leaves an empty one, so the runner and
// the store are made in any case.
void TalkworkController::Awake() {
    if (TalkworkController* serving = Find(world())) {
        // One kit serves the game: this scene's controller gives way to the one kept alive.
        // The text table is the scene's own choice (its labels name its fields), so the one
        // kept alive takes it over, whatever scene it came from; a scene that names none
        // leaves the table it had.
        const LocalizationSettings& mine = displaySettings.localizationSettings;
        LocalizationSettings& kept = serving->displaySettings.localizationSettings;
        // The fallback switch travels with the table, so both change or neither does. The other
        // settings of the duplicate, such as its language and dialogue UI, are not taken over.
        if (mine.textTable) {
            kept.textTable = mine.textTable;
            kept.useDefaultForUndefined = mine.useDefaultForUndefined;
        }
        // The whole object goes, with whatever else it holds. The return leaves this controller
        // without a runner or a store, which is why the methods below test runner_ and store_
        // before using them.
        world().Destroy(gameObject());
        return;
    }
    DialogueDatabase database;
    if (initialDatabase) {
        const auto* asset = dynamic_cast<const PlainAsset*>(initialDatabase);
        if (!asset || asset->file.empty()) {
            LogError("Talkwork: database '" + initialDatabase->name +
                     "' names no file in game.json (\"databases\": {\"" + initialDatabase->name +
                     "\": \"dialogue/" + initialDatabase->name +
                     ".json\"}); the store starts empty");
        } else {
            DatabaseLoadResult loaded =
                LoadDialogueDatabase(world().assets().folder(), asset->file);
            if (loaded) {
                database = std::move(*loaded.database);
                std::vector<DatabaseProblem> problems;
                // The conversations have to be built while this function still owns the database;
                // it is moved into the store further down.
                conversations_ = BuildConversations(database, asset->file, problems);
                for (const DatabaseProblem& p : problems)
                    LogError("Talkwork: " + p.file + ": " + p.pointer + ": " + p.message +
                             "; that part is left out (gloam check lists every problem)");
            } else {
                for (const std::string& error : loaded.errors)
                    LogError("Talkwork: " + error);
                LogError("Talkwork: database '" + initialDatabase->name +
                         "' did not load; the store starts empty");
            }
        }
    }
    // No languages means that nothing usable was built above. Building from an empty database lets
    // later calls such as Find and defaultLanguage work on a built result; the problems gathered
    // in this build are not logged.
    if (conversations_.languages.empty()) {
        std::vector<DatabaseProblem> none;
        conversations_ = BuildConversations(DialogueDatabase{}, "", none);
    }
    // Copied before the database is moved into the store below; after that move its quest list
    // must not be read here.
    for (const QuestEntry& quest : database.quests)
        questNames_.push_back(quest.name);
    runner_ = std::make_unique<ConversationRunner>(*this);
    VariableStoreSettings settings;
    // The setting is read once, when the store is made; changing addNewEntriesOnApply afterwards
    // is not passed on here.
    settings.addNewDatabaseEntriesOnApply = addNewEntriesOnApply;
    // The callback keeps a bare pointer to this controller, which holds because the controller
    // owns the store.
    store_ = std::make_unique<VariableStore>(std::move(database), settings,
                                             [this](std::string message) { LogStore(message); });
    // Keeps the object through scene loads. The step started by LoadSceneAndApply depends on it,
    // and so does Awake in a later scene's controller, which looks for the one already serving.
    world().scenes().DontDestroyOnLoad(gameObject());
    const LocalizationSettings& loc = displaySettings.localizationSettings;
    // The machine's locale wins over the language setting: with useSystemLanguage on, a language
    // of "ru" is ignored. With the switch off and no language given, nothing is set here, and
    // language() falls back to the database's default while the current language is empty.
    if (loc.useSystemLanguage)
        SetCurrentLanguage(world(), SystemLanguage());
    else if (!loc.language.empty())
        SetCurrentLanguage(world(), loc.language);
}

// Removals noted since the last frame are written to the store together. Saving and applying do
// not wait for this and flush by themselves.
void TalkworkController::Update() {
    FlushDestroyed();
}

void TalkworkController::OnDisable() {
    // The object's steps are dropped with it, the conversation's among them.
    if (runner_) runner_->Abandon();
}

// OnDisable calls Abandon as well, so Abandon has to bear a call when no conversation is left.
void TalkworkController::OnDestroy() {
    if (runner_) runner_->Abandon();
}

std::string TalkworkController::language() const {
    const std::string& current = CurrentLanguage(world());
    return current.empty() ? conversations_.defaultLanguage() : current;
}

// Returns false without a runner or for an unknown title. A missing conversation UI only brings a
// warning, and the conversation still starts. The runner gets a reference into conversations_,
// which Awake fills before it makes the runner.
bool TalkworkController::StartConversation(const std::string& title, Transform* actor,
                                           Transform* conversant) {
    if (!runner_) return false;
    const Conversation* conversation = conversations_.Find(title);
    if (!conversation) {
        LogWarning("Talkwork: there is no conversation \"" + title +
                   "\" in the database; check the title (gloam check lists them)");
        return false;
    }
    if (!conversationUI())
        LogWarning("Talkwork: conversation \"" + title +
                   "\" plays without a conversation UI; connect one (ConnectDialogueUI or "
                   "displaySettings.dialogueUI)");
    return runner_->Start(*conversation, actor, conversant);
}

void TalkworkController::StopConversation() {
    if (runner_) runner_->Stop();
}

bool TalkworkController::isConversationActive() const {
    return runner_ && runner_->active();
}

Ref<Transform> TalkworkController::currentConversant() const {
    return runner_ ? runner_->conversant() : Ref<Transform>{};
}

Ref<Transform> TalkworkController::currentActor() const {
    return runner_ ? runner_->actor() : Ref<Transform>{};
}

// The component is looked up at each call and not cached, so an object set by SetDialogueUI counts
// from the next call on.
ConversationUI* TalkworkController::conversationUI() const {
    GameObject* ui = displaySettings.dialogueUI.Get();
    return ui ? ui->GetComponent<ConversationUI>() : nullptr;
}

// Null is accepted and takes the UI away, so conversations then play unseen. An object without a
// ConversationUI is refused with a warning, and the setting stays as it was.
bool TalkworkController::SetDialogueUI(GameObject* uiObject) {
    if (uiObject && !uiObject->GetComponent<ConversationUI>()) {
        LogWarning("Talkwork: " + uiObject->Path() +
                   " holds no conversation UI (GuiDialogueUI, CanvasDialogueUI or one derived "
                   "from them); the conversation UI in use stays");
        return false;
    }
    displaySettings.dialogueUI = uiObject;
    if (world().trace().On())
        world().trace().Emit("talkwork.ui",
                             {{"obj", uiObject ? TraceValue(uiObject->Path()) : TraceValue()}});
    return true;
}

bool TalkworkController::ChooseResponse(const Response& response) {
    return runner_ && runner_->Choose(response);
}

bool TalkworkController::lineWaitsForContinue() const {
    return runner_ && runner_->waitingForContinue();
}

bool TalkworkController::ContinueLine() {
    return runner_ && runner_->Continue();
}

bool TalkworkController::ChooseResponseAt(int index) {
    return runner_ && runner_->ChooseAt(index);
}

void TalkworkController::BroadcastResponseMenu(const Value& responses) {
    gameObject().BroadcastMessage("OnConversationResponseMenu", responses, false);
    // The first broadcast already reaches a UI that is this object or sits below it, so a second
    // one there would deliver the menu twice. Only a UI outside this object's hierarchy gets its
    // own broadcast.
    GameObject* ui = displaySettings.dialogueUI.Get();
    if (ui && ui != &gameObject() && !ui->transform().IsChildOf(transform()))
        ui->BroadcastMessage("OnConversationResponseMenu", responses, false);
}

bool TalkworkController::SetVariable(const std::string& name, const LuaValue& value) {
    if (!store_) return false;
    const bool ok = store_->SetVariable(name, value);
    if (ok && world().trace().On()) {
        // Traced only once the store has accepted the value. Integers are handled before other
        // numbers and stay 64-bit: 9007199254740993, for one, has no exact double. A value of no
        // listed kind, such as nil, is traced as an empty TraceValue.
        TraceValue shown;
        if (value.IsText())
            shown = value.AsText();
        else if (value.IsBool())
            shown = value.AsBool();
        else if (value.IsInteger())
            shown = std::get<std::int64_t>(value.data);
        else if (value.IsNumber())
            shown = value.AsNumber();
        world().trace().Emit("variable", {{"name", name}, {"value", shown}});
    }
    return ok;
}

void TalkworkController::LogStore(const std::string& message) {
    LogWarning(message);
}

// Pending removals are flushed first; without that, an object destroyed earlier in the same frame
// would be missing its mark in the saved text. Without a store the result is an empty string.
std::string TalkworkController::GetSaveText() {
    if (!store_) return {};
    FlushDestroyed();
    std::string text = store_->GetSaveText();
    if (world().trace().On()) world().trace().Emit("talkwork.save", {{"bytes", text.size()}});
    return text;
}

bool TalkworkController::ApplySaveText(std::string_view text, ResetOption option) {
    if (!store_) return false;
    // Flushed before the text is applied, so the marks belong to the state being replaced. Left
    // pending, they would be written over the applied state at the next Update.
    FlushDestroyed();
    const bool ok = store_->ApplySaveText(text, option);
    if (world().trace().On())
        world().trace().Emit("talkwork.apply",
                             {{"ok", ok}, {"reset", ResetName(option)}, {"bytes", text.size()}});
    return ok;
}

namespace {
std::string CallerName(const Component& caller) {
    return std::string(caller.TypeName()) + " on " + caller.gameObject().Path();
}
} // namespace

bool TalkworkController::RunScript(std::string_view code, const Component& caller) {
    return store_ ? store_->RunScript(code, CallerName(caller)) : false;
}

// Without a store the answer is false, so a condition then counts as not met.
bool TalkworkController::EvaluateCondition(std::string_view code, const Component& caller) {
    return store_ ? store_->EvaluateCondition(code, CallerName(caller)) : false;
}

// Runs the text as a script with this controller as the caller, so the store is given the
// controller's own name and path for it.
bool TalkworkController::RunText(std::string_view text, bool debug) {
    if (!store_) return false;
    if (debug) LogInfo("Talkwork: running " + std::string(text));
    return RunScript(text, *this);
}

// Unlike RunText above, this goes to the store's RunText and names no caller.
bool TalkworkController::RunSavedText(std::string_view text) {
    return store_ ? store_->RunText(text, true) : false;
}

// Gives nullopt without a store, for a key that does not exist and for a text over the limit. A
// key that holds an empty text gives an empty string instead, so callers can tell the two apart.
std::optional<std::string> TalkworkController::ReadSavedText(const std::string& key,
                                                             const Component& caller) {
    if (!store_ || !world().prefs().HasKey(key)) return std::nullopt;
    // The size is asked for before the text is fetched, so an oversized text is never copied into
    // a string here. A text of exactly MaxTextSize bytes is still read.
    const std::size_t size = world().prefs().TextSize(key);
    if (size > store_->MaxTextSize()) {
        caller.LogWarning(CallerName(caller) + ": the saved game in '" + key + "' is " +
                          std::to_string(size) + " bytes, more than the " +
                          std::to_string(store_->MaxTextSize()) +
                          " a save text may be; it was not read");
        return std::nullopt;
    }
    return world().prefs().GetString(key);
}

void TalkworkController::ResetDatabase(ResetOption option) {
    if (!store_) return;
    // Pending removals are dropped, not flushed: they belong to the state being thrown away, and
    // the next Update would otherwise mark objects as destroyed in the fresh one.
    destroyed_.clear();
    store_->ResetDatabase(option);
    if (world().trace().On())
        world().trace().Emit("talkwork.reset", {{"reset", ResetName(option)}});
}

// True means only that the load has begun. The text is applied frames later by RestoreAfterLoad,
// and whether that succeeds is not reported to the caller. When the load cannot start, the text is
// dropped and the store is left alone.
bool TalkworkController::LoadSceneAndApply(const std::string& scene, std::string text) {
    if (!world().scenes().LoadSceneAsync(scene, this)) return false;
    StartStep(RestoreAfterLoad(std::move(text)));
    return true;
}

// The text is taken by value so that the coroutine owns it; a reference would dangle once
// LoadSceneAndApply has returned.
Step TalkworkController::RestoreAfterLoad(std::string text) {
    // The load takes place at the end of a frame; then the new scene's objects start in the
    // next one, and get a second frame for whatever they do once started.
    do {
        // Waits before the first look at IsLoading, so at least one frame passes in any case. If
        // the step finds the load finished when it resumes in frame 10, the two waits below put
        // the apply in frame 12.
        co_await NextFrame{};
    } while (world().scenes().IsLoading());
    co_await NextFrame{};
    co_await NextFrame{};
    ApplySaveText(text, ResetOption::KeepLoadedDatabases);
}

// Only notes the removal; FlushDestroyed decides later whether it counts. A negative scene index
// makes the note count whatever scene is current by then.
void TalkworkController::NoteDestroyed(std::string key, int scene) {
    if (store_) destroyed_.push_back({std::move(key), scene});
}

// The store is used without a check because NoteDestroyed adds nothing while there is none, so a
// list with notes in it implies a store.
void TalkworkController::FlushDestroyed() {
    if (destroyed_.empty()) return;
    // A scene load since the removal gives the current scene a new index.
    const int current = world().currentScene();
    // With scene 4 current, a note from scene 4 or from -1 is written, while one from scene 3 is
    // skipped: that scene has been left since, and its objects are not marked as destroyed.
    for (const DestroyedNote& note : destroyed_)
        if (note.scene < 0 || note.scene == current)
            store_->SetPersistentData(note.key, kDestroyedMark);
    // Skipped notes go too, so a removal from a scene that was left is not looked at again.
    destroyed_.clear();
}

// Detaches first, so one KitHooks holds at most one registration at a time. When no controller
// serves, it returns false with the earlier hooks already gone. kit_ is set only after id_, so a
// set kit_ means that id_ belongs to its store.
bool KitHooks::Attach(const Component& owner, VariableStore::Hook record,
                      VariableStore::Hook apply) {
    Detach();
    TalkworkController* kit = TalkworkController::Find(owner.world());
    if (!kit) return false;
    id_ = kit->store().AddPersistentHooks(std::move(record), std::move(apply));
    kit_ = kit;
    return true;
}

// Hooks are removed only while the kit is still there and serving, since its store is needed for
// that. Clearing kit_ makes a second call do nothing, and the old id_ is not used again until
// Attach replaces it.
void KitHooks::Detach() {
    if (TalkworkController* kit = kit_.Get(); kit && kit->serving())
        kit->store().RemovePersistentHooks(id_);
    kit_ = nullptr;
}

} // namespace gloam::talkwork
