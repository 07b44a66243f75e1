// A settings visitor that reads nothing: it enters every record and walks every list, so that a
// visitor after one kind of setting overrides only the call it wants.
#pragma once

#include "host/Settings.h"

namespace gloam {

class SettingsWalker : public SettingsVisitor {
public:
    void Field(std::string_view, bool&) override {}
    void Field(std::string_view, int&) override {}
    void Field(std::string_view, uint32_t&) override {}
    void Field(std::string_view, float&) override {}
    void Field(std::string_view, std::string&) override {}
    void Field(std::string_view, Vec2&) override {}
    void Field(std::string_view, Vec3&) override {}
    void Field(std::string_view, Color&) override {}
    void Field(std::string_view, LayerMask&) override {}
    void EnumField(std::string_view, int&, std::span<const char* const>) override {}
    void NameField(std::string_view, std::string&, NameKind) override {}
    void AssetField(std::string_view, const Asset*&, AssetKind) override {}
    void HandleField(std::string_view, GameObject*, const char*,
                     std::function<bool(GameObject*)>) override {}
    bool BeginRecord(std::string_view) override { return true; }
    void EndRecord() override {}
    size_t BeginList(std::string_view, size_t size) override { return size; }
    void Element(size_t) override {}
    void EndList() override {}
};

} // namespace gloam
