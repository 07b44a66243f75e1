// Message texts built from pieces in one call: `Concat({"Door on ", path, ": no clip"})`. The
// joining is compiled once (Text.cpp), so a component that words many messages does not carry
// the string code of every `+` in each of them.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace gloam {

std::string Concat(std::initializer_list<std::string_view> parts);

} // namespace gloam
