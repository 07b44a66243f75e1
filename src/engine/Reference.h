// The component reference: every registered class with its settings (type, default, unit,
// range, description), its named operations and what it needs to work, read from the classes
// themselves. The same description feeds `gloam components`, docs/components.md and the
// editor schemas, so a new setting appears in all of them without other edits.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace gloam {

class Registry;

// One class: {"type", "settings": [setting...], "ops": [{"name", "arg"}...]}. A setting is
// {"name", "type", "default"?, "text"?, "unit"?, "min"?, "max"?, "choices"?, "asset"?,
// "target"?, "fields"? (a record's), "element"? (a list's)}; "needs" lists what the class's
// requirement rules ask of its object and its values.
nlohmann::json DescribeComponent(const Registry& registry, const std::string& type);
// Every class, by name.
nlohmann::json DescribeComponents(const Registry& registry);

// The terminal text of `gloam components` and the Markdown of docs/components.md.
std::string ReferenceText(const nlohmann::json& components);
std::string ReferenceMarkdown(const nlohmann::json& components);

} // namespace gloam
