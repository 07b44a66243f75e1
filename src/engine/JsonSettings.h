// Settings visitors over JSON: the reader fills a component from its scene-file entry and
// reports every problem with its JSON path; the writer dumps settings under the same names.
#pragma once

#include "engine/Diagnostics.h"
#include "host/Settings.h"

#include <deque>
#include <nlohmann/json.hpp>
#include <set>

namespace gloam {

class Assets;

class JsonReader : public SettingsVisitor {
public:
    // A handle setting waiting for every object of the scene to exist.
    struct PendingHandle {
        std::string objectPath;
        std::string jsonPath;
        std::string typeName;
        std::function<bool(GameObject*)> assign;
    };

    JsonReader(const nlohmann::json& obj, std::string file, std::string jsonPath,
               const Assets& assets, Diagnostics& diag, std::vector<PendingHandle>& pending);
    // Reports keys nobody read, as unknown settings of `typeName`.
    void ReportUnknown(const char* typeName, const std::set<std::string>& ignored);
    // With the game's scene list, settings naming a scene are tested against it (a check);
    // without, any text is taken and the load itself refuses an unknown name.
    void SetSceneNames(const std::vector<std::string>* scenes) { scenes_ = scenes; }

    void Field(std::string_view name, bool& v) override;
    void Field(std::string_view name, int& v) override;
    void Field(std::string_view name, uint32_t& v) override;
    void Field(std::string_view name, float& v) override;
    void Field(std::string_view name, std::string& v) override;
    void Field(std::string_view name, Vec2& v) override;
    void Field(std::string_view name, Vec3& v) override;
    void Field(std::string_view name, Color& v) override;
    void Field(std::string_view name, LayerMask& v) override;
    void EnumField(std::string_view name, int& v, std::span<const char* const> names) override;
    void NameField(std::string_view name, std::string& v, NameKind kind) override;
    void AssetField(std::string_view name, const Asset*& v, AssetKind kind) override;
    void HandleField(std::string_view name, GameObject* current, const char* typeName,
                     std::function<bool(GameObject*)> assign) override;
    bool BeginRecord(std::string_view name) override;
    void EndRecord() override;
    size_t BeginList(std::string_view name, size_t size) override;
    void Element(size_t index) override;
    void EndList() override;

private:
    struct Frame {
        const nlohmann::json* node;
        std::string path;
        std::set<std::string> read;
        size_t index = 0;
        bool present = true;            // false for a record or list whose key is absent
        std::vector<std::string> known; // every setting asked for, present or not
    };
    // The JSON value for a setting, or nullptr when the scene leaves it at its default.
    const nlohmann::json* Lookup(std::string_view name, std::string& path);
    void Error(const std::string& path, const std::string& message) {
        diag_.Add(file_, path, message);
    }
    void CheckUnread(Frame& f, const char* what);

    std::vector<Frame> stack_;
    std::string file_;
    const Assets& assets_;
    Diagnostics& diag_;
    std::vector<PendingHandle>& pending_;
    const std::vector<std::string>* scenes_ = nullptr;
};

class JsonWriter : public SettingsVisitor {
    // Records and lists being written, the settings object at the bottom; a deque, so that
    // `result` stays where it is while records are pushed on top.
    std::deque<nlohmann::json> stack_{nlohmann::json::object()};

public:
    nlohmann::json& result = stack_.front();
    JsonWriter() = default;
    JsonWriter(const JsonWriter&) = delete; // `result` names this writer's own stack
    JsonWriter& operator=(const JsonWriter&) = delete;

    void Field(std::string_view name, bool& v) override { Put(name, v); }
    void Field(std::string_view name, int& v) override { Put(name, v); }
    void Field(std::string_view name, uint32_t& v) override { Put(name, v); }
    void Field(std::string_view name, float& v) override { Put(name, v); }
    void Field(std::string_view name, std::string& v) override { Put(name, v); }
    void Field(std::string_view name, Vec2& v) override { Put(name, nlohmann::json{v.x, v.y}); }
    void Field(std::string_view name, Vec3& v) override {
        Put(name, nlohmann::json{v.x, v.y, v.z});
    }
    void Field(std::string_view name, Color& v) override {
        Put(name, nlohmann::json{v.r, v.g, v.b, v.a});
    }
    void Field(std::string_view name, LayerMask& v) override { Put(name, v.value); }
    void EnumField(std::string_view name, int& v, std::span<const char* const> names) override;
    void AssetField(std::string_view name, const Asset*& v, AssetKind kind) override;
    void HandleField(std::string_view name, GameObject* current, const char* typeName,
                     std::function<bool(GameObject*)> assign) override;
    bool BeginRecord(std::string_view name) override;
    void EndRecord() override;
    size_t BeginList(std::string_view name, size_t size) override;
    void Element(size_t) override {}
    void EndList() override;

private:
    void Put(std::string_view name, nlohmann::json v);
    std::vector<std::string> names_;
};

} // namespace gloam
