// Stand-ins the world uses until the engine attaches its own services: a preference store
// in memory, physics with nothing in it, a scene list with no scenes, an application that
// only records requests.
#pragma once

#include "host/Physics.h"
#include "host/Prefs.h"
#include "host/Services.h"

#include <map>
#include <variant>

namespace gloam {

// Gives a world working defaults for preferences, physics, scenes and application requests, so its
// callers need no null checks. Preferences really store and return values for as long as the
// object lives. Physics drops what it is told and answers every query with nothing or zero. The
// application object remembers a quit request, the last URL and the quality level, and acts on
// none of them.
class World;

// Each key holds one value of one kind; setting it again with another setter replaces both the
// value and the kind.
class MemoryPrefs : public Prefs {
public:
    bool HasKey(std::string_view key) const override { return values_.count(std::string(key)) > 0; }
    Kind KindOf(std::string_view key) const override;
    std::string GetString(std::string_view key) const override;
    int64_t GetInt(std::string_view key) const override;
    double GetFloat(std::string_view key) const override;
    void SetString(std::string_view key, std::string_view value) override {
        // The variant holds an owned string, so the view's text is copied and the caller's buffer
        // may go away afterwards.
        values_[std::string(key)] = std::string(value);
    }
    void SetInt(std::string_view key, int64_t value) override { values_[std::string(key)] = value; }
    void SetFloat(std::string_view key, double value) override {
        values_[std::string(key)] = value;
    }
    void DeleteKey(std::string_view key) override { values_.erase(std::string(key)); }
    void DeleteAll() override { values_.clear(); }
    // Nothing to write out: the map is the only store.
    void Save() override {}
    std::vector<std::string> Keys() const override;

private:
    // Ordered by key, so iteration is alphabetical. The default comparison takes only std::string,
    // which is why each lookup builds one from the view.
    std::map<std::string, std::variant<std::string, int64_t, double>> values_;
};

// Velocities are not remembered: after SetVelocity, GetVelocity still returns zero.
class NullPhysics : public PhysicsService {
public:
    std::optional<RaycastHit> Raycast(const Vec3&, const Vec3&, float, LayerMask, bool) override {
        return std::nullopt;
    }
    std::vector<Collider*> OverlapSphere(const Vec3&, float, LayerMask, bool) override {
        return {};
    }
    void ColliderChanged(Collider&) override {}
    void ColliderRemoved(Collider&) override {}
    void BodyChanged(RigidBody&) override {}
    void BodyRemoved(RigidBody&) override {}
    Vec3 GetVelocity(const RigidBody&) const override { return Vec3(0); }
    void SetVelocity(RigidBody&, const Vec3&) override {}
    Vec3 GetAngularVelocity(const RigidBody&) const override { return Vec3(0); }
    void SetAngularVelocity(RigidBody&, const Vec3&) override {}
    void AddForce(RigidBody&, const Vec3&, ForceMode, const Vec3*) override {}
    void AddTorque(RigidBody&, const Vec3&, ForceMode, bool) override {}
    void ResetMotion(RigidBody&) override {}
    void WakeUp(RigidBody&) override {}
};

class NullScenes : public SceneService {
public:
    // Holds a plain reference, so the world must outlive this service.
    explicit NullScenes(World& w) : world_(w) {}
    bool LoadSceneAsync(std::string_view name, const Component* requester = nullptr) override;
    bool IsLoading() const override { return false; }
    std::string ActiveSceneName() const override { return {}; }
    std::vector<std::string> SceneNames() const override { return {}; }
    GameObject* Instantiate(const Template& t, const Vec3&, const Quat&, Transform*) override;
    void DontDestroyOnLoad(GameObject&) override {}

private:
    World& world_;
};

class NullApp : public AppService {
public:
    // Latches: nothing here sets the flag back to false.
    void Quit() override { quit_ = true; }
    bool QuitRequested() const override { return quit_; }
    void OpenURL(std::string_view url) override { lastUrl = std::string(url); }
    int QualityLevel() const override { return quality_; }
    // Stored without a range check, so QualityLevel can return a number with no entry in
    // QualityNames.
    void SetQualityLevel(int level, bool) override { quality_ = level; }
    std::vector<std::string> QualityNames() const override {
        return {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
    }
    void SetResolution(int, int, bool, int) override {}
    std::string lastUrl;

private:
    bool quit_ = false;
    // Index into QualityNames, counted from 0: 3 is "Good".
    int quality_ = 3;
};

} // namespace gloam
