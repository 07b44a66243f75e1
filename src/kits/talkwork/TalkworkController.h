// The dialogue kit set up in a scene: its variable store built from the game's database, its
// display settings and the save text calls. The first controller alive serves the whole game and
// outlives scene loads; a controller in a later scene removes its object.
#pragma once

#include "host/ConversationInput.h"
#include "host/World.h"
#include "kits/talkwork/Conversation.h"
#include "kits/talkwork/Localization.h"
#include "kits/talkwork/VariableStore.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gloam::talkwork {

// Whether a line waits for the continue button: never (it ends after its time), always, or
// one of the optional modes: Optional (either ends it), OptionalBeforeResponseMenu (it waits,
// except the line before a response menu, which either ends) and NotBeforeResponseMenu (it
// waits, except the line before a response menu, which ends after its time).
enum class ContinueButtonMode {
    Never,
    Always,
    Optional,
    OptionalBeforeResponseMenu,
    NotBeforeResponseMenu
};
std::span<const char* const> EnumNames(ContinueButtonMode);

// The display settings' localisation section. The serving controller applies it to the
// kit's current language (Localization.h) when it wakes.
struct LocalizationSettings {
    std::string language; // the conversations' language code ("en", "ru"); empty: the default
    bool useSystemLanguage = false; // take the machine's locale instead of `language`
    // The text table that label localisers read when they are given none (game.json
    // "lexicons").
    const Asset* textTable = nullptr;
    // A text missing or empty in the current language shows the table's first column.
    bool useDefaultForUndefined = true;
    void Visit(SettingsVisitor& v);
};

struct SubtitleSettings {
    ContinueButtonMode continueButton = ContinueButtonMode::Never;
    float minSubtitleSeconds = 2;      // the shortest time a line stays
    float subtitleCharsPerSecond = 30; // reading speed that sets a longer line's time
    float responseTimeout = 0;         // seconds a response menu waits; 0: no limit
    void Visit(SettingsVisitor& v);
};

struct DisplaySettings {
    // The object whose conversation UI shows the conversations; none: they play unseen.
    Ref<GameObject> dialogueUI;
    LocalizationSettings localizationSettings;
    SubtitleSettings subtitleSettings;
    void Visit(SettingsVisitor& v);
};

class ConversationRunner;
class ConversationUI;
struct Response;

class TalkworkController : public Behaviour, public ConversationInput {
    GLOAM_COMPONENT(TalkworkController)
    static constexpr FramePass kPasses = FramePass::Update;

public:
    TalkworkController();
    ~TalkworkController() override;

    // The game.json database (under "databases") the store starts from; none: an empty one.
    const Asset* initialDatabase = nullptr;
    DisplaySettings displaySettings;
    // When a save text is applied, also add what the database has gained since it was saved.
    bool addNewEntriesOnApply = true;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    const OpTable& Ops() const override;

    // The controller serving the world's loaded scenes; nullptr when none is set up.
    static TalkworkController* Find(const World& world);
    // As Find; when there is none, logs an error naming `user` and answers nullptr.
    static TalkworkController* Require(const Component& user);

    // Whether this controller is the one that serves the game (not a duplicate on its way out).
    bool serving() const { return store_ != nullptr; }
    // Only for the serving controller.
    VariableStore& store() { return *store_; }

    // The persistent components record their state first; then the whole store as one text.
    std::string GetSaveText();
    // Resets with `option`, runs the text, completes the tables and lets the persistent
    // components take their state back. A text that fails leaves everything as it was.
    bool ApplySaveText(std::string_view text, ResetOption option);
    // The game's own Lua, run for the component `caller` (a scene script, a dialogue entry's
    // script or condition): every library function, under the store's trusted budgets; one
    // that fails or is stopped is reported naming the object and component that ran it
    // (see VariableStore::RunScript and EvaluateCondition).
    bool RunScript(std::string_view code, const Component& caller);
    bool EvaluateCondition(std::string_view code, const Component& caller);
    // RunScript for this controller. With `debug`, the text is logged before it runs.
    bool RunText(std::string_view text, bool debug = false);
    // A text from the preference store (a saved game): only the plain data it leaves in the
    // saved tables is taken into the store, whole or not at all (see VariableStore::RunText).
    bool RunSavedText(std::string_view text);
    void ResetDatabase(ResetOption option);
    // The text of the preference `key` (a saved game), measured before it is read: nothing,
    // with a warning naming `caller`, when it is missing or larger than a save text may be.
    std::optional<std::string> ReadSavedText(const std::string& key, const Component& caller);
    // The scene binding for scripts: RunText with debug output off.
    void RunLua(const std::string& luaCode) { RunText(luaCode); }

