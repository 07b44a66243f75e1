// Cameras: the main camera (tagged "MainCamera"), its field of view, and the mapping between
// world points and screen pixels (origin bottom-left).
#pragma once

#include "host/Object.h"

namespace gloam {

struct Ray {
    Vec3 origin{0};
    Vec3 direction{0, 0, 1};
};

class Camera : public Behaviour {
    GLOAM_COMPONENT(Camera)
public:
    float fieldOfView = 60; // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;

    // The first enabled camera on an active object tagged "MainCamera".
    static Camera* main(World& w);

    Vec3 WorldToScreenPoint(const Vec3& world) const; // z: distance along the view axis
    Vec3 ScreenToWorldPoint(const Vec3& screen) const;
    Ray ScreenPointToRay(const Vec2& screen) const;
    Ray ViewRay() const { return {transform().position(), transform().forward()}; }
};

} // namespace gloam
