// JSON Schemas (draft 2020-12) of the game folder's files, so that an editor validates and
// completes them as they are typed. Scene files and templates take their component entries
// from the component reference, so every registered class and setting is in them.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace gloam {

// File name ("gloam-scene.schema.json", ...) to schema; `components` is DescribeComponents'.
std::map<std::string, nlohmann::json> GameFolderSchemas(const nlohmann::json& components);

} // namespace gloam
