// Requirement rules: their summaries for the reference and their texts for check and log.
#include "host/Requirements.h"

#include "host/Suggest.h"

#include <algorithm>
#include <cstdio>

namespace gloam {

// Runs a component's rules in one of two modes: without a problem list each rule only leaves its
// summary, with one it is evaluated and its failures are appended. The value rules end in Value or
// Fail, the callback rules pass through Runs first. Element makes a child for one list entry,
// which writes to its parent's lists under a longer prefix.
std::string Requirements::Shown(double d) {
    char buf[32];
    // Six significant digits are kept, so 0.5 stays "0.5" but 1234567 reads "1.23457e+06"; any
    // double fits the buffer.
    std::snprintf(buf, sizeof buf, "%g", d);
    return buf;
}

// Needs an owner attached to an object, so the rules below call it only for a failure found while
// checking.
std::string Requirements::Who() const {
    return std::string(owner_.TypeName()) + " on " + owner_.gameObject().Path();
}

// Keeps the first of equal summaries, in the order the rules ran.
void Requirements::Summary(std::string_view s) {
    if (std::find(summaries_->begin(), summaries_->end(), s) == summaries_->end())
        summaries_->emplace_back(s);
}

// The child borrows the parent's lists, so it must not outlive the parent. Prefixes nest with a
// dot: "A[1]" and "B[0]" give "A[1].B[0]".
Requirements::Requirements(const Requirements& parent, std::string prefix)
    : owner_(parent.owner_), problems_(parent.problems_), names_(parent.names_),
      loadOnly_(parent.loadOnly_), summaries_(parent.summaries_),
      prefix_(parent.prefix_.empty() ? std::move(prefix) : parent.prefix_ + "." + prefix) {}

Requirements Requirements::Element(std::string_view list, size_t index) const {
    std::string prefix(list);
    prefix += '[';
    if (index != kAnyElement) prefix += std::to_string(index);
    prefix += ']';
    return Requirements(*this, std::move(prefix));
}

// Answering false while describing keeps the rule's callback from being called, since its owner
// may have no object yet.
bool Requirements::Runs(std::string_view summary, bool atLoad) {
    if (!checking()) {
        Summary(prefix_.empty() ? std::string(summary) : prefix_ + ": " + std::string(summary));
        return false;
    }
    return atLoad || !loadOnly_;
}

// The callable is used only during this call, so a pointer to the caller's temporary is enough. An
// empty text means the rule holds.
void Requirements::AddText(std::string_view summary, std::string (*call)(const void*),
                           const void* fn, std::string_view setting, bool atLoad) {
    if (!Runs(summary, atLoad)) return;
    std::string found = call(fn);
    if (!found.empty()) problems_->push_back({Path(setting), std::move(found), atLoad});
}

void Requirements::AddTexts(std::string_view summary, std::vector<std::string> (*call)(const void*),
                            const void* fn, std::string_view setting, bool atLoad) {
    if (!Runs(summary, atLoad)) return;
    for (std::string& text : call(fn))
        problems_->push_back({Path(setting), std::move(text), atLoad});
}

std::string Requirements::Name(std::string_view setting) const {
    if (prefix_.empty()) return std::string(setting);
    return prefix_ + "." + std::string(setting);
}

// With prefix "A[2]", setting "B" becomes "/A/2/B", and an empty setting gives "/A/2", the element
// itself. With neither, the result stays empty and stands for the whole component.
std::string Requirements::Path(std::string_view setting) const {
    const std::string name = setting.empty() ? prefix_ : Name(setting);
    std::string out;
    for (char c : name) {
        if (c == '.' || c == '[')
            out += '/';
        else if (c != ']')
            out += c;
    }
    return out.empty() ? out : "/" + out;
}

// Value failures are always marked for the load log, and the value rules do not consult loadOnly_.
void Requirements::Fail(std::string_view setting, std::string text) {
    problems_->push_back({Path(setting), std::move(text), true});
}

void Requirements::Value(std::string_view setting, bool ok, std::string_view shown,
                         std::string_view need, std::string_view why) {
    if (!checking()) return Summary(Name(setting) + " " + std::string(need));
    if (ok) return;
    Fail(setting, Who() + ": " + Name(setting) + " is " + std::string(shown) + " but must be " +
                      std::string(need) + " (" + std::string(why) + ")");
}

void Requirements::Above(std::string_view setting, double value, double low, std::string_view why) {
    // A sound value returns before any text is made: every component of a level passes here
    // as it loads.
    const bool ok = value > low;
    // While describing, even a sound value must go on to Value, which records the summary there.
    // The bound itself fails: 0 with low 0 reads "is 0 but must be above 0".
    if (ok && checking()) return;
    Value(setting, ok, Shown(value), "above " + Shown(low), why);
}

void Requirements::AtLeast(std::string_view setting, double value, double low,
                           std::string_view why) {
    const bool ok = value >= low;
    if (ok && checking()) return;
    Value(setting, ok, Shown(value), "at least " + Shown(low), why);
}

void Requirements::Within(std::string_view setting, double value, double low, double high,
                          std::string_view why) {
    const bool ok = value >= low && value <= high;
    if (ok && checking()) return;
    Value(setting, ok, Shown(value), "from " + Shown(low) + " to " + Shown(high), why);
}

// Equal values pass. A failure is filed under the lower setting, though its text names both.
void Requirements::Ordered(std::string_view lowName, double low, std::string_view highName,
                           double high, std::string_view why) {
    if (!checking()) return Summary(Name(lowName) + " <= " + Name(highName));
    if (low <= high) return;
    Fail(lowName, Who() + ": " + Name(lowName) + " (" + Shown(low) + ") is above " +
                      Name(highName) + " (" + Shown(high) + ") (" + std::string(why) + ")");
}

void Requirements::NotEmpty(std::string_view setting, std::string_view value,
                            std::string_view why) {
    Value(setting, !value.empty(), "empty", "set", why);
}

void Requirements::Known(std::string_view setting, std::string_view kind, const std::string& value,
                         std::string_view summary, std::string_view text) {
    if (!checking()) return Summary(Name(setting) + " " + std::string(summary));
    const std::vector<std::string>* known = Names(kind);
    // Without a name list for this kind nothing can be judged, and an empty value counts as not
    // set; NotEmpty is the rule that demands one.
    if (!known || value.empty()) return;
    if (std::find(known->begin(), known->end(), value) != known->end()) return;
    problems_->push_back({Path(setting), std::string(text) + DidYouMean(value, *known), false});
}

std::vector<Requirements::Problem> RequirementProblems(const Component& c,
                                                       const ContentNames* names, bool loadOnly) {
    // Handing over this list is what puts the rules in checking mode.
    std::vector<Requirements::Problem> problems;
    Requirements r(c, problems, names, loadOnly);
    c.Require(r);
    return problems;
}

} // namespace gloam