    // Loads `scene`, waits for the load and two more frames, then applies `text`: the level
    // manager's resume. The step belongs to this controller, which outlives the scene it leaves.
    bool LoadSceneAndApply(const std::string& scene, std::string text);

    // What a destroyed object's persistent record holds.
    static constexpr const char* kDestroyedMark = "destroyed";
    // A persistent object removed at `scene` (its object's scene index). Recorded as destroyed
    // only if that scene is still loaded afterwards: leaving a scene removes its objects too.
    void NoteDestroyed(std::string key, int scene);

    // ---- conversations
    const ConversationDatabase& conversations() const { return conversations_; }
    const std::vector<std::string>& questNames() const { return questNames_; }
    // The language lines are shown in: the kit's current language, else the database's default.
    std::string language() const;
    // Starts the conversation titled `title` between `actor` and `conversant` (either may be
    // none); false (and a message) when there is no such conversation or one is running.
    bool StartConversation(const std::string& title, Transform* actor, Transform* conversant);
    void StopConversation();
    bool isConversationActive() const;
    // The transform of the running conversation's conversant; none when there is none.
    Ref<Transform> currentConversant() const;
    Ref<Transform> currentActor() const;
    // The conversation UI in use: the one on displaySettings.dialogueUI.
    ConversationUI* conversationUI() const;
    // Makes the conversation UI on `uiObject` the one used from now on. An object without one
    // is refused with a message and the UI in use stays.
    bool SetDialogueUI(GameObject* uiObject);
    // The player's pick from the response menu on screen.
    bool ChooseResponse(const Response& response);
    bool ContinueLine() override;
    // Whether the line on screen waits for the continue button now.
    bool lineWaitsForContinue() const;
    bool ChooseResponseAt(int index) override;
    // Sends "OnConversationResponseMenu" to this object and all below it, and to the UI's
    // object and all below it when that lies elsewhere.
    void BroadcastResponseMenu(const Value& responses);
    // Sets a dialogue variable, traced.
    bool SetVariable(const std::string& name, const LuaValue& value);
    // Scene bindings.
    void SetLanguage(const std::string& code) { SetCurrentLanguage(world(), code); }
    void StartConversationNamed(const std::string& title) {
        StartConversation(title, nullptr, nullptr);
    }

    void Awake() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    Step RestoreAfterLoad(std::string text);
    void FlushDestroyed();
    void LogStore(const std::string& message);

    struct DestroyedNote {
        std::string key;
        int scene;
    };
    std::unique_ptr<VariableStore> store_;
    std::vector<DestroyedNote> destroyed_;
    ConversationDatabase conversations_;
    std::vector<std::string> questNames_;
    std::unique_ptr<ConversationRunner> runner_;
};

// A kit component's record and apply hooks on the serving controller, kept from Attach until
// Detach. Its owner detaches in OnDestroy: a handle is all it keeps of the controller, so a
// controller removed first is simply gone.
class KitHooks {
public:
    // False when no controller serves the world (nothing is attached then).
    bool Attach(const Component& owner, VariableStore::Hook record, VariableStore::Hook apply);
    void Detach();
    bool attached() const { return kit_.Get() != nullptr; }

private:
    Ref<TalkworkController> kit_;
    VariableStore::HookId id_ = 0;
};

} // namespace gloam::talkwork
