// A trail behind a moving object: the points its object passed in the last `time` seconds of
// game time, drawn as a ribbon from `startWidth` at the object to `endWidth` at the oldest
// point, coloured by its own material's "_TintColor". The trace gets a "trail" line whenever
// that colour's alpha changes.
#pragma once

#include "host/Material.h"
#include "host/Renderer.h"

#include <deque>

namespace gloam {

class TrailRenderer : public Renderer {
    GLOAM_COMPONENT(TrailRenderer)
    static constexpr FramePass kPasses = FramePass::Update;

public:
    float time = 5;                 // seconds a point stays
    float startWidth = 1;           // at the newest point
    float endWidth = 0;             // at the oldest point
    float minVertexDistance = 0.1f; // metres between recorded points

    struct Point {
        Vec3 position{0};
        double time = 0; // game time it was recorded at
    };

    TrailRenderer();
    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    void Update() override;

    // This renderer's own material instance.
    Material& material() { return material_; }
    const Material& material() const { return material_; }
    // Oldest first; the object's current position is the last point.
    const std::deque<Point>& points() const { return points_; }
    void Clear() { points_.clear(); }

private:
    void Record();

    Material material_;
    std::deque<Point> points_;
    bool recordQueued_ = false;
};

} // namespace gloam
