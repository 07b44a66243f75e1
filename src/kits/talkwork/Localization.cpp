// The current language kept per world, its watches, and the lexicon cache.
#include "kits/talkwork/Localization.h"

#include "host/World.h"
#include "kits/talkwork/TalkworkController.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace gloam::talkwork {

namespace {
// One per world, fetched through KitState, so the setter, the watches and the lexicon cache below
// all share it.
struct LanguageState {
    std::string current;
    struct Entry {
        uint64_t id;
        LanguageWatch::Callback callback;
    };
    std::vector<Entry> watches;
    // Ids only grow and are not reused, so an id noted before the callbacks run can't match a
    // watch attached meanwhile.
    uint64_t nextId = 1;
    // Keyed by asset: game.json assets stay where they are for the engine's life.
    std::map<const Asset*, std::unique_ptr<Lexicon>> lexicons;
};
} // namespace

const std::string& CurrentLanguage(World& world) {
    return world.KitState<LanguageState>().current;
}

void SetCurrentLanguage(World& world, std::string_view code) {
    LanguageState& state = world.KitState<LanguageState>();
    // Also ends the recursion when a callback sets the code that is already current.
    if (state.current == code) return;
    // Stored before the callbacks run, so one that looks up texts already gets the new language.
    state.current = std::string(code);
    if (world.trace().On()) world.trace().Emit("talkwork.language", {{"language", code}});
    // A callback may attach or detach watches: run those present now, if still attached.
    std::vector<uint64_t> ids;
    for (const auto& e : state.watches)
        ids.push_back(e.id);
    // A callback may set the language again; the copy gives every watch of this round the same
    // code.
    const std::string now = state.current;
    for (uint64_t id : ids) {
        // Searched afresh for each id, since a callback may have moved the entries: with ids 1, 2,
        // 3, if 1 detaches 2, the search for 2 finds nothing and 3 still runs.
        for (const auto& e : state.watches) {
            if (e.id != id) continue;
            LanguageWatch::Callback callback = e.callback; // the entry may go while it runs
            callback(now);
            // Leaving at once is required: the callback may have changed the vector, which
            // invalidates this loop's iterators and `e`.
            break;
        }
    }
}

void LanguageWatch::Attach(World& world, Callback callback) {
    // Attaching again replaces the old callback, and the new id goes to the end of the order.
    Detach();
    LanguageState& state = world.KitState<LanguageState>();
    id_ = state.nextId++;
    state.watches.push_back({id_, std::move(callback)});
    world_ = &world;
}

void LanguageWatch::Detach() {
    // A null world_ marks a detached watch, so the destructor may follow an explicit Detach.
    if (!world_) return;
    auto& watches = world_->KitState<LanguageState>().watches;
    std::erase_if(watches, [this](const LanguageState::Entry& e) { return e.id == id_; });
    world_ = nullptr;
}

const Lexicon* GetLexicon(World& world, const Asset* asset) {
    if (!asset) return nullptr;
    LanguageState& state = world.KitState<LanguageState>();
    auto it = state.lexicons.find(asset);
    if (it != state.lexicons.end()) return it->second.get();
    std::unique_ptr<Lexicon> lexicon;
    // An asset of another type gives null here and is reported like one with an empty file name.
    const auto* plain = dynamic_cast<const PlainAsset*>(asset);
    if (!plain || plain->file.empty()) {
        world.log().Error("Talkwork: lexicon '" + asset->name +
                          "' names no file in game.json (\"lexicons\": {\"" + asset->name +
                          "\": \"lexicons/" + asset->name + ".json\"})");
    } else {
        LexiconLoadResult loaded = LoadLexiconFile(world.assets().folder(), plain->file);
        if (loaded) {
            lexicon = std::make_unique<Lexicon>(std::move(*loaded.lexicon));
            lexicon->name = asset->name;
        } else {
            for (const LexiconProblem& p : loaded.problems)
                world.log().Error("Talkwork: " + p.Text());
            world.log().Error("Talkwork: lexicon '" + asset->name +
                              "' did not load; run gloam check");
        }
    }
    // A failed load is stored as null, so later calls find it and neither read nor log again. The
    // map holds pointers, so a returned Lexicon stays put as others are added.
    return state.lexicons.emplace(asset, std::move(lexicon)).first->second.get();
}

bool UseDefaultForUndefined(World& world) {
    TalkworkController* kit = TalkworkController::Find(world);
    return !kit || kit->displaySettings.localizationSettings.useDefaultForUndefined;
}

std::string GetText(World& world, const Lexicon& lexicon, std::string_view field) {
    if (CurrentLanguage(world) == kPseudoLanguage)
        return PseudoText(lexicon.GetText(field, "", false));
    return lexicon.GetText(field, CurrentLanguage(world), UseDefaultForUndefined(world));
}

std::string PseudoText(std::string_view text) {
    static const std::pair<char, const char*> kAccents[] = {
        {'a', "á"}, {'c', "ç"}, {'e', "é"}, {'i', "í"}, {'n', "ñ"}, {'o', "ö"},
        {'u', "ü"}, {'y', "ý"}, {'A', "Å"}, {'C', "Ç"}, {'E', "É"}, {'I', "Í"},
        {'N', "Ñ"}, {'O', "Ö"}, {'U', "Ü"}, {'Y', "Ý"}};
    std::string out;
    size_t characters = 0;
    bool inMarkup = false;
    for (char c : text) {
        // Set before the accent lookup and cleared after the count, so both brackets belong to the
        // markup. Without a closing bracket, the rest stays plain and uncounted.
        if (c == '[') inMarkup = true;
        const char* accented = nullptr;
        if (!inMarkup)
            for (const auto& [plain, with] : kAccents)
                if (c == plain) accented = with;
        out += accented ? accented : std::string(1, c);
        // Characters shown, not bytes: continuation bytes of UTF-8 are not counted.
        if (!inMarkup && (static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
        if (c == ']') inMarkup = false;
    }
    // Four tenths of the count, rounded up: 4 characters give 25 / 10 = 2 dots, 1 gives 1, and an
    // empty text gets none.
    for (size_t pad = (characters * 4 + 9) / 10; pad > 0; --pad)
        out += "·";
    return out;
}

std::string SystemLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        const std::string locale(value);
        // Ends the search: LC_ALL=C gives "en" even when LANG names another language.
        if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) return "en";
        std::string code;
        // Takes the leading letters only, in lower case: "pt_BR.UTF-8" gives "pt". A value that
        // starts with something else leaves the code empty, and the next variable is tried.
        for (char c : locale) {
            if (!std::isalpha(static_cast<unsigned char>(c))) break;
            code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (!code.empty()) return code;
    }
    return "en";
}

} // namespace gloam::talkwork
