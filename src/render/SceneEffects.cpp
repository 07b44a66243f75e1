// What is drawn over the lit shapes: decal and effect quads, trail ribbons and glows, and the
// debug overlay (wireframes, trigger volumes, rays).
#include "render/SceneRenderer.h"

#include <algorithm>
#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>
#include <tuple>

namespace gloam::render {

// Draws the blended layers over the depth that the lit shapes left, then the optional overlay.
// Quads without glow go through the lit programs in runs that share a light mask; ribbons, glows
// and debug lines are built as loose vertices and drawn with the flat program through UseFlat. The
// passes share the instance batches and one dynamic buffer, so each must issue its draws before
// the next one uploads. They count on the blend function, depth test and light set that DrawScene
// prepares first.
void SceneRenderer::DrawQuads(const SceneView& view) {
    // Decals are lit like the surface they sit on; effects face the camera.
    const Vec3 right = view.camera.rotation * Vec3(1, 0, 0);
    const Vec3 up = view.camera.rotation * Vec3(0, 1, 0);
    const Vec3 back = view.camera.rotation * Vec3(0, 0, -1);
    std::vector<std::tuple<uint32_t, size_t>> order;
    std::vector<Instance> quads;
    for (const QuadItem& q : view.quads) {
        if (q.glow) continue;
        Mat4 m = q.model;
        if (q.billboard) {
            m = Mat4(1);
            // The columns are the quad's axes in the world: two scaled by its size, then a unit
            // axis pointing back at the viewer, then its centre.
            m[0] = Vec4(right * q.size, 0);
            m[1] = Vec4(up * q.size, 0);
            m[2] = Vec4(back, 0);
            m[3] = Vec4(q.center, 1);
        }
        order.emplace_back(LightMask(view, {q.center, q.size}), quads.size());
        quads.push_back(MakeInstance(m, q.color, 0.05f, 8));
    }
    if (quads.empty()) return;
    // Sorting by mask makes each light group one contiguous run; stability keeps the view's order
    // within a group, which blending depends on. Masks 3, 1, 3 become 1, 3, 3 and take two draws.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    // This reuses the lit shapes' batch storage, whose draws are already issued; batches_.runs no
    // longer describes the instances from here on.
    batches_.instances.clear();
    for (const auto& [mask, i] : order)
        batches_.instances.push_back(quads[i]);
    meshes_.Upload(batches_.instances);
    glEnable(GL_BLEND);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pulls the quads slightly towards the viewer in depth, so a decal lying in a wall's plane
    // doesn't flicker against it.
    glPolygonOffset(-1, -1);
    // Quads are tested against depth but don't write it, so they can't hide one another or the
    // ribbons drawn next.
    glDepthMask(GL_FALSE);
    for (size_t first = 0; first < order.size();) {
        size_t end = first;
        while (end < order.size() && std::get<0>(order[end]) == std::get<0>(order[first]))
            ++end;
        lit_.Use(Arrangement(std::get<0>(order[first])), soft_, frame_);
        meshes_.DrawInstanced(meshes_.quad(), first, end - first);
        first = end;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
}

// Leaves the program, vertex array and data bound for the caller's draw calls. Vertices are seven
// floats each, position then RGBA, matching the layout set in the constructor; each call replaces
// the buffer's whole contents.
void SceneRenderer::UseFlat(const SceneView& view, const std::vector<float>& vertices) {
    // Position and colour per vertex, uploaded for this draw only.
    glUseProgram(flatProgram_);
    const Mat4 vp = view.camera.projection * view.camera.view;
    glUniformMatrix4fv(flatViewProj_, 1, GL_FALSE, glm::value_ptr(vp));
    glBindVertexArray(dynamicVao_);
    glBindBuffer(GL_ARRAY_BUFFER, dynamicVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
                 vertices.data(), GL_STREAM_DRAW);
}

void SceneRenderer::DrawRibbons(const SceneView& view) {
    // Ribbons and glows are built on the CPU each frame in world space, facing the camera.
    std::vector<float> v;
    auto push = [&v](Vec3 p, Vec4 c) { v.insert(v.end(), {p.x, p.y, p.z, c.x, c.y, c.z, c.w}); };
    const Vec3 eye = view.camera.position;
    std::vector<std::pair<size_t, size_t>> strips;
    for (const RibbonItem& r : view.ribbons) {
        // Offsets are counted in vertices, hence the division by seven floats.
        const size_t start = v.size() / 7;
        for (size_t i = 0; i < r.points.size(); ++i) {
            const Vec3 p = r.points[i];
            // The direction at a point runs from its previous to its next neighbour, with the ends
            // standing in for themselves, so bends stay smooth.
            const Vec3 along =
                r.points[std::min(i + 1, r.points.size() - 1)] - r.points[i > 0 ? i - 1 : 0];
            Vec3 side = glm::cross(along, eye - p);
            const float len = glm::length(side);
            // The cross product vanishes for a lone point or a ribbon seen end on; a fixed side
            // avoids dividing by zero.
            side = len > 1e-6f ? side / len : Vec3(0, 1, 0);
            // Opacity grows along the ribbon: four points get 0.25, 0.5, 0.75 and 1 of the
            // colour's alpha, so the first point is the faintest.
            const float t = static_cast<float>(i + 1) / static_cast<float>(r.points.size());
            const Vec4 c(r.color.x, r.color.y, r.color.z, r.color.w * t);
            push(p + side * r.widths[i] * 0.5f, c);
            push(p - side * r.widths[i] * 0.5f, c);
        }
        strips.emplace_back(start, v.size() / 7 - start);
    }
    const Vec3 right = view.camera.rotation * Vec3(1, 0, 0);
    const Vec3 up = view.camera.rotation * Vec3(0, 1, 0);
    const size_t glowStart = v.size() / 7;
    for (const QuadItem& q : view.quads) {
        if (!q.glow) continue;
        const Vec3 a = right * q.size * 0.5f, b = up * q.size * 0.5f;
        const Vec3 c[6] = {q.center - a - b, q.center + a - b, q.center + a + b,
                           q.center - a - b, q.center + a + b, q.center - a + b};
        for (const Vec3& p : c)
            push(p, q.color);
    }
    const size_t glowCount = v.size() / 7 - glowStart;
    if (v.empty()) return;
    UseFlat(view, v);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (auto [first, count] : strips)
        glDrawArrays(GL_TRIANGLE_STRIP, static_cast<int>(first), static_cast<int>(count));
    // Glows add their light to what is behind them, so their order doesn't matter. The usual
    // function is put back below because the trigger volumes blend with it.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    if (glowCount)
        glDrawArrays(GL_TRIANGLES, static_cast<int>(glowStart), static_cast<int>(glowCount));
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_TRUE);
}

void SceneRenderer::DrawLines(const SceneView& view) {
    if (view.lines.empty()) return;
    std::vector<float> v;
    for (const DebugLine& l : view.lines)
        for (const Vec3& p : {l.a, l.b})
            v.insert(v.end(), {p.x, p.y, p.z, l.color.x, l.color.y, l.color.z, l.color.w});
    UseFlat(view, v);
    // Lines show through walls.
    glDisable(GL_DEPTH_TEST);
    glDrawArrays(GL_LINES, 0, static_cast<int>(v.size() / 7));
    glEnable(GL_DEPTH_TEST);
}

void SceneRenderer::DrawDebug(const SceneView& view) {
    // Wireframes show unlit at full strength: no lights, bright ambient, no fog; colliders
    // coloured by kind, then trigger volumes as translucent green.
    std::vector<const ShapeItem*> items;
    std::vector<ShapeItem> tinted = view.wireframes;
    for (ShapeItem& s : tinted) {
        s.material.color = s.trigger   ? Vec4(0.3f, 1.0f, 0.4f, 1)
                           : s.dynamic ? Vec4(0.3f, 0.8f, 1, 1)
                                       : Vec4(0.9f, 0.9f, 0.9f, 1);
        // Items point into tinted, which must not grow or shrink until the batches are built.
        items.push_back(&s);
    }
    LitFrame bright = frame_;
    // Each altered copy of the frame gets a stamp of its own, and frame_ keeps the count so that
    // the next frame's lights carry on from it.
    bright.stamp = ++frame_.stamp;
    bright.ambient = Vec3(2.5f);
    bright.fog = 0;
    const bool desktop = CurrentDialect() == GlslDialect::Desktop;
    batches_.Build(meshes_, items, {});
    meshes_.Upload(batches_.instances);
    // OpenGL ES has no polygon mode, so there the shapes are drawn filled.
    if (desktop) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glDisable(GL_DEPTH_TEST);
    lit_.Use({}, false, bright);
    for (const Batch& b : batches_.runs)
        meshes_.DrawInstanced(*b.mesh, b.first, b.count);
    if (desktop) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    std::vector<ShapeItem> triggers;
    for (const ShapeItem& s : view.wireframes)
        if (s.trigger) {
            triggers.push_back(s);
            triggers.back().material.color = Vec4(0.15f, 0.45f, 0.2f, 0.25f);
        }
    items.clear();
    // Pointers are taken only once the list is complete, since push_back may move its elements.
    for (const ShapeItem& s : triggers)
        items.push_back(&s);
    LitFrame faint = bright;
    faint.stamp = ++frame_.stamp;
    faint.ambient = Vec3(1.5f);
    batches_.Build(meshes_, items, {});
    meshes_.Upload(batches_.instances);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    lit_.Use({}, false, faint);
    for (const Batch& b : batches_.runs)
        meshes_.DrawInstanced(*b.mesh, b.first, b.count);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    DrawLines(view);
}

} // namespace gloam::render
