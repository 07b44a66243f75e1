// The dialogue kit's controller: one serving controller per game, the store and its log, the
// save text calls, and the level manager's resume step.
#include "kits/talkwork/TalkworkController.h"

#include "kits/talkwork/DialogueDatabase.h"
#include "kits/talkwork/Localization.h"

namespace gloam::talkwork {
namespace {
const char* ResetName(ResetOption option) {
    return option == ResetOption::RevertToDefaultDatabase ? "revert to default database"
                                                          : "keep loaded databases";
}
} // namespace

std::span<const char* const> EnumNames(ContinueButtonMode) {
    static const char* const names[] = {"Never", "Always", "Optional"};
    return names;
}

void LocalizationSettings::Visit(SettingsVisitor& v) {
    v("language", language);
    v("useSystemLanguage", useSystemLanguage);
    v.AssetField("textTable", textTable, AssetKind::Lexicon);
    v("useDefaultForUndefined", useDefaultForUndefined);
}

void SubtitleSettings::Visit(SettingsVisitor& v) {
    v("continueButton", continueButton);
}

void DisplaySettings::Visit(SettingsVisitor& v) {
    v("localizationSettings", localizationSettings);
    v("subtitleSettings", subtitleSettings);
}

void TalkworkController::Visit(SettingsVisitor& v) {
    v.AssetField("initialDatabase", initialDatabase, AssetKind::Database);
    v("displaySettings", displaySettings);
    v("addNewEntriesOnApply", addNewEntriesOnApply);
}

const OpTable& TalkworkController::Ops() const {
    static const OpTable table{Bind("RunLua", &TalkworkController::RunLua)};
    return table;
}

TalkworkController* TalkworkController::Find(const World& world) {
    // The serving controller was made before any duplicate, so it is usually the first found.
    TalkworkController* first = world.FindFirst<TalkworkController>();
    if (!first || first->serving()) return first;
    for (TalkworkController* c : world.FindAll<TalkworkController>())
        if (c->serving()) return c;
    return nullptr;
}

TalkworkController* TalkworkController::Require(const Component& user) {
    if (TalkworkController* kit = Find(user.world())) return kit;
    user.LogError(std::string(user.TypeName()) + " on " + user.gameObject().Path() +
                  ": no TalkworkController is set up in the loaded scenes; add one to the scene");
    return nullptr;
}

void TalkworkController::Awake() {
    if (Find(world())) {
        // One kit serves the game: this scene's controller gives way to the one kept alive.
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
            } else {
                for (const std::string& error : loaded.errors)
                    LogError("Talkwork: " + error);
                LogError("Talkwork: database '" + initialDatabase->name +
                         "' did not load; the store starts empty");
            }
        }
    }
    VariableStoreSettings settings;
    settings.addNewDatabaseEntriesOnApply = addNewEntriesOnApply;
    store_ = std::make_unique<VariableStore>(std::move(database), settings,
                                             [this](std::string message) { LogStore(message); });
    world().scenes().DontDestroyOnLoad(gameObject());
    const LocalizationSettings& loc = displaySettings.localizationSettings;
    if (loc.useSystemLanguage)
        SetCurrentLanguage(world(), SystemLanguage());
    else if (!loc.language.empty())
        SetCurrentLanguage(world(), loc.language);
}

void TalkworkController::Update() {
    FlushDestroyed();
}

void TalkworkController::LogStore(const std::string& message) {
    LogWarning(message);
}

std::string TalkworkController::GetSaveText() {
    if (!store_) return {};
    FlushDestroyed();
    std::string text = store_->GetSaveText();
    if (world().trace().On()) world().trace().Emit("talkwork.save", {{"bytes", text.size()}});
    return text;
}

bool TalkworkController::ApplySaveText(std::string_view text, ResetOption option) {
    if (!store_) return false;
    FlushDestroyed();
    const bool ok = store_->ApplySaveText(text, option);
    if (world().trace().On())
        world().trace().Emit("talkwork.apply",
                             {{"ok", ok}, {"reset", ResetName(option)}, {"bytes", text.size()}});
    return ok;
}

bool TalkworkController::RunText(std::string_view text, bool debug) {
    if (!store_) return false;
    if (debug) LogInfo("Talkwork: running " + std::string(text));
    return store_->RunTextAtomically(text);
}

bool TalkworkController::RunSavedText(std::string_view text) {
    return store_ ? store_->RunTextAtomically(text, true) : false;
}

void TalkworkController::ResetDatabase(ResetOption option) {
    if (!store_) return;
    destroyed_.clear();
    store_->ResetDatabase(option);
    if (world().trace().On())
        world().trace().Emit("talkwork.reset", {{"reset", ResetName(option)}});
}

bool TalkworkController::LoadSceneAndApply(const std::string& scene, std::string text) {
    if (!world().scenes().LoadSceneAsync(scene)) return false;
    StartStep(RestoreAfterLoad(std::move(text)));
    return true;
}

Step TalkworkController::RestoreAfterLoad(std::string text) {
    // The load takes place at the end of a frame; then the new scene's objects start in the
    // next one, and get a second frame for whatever they do once started.
    do {
        co_await NextFrame{};
    } while (world().scenes().IsLoading());
    co_await NextFrame{};
    co_await NextFrame{};
    ApplySaveText(text, ResetOption::KeepLoadedDatabases);
}

void TalkworkController::NoteDestroyed(std::string key, int scene) {
    if (store_) destroyed_.push_back({std::move(key), scene});
}

void TalkworkController::FlushDestroyed() {
    if (destroyed_.empty()) return;
    // A scene load since the removal gives the current scene a new index.
    const int current = world().currentScene();
    for (const DestroyedNote& note : destroyed_)
        if (note.scene < 0 || note.scene == current)
            store_->SetPersistentData(note.key, kDestroyedMark);
    destroyed_.clear();
}

bool KitHooks::Attach(const Component& owner, VariableStore::Hook record,
                      VariableStore::Hook apply) {
    Detach();
    TalkworkController* kit = TalkworkController::Find(owner.world());
    if (!kit) return false;
    id_ = kit->store().AddPersistentHooks(std::move(record), std::move(apply));
    kit_ = kit;
    return true;
}

void KitHooks::Detach() {
    if (TalkworkController* kit = kit_.Get(); kit && kit->serving())
        kit->store().RemovePersistentHooks(id_);
    kit_ = nullptr;
}

} // namespace gloam::talkwork
