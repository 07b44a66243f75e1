// What components reach of the engine beyond the scene model: scene loading, spawning from
// templates, and the application (quit, links, quality, resolution).
#pragma once

#include "host/Math.h"

#include <string>
#include <string_view>
#include <vector>

namespace gloam {

class GameObject;
class Transform;
struct Template;

class SceneService {
public:
    virtual ~SceneService() = default;
    // Starts loading a scene of the game's list by name; it replaces every loaded scene at
    // the end of the frame in which it is ready. A name not in the list is refused with an
    // error in the log (answer false) that names `requester`, the component asking, if any.
    virtual bool LoadSceneAsync(std::string_view name, const Component* requester = nullptr) = 0;
    virtual bool IsLoading() const = 0;
    virtual std::string ActiveSceneName() const = 0;
    virtual std::vector<std::string> SceneNames() const = 0;
    // A copy of a template's object tree at a pose; nullptr (with an error logged) on failure.
    virtual GameObject* Instantiate(const Template& t, const Vec3& position, const Quat& rotation,
                                    Transform* parent = nullptr) = 0;
    // Keeps an object (a root) alive across scene loads.
    virtual void DontDestroyOnLoad(GameObject& root) = 0;
};

class AppService {
public:
    virtual ~AppService() = default;
    // The run ends cleanly after the current frame; the preference store is saved.
    virtual void Quit() = 0;
    virtual bool QuitRequested() const = 0;
    virtual void OpenURL(std::string_view url) = 0;
    // Quality levels are numbered from 0, the cheapest; a level out of range is clamped.
    virtual int QualityLevel() const = 0;
    virtual void SetQualityLevel(int level, bool applyExpensiveChanges) = 0;
    virtual std::vector<std::string> QualityNames() const = 0;
    // The screen then reports this size (World::screen()); a refresh rate of 0 keeps the
    // current one.
    virtual void SetResolution(int width, int height, bool fullScreen, int refreshRate = 0) = 0;
};

} // namespace gloam
