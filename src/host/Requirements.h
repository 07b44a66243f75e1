// What a component needs to work, declared once in its `Require`: `gloam check` runs every rule
// on the built scene without playing and reports each failure with its file and JSON path; the
// component reference lists every rule's summary; and the same texts reach the log at run time
// (value rules when the scene loads, part rules from the component itself).
#pragma once

#include "host/Object.h"

#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace gloam {

// Names of the game's content that components refer to by text, by kind ("conversation",
// "actor"), known to `gloam check` only.
using ContentNames = std::map<std::string, std::vector<std::string>, std::less<>>;

class Requirements {
public:
    struct Problem {
        std::string setting; // a JSON path below the component ("/Audio/OpenAuido"), or empty
        std::string text;
        bool atLoad = false; // logged by the engine when the scene loads, not by the component
    };

    // Describing: only the summaries are kept; no rule is evaluated and `owner` needs no object.
    explicit Requirements(const Component& owner) : owner_(owner) {}
    // Checking: the failures collect in `problems`.
    // With `loadOnly`, the rules the component reports itself are not run: what a scene load
    // logs needs only the others.
    Requirements(const Component& owner, std::vector<Problem>& problems,
                 const ContentNames* names = nullptr, bool loadOnly = false)
        : owner_(owner), problems_(&problems), names_(names), loadOnly_(loadOnly) {}

    bool checking() const { return problems_ != nullptr; }
    // The content names of a kind, when they are known (see ContentNames).
    const std::vector<std::string>* Names(std::string_view kind) const {
        if (!names_) return nullptr;
        auto it = names_->find(kind);
        return it == names_->end() ? nullptr : &it->second;
    }
    const std::vector<std::string>& summaries() const { return *summaries_; }

    // A rule the component reports itself when it meets the fault (a part it looks up, an
    // object a handle must name, ...): `problem()` answers the text it logs, or "" when all
    // is well (or a list of texts, one per fault). `setting` is where the fault lies, if one
    // setting holds it.
    template <class F>
    void Reported(std::string_view summary, F&& problem, std::string_view setting = {}) {
        Add(summary, problem, setting, false);
    }
    // The same for a fault the component meets silently: the engine logs the text when the
    // scene loads.
    template <class F>
    void Rule(std::string_view summary, F&& problem, std::string_view setting = {}) {
        Add(summary, problem, setting, true);
    }

    // Values that cannot work, each named by its setting ("Range", "Audio.OpenAuido"; inside
    // Each, relative to the element); `why` says what such a value does.
    void Above(std::string_view setting, double value, double low, std::string_view why);
    void AtLeast(std::string_view setting, double value, double low, std::string_view why);
    void Within(std::string_view setting, double value, double low, double high,
                std::string_view why);
    // `lowName`'s value may not exceed `highName`'s.
    void Ordered(std::string_view lowName, double low, std::string_view highName, double high,
                 std::string_view why);
    void NotEmpty(std::string_view setting, std::string_view value, std::string_view why);
    // A text naming content of kind `kind` (see ContentNames): when the names are known, a
    // name not among them is reported with `text` and the closest names.
    void Known(std::string_view setting, std::string_view kind, const std::string& value,
               std::string_view summary, std::string_view text);
    // Any other rule on values: `ok` for a working value, `need` what a working value is
    // ("a whole number of frames") and `shown` how the scene's value reads.
    void Value(std::string_view setting, bool ok, std::string_view shown, std::string_view need,
               std::string_view why);

    // The rules of each element of a list: `rules(element, requirements)` runs once per element
    // when checking (settings named relative to "List[i]") and once on a default element when
    // describing (as "List[]").
    template <class T, class F>
    void Each(std::string_view list, const std::vector<T>& items, F&& rules) {
        if (!checking()) {
            Requirements sub = Element(list, kAnyElement);
            const T fresh{};
            rules(fresh, sub);
            return;
        }
        for (size_t i = 0; i < items.size(); ++i) {
            Requirements sub = Element(list, i);
            rules(items[i], sub);
        }
    }

    // "AnimationDoorScript on /Door": how every text names its component.
    std::string Who() const;
    // A number as an author writes it: 0.5, not 0.500000.
    static std::string Shown(double d);

private:
    Requirements(const Requirements& parent, std::string prefix);
    // The rules of element `index` of `list` ("List[3]"), or of any element ("List[]").
    static constexpr size_t kAnyElement = static_cast<size_t>(-1);
    Requirements Element(std::string_view list, size_t index) const;
    void Summary(std::string_view s);
    // A rule's problem is asked for through a plain function pointer, so the bookkeeping below
    // is compiled once (Requirements.cpp) and a component's Require stays small.
    template <class F>
    void Add(std::string_view summary, F& problem, std::string_view setting, bool atLoad) {
        using Found = decltype(problem());
        const void* fn = &problem;
        if constexpr (std::is_same_v<Found, std::vector<std::string>>) {
            AddTexts(
                summary, [](const void* f) { return (*static_cast<F*>(const_cast<void*>(f)))(); },
                fn, setting, atLoad);
        } else {
            AddText(
                summary,
                [](const void* f) {
                    return std::string((*static_cast<F*>(const_cast<void*>(f)))());
                },
                fn, setting, atLoad);
        }
    }
    // Whether a rule runs now: when describing, it records the summary instead; with
    // `loadOnly`, only the rules the engine logs at load run.
    bool Runs(std::string_view summary, bool atLoad);
    void AddText(std::string_view summary, std::string (*call)(const void*), const void* fn,
                 std::string_view setting, bool atLoad);
    void AddTexts(std::string_view summary, std::vector<std::string> (*call)(const void*),
                  const void* fn, std::string_view setting, bool atLoad);
    // "EnemyTag[2].EnemyTagStr" -> "/EnemyTag/2/EnemyTagStr", below the prefix.
    std::string Path(std::string_view setting) const;
    std::string Name(std::string_view setting) const;
    void Fail(std::string_view setting, std::string text);

    const Component& owner_;
    std::vector<Problem>* problems_ = nullptr;
    const ContentNames* names_ = nullptr;
    bool loadOnly_ = false;
    std::vector<std::string> own_;
    std::vector<std::string>* summaries_ = &own_;
    std::string prefix_;
};

// A component's problems as its rules find them, value rules included; empty when it is sound.
std::vector<Requirements::Problem>
RequirementProblems(const Component& c, const ContentNames* names = nullptr, bool loadOnly = false);

} // namespace gloam
