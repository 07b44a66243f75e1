// What a component needs to work, declared once in its `Require`: `gloam check` runs every rule
// on the built scene without playing and reports each failure with its file and JSON path; the
// component reference lists every rule's summary; and the same texts reach the log at run time
// (value rules when the scene loads, part rules from the component itself).
#pragma once

#include "host/Object.h"

#include <string>
#include <string_view>
#include <vector>

namespace gloam {

class Requirements {
public:
    struct Problem {
        std::string setting; // a JSON path below the component ("/Audio/OpenAuido"), or empty
        std::string text;
        bool value = false; // a value rule, which the engine logs when the scene loads
    };

    // Describing: only the summaries are kept; no rule is evaluated and `owner` needs no object.
    explicit Requirements(const Component& owner) : owner_(owner) {}
    // Checking: the failures collect in `problems`.
    Requirements(const Component& owner, std::vector<Problem>& problems)
        : owner_(owner), problems_(&problems) {}

    bool checking() const { return problems_ != nullptr; }
    const std::vector<std::string>& summaries() const { return *summaries_; }

    // A rule the component reports itself when it meets the fault (a part it looks up, an
    // object a handle must name, ...): `problem()` answers the text it logs, or "" when all
    // is well. `setting` is where the fault lies, if one setting holds it.
    template <class F> void Rule(std::string_view summary, F&& problem, std::string_view setting = {}) {
        if (!checking()) return Summary(std::string(summary));
        std::string text = problem();
        if (!text.empty()) problems_->push_back({Path(setting), std::move(text), false});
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
    // Any other rule on values: `ok` for a working value, `need` what a working value is
    // ("a whole number of frames") and `shown` how the scene's value reads.
    void Value(std::string_view setting, bool ok, std::string_view shown, std::string_view need,
               std::string_view why);

    // The rules of each element of a list: `rules(element, requirements)` runs once per element
    // when checking (settings named relative to "List[i]") and once on a default element when
    // describing (as "List[]").
    template <class T, class F> void Each(std::string_view list, const std::vector<T>& items, F&& rules) {
        if (!checking()) {
            Requirements sub(*this, std::string(list) + "[]");
            const T fresh{};
            rules(fresh, sub);
            return;
        }
        for (size_t i = 0; i < items.size(); ++i) {
            Requirements sub(*this, std::string(list) + "[" + std::to_string(i) + "]");
            rules(items[i], sub);
        }
    }

    // "AnimationDoorScript on /Door": how every text names its component.
    std::string Who() const;

private:
    Requirements(const Requirements& parent, std::string prefix)
        : owner_(parent.owner_), problems_(parent.problems_), summaries_(parent.summaries_),
          prefix_(parent.prefix_.empty() ? prefix : parent.prefix_ + "." + prefix) {}
    void Summary(std::string s);
    // "EnemyTag[2].EnemyTagStr" -> "/EnemyTag/2/EnemyTagStr", below the prefix.
    std::string Path(std::string_view setting) const;
    std::string Name(std::string_view setting) const;
    void Fail(std::string_view setting, std::string text);

    const Component& owner_;
    std::vector<Problem>* problems_ = nullptr;
    std::vector<std::string> own_;
    std::vector<std::string>* summaries_ = &own_;
    std::string prefix_;
};

// A component's problems as its rules find them, value rules included; empty when it is sound.
std::vector<Requirements::Problem> RequirementProblems(const Component& c);

} // namespace gloam
