// Unit meshes built once, and instanced draws from one streamed instance buffer.
#include "render/Meshes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <epoxy/gl.h>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <tuple>

namespace gloam::render {

namespace {

// Builds vertex and index data for boxes, spheres, capsules and a quad, uploads each mesh once,
// and draws many copies with one call. Batches turns shapes into instances sorted into runs; its
// instances must go through Upload before a run's mesh, first and count go to DrawInstanced, since
// first counts within the buffer last uploaded. Runs point at meshes owned by Meshes, so it must
// outlive them; capsules are made on demand, and std::map does not move them as it grows.
void Vertex(std::vector<float>& v, Vec3 p, Vec3 n) {
    v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
}

void BoxGeometry(std::vector<float>& v, std::vector<uint32_t>& idx) {
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vec3& n : normals) {
        // a is an axis at right angles to n: X for the top and bottom faces, Y for the rest. With
        // b = n x a, the corners run counterclockwise seen from outside.
        const Vec3 a = std::fabs(n.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
        const Vec3 b = glm::cross(n, a);
        const auto base = static_cast<uint32_t>(v.size() / 6);
        for (int i = 0; i < 4; ++i) {
            const float s = (i == 0 || i == 3) ? -0.5f : 0.5f;
            const float t = (i < 2) ? -0.5f : 0.5f;
            Vertex(v, n * 0.5f + a * s + b * t, n);
        }
        idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
}

// A sphere of radius `r` whose two halves are pulled `stretch` apart along Y, joined by a
// cylinder: a capsule when stretch > 0, a plain sphere otherwise.
void RoundGeometry(std::vector<float>& v, std::vector<uint32_t>& idx, float r, float stretch,
                   int slices, int stacks) {
    std::vector<std::pair<float, float>> rings; // polar angle, shift along Y
    for (int i = 0; i <= stacks; ++i) {
        const float phi = glm::pi<float>() * static_cast<float>(i) / stacks;
        // The equator ring of a capsule is written twice, moved up and down by half the stretch,
        // and the strip between the two is the cylinder. This needs an even number of stacks: with
        // 16 it happens at i = 8, giving 18 rings instead of 17.
        if (2 * i == stacks && stretch > 0) {
            rings.emplace_back(phi, stretch * 0.5f);
            rings.emplace_back(phi, -stretch * 0.5f);
        } else {
            rings.emplace_back(phi, (2 * i < stacks ? 0.5f : -0.5f) * stretch);
        }
    }
    for (auto [phi, shift] : rings) {
        const float y = std::cos(phi), ring = std::sin(phi);
        for (int j = 0; j <= slices; ++j) {
            const float th = glm::two_pi<float>() * static_cast<float>(j) / slices;
            const Vec3 n(ring * std::cos(th), y, ring * std::sin(th));
            Vertex(v, n * r + Vec3(0, shift, 0), n);
        }
    }
    for (size_t i = 0; i + 1 < rings.size(); ++i)
        for (int j = 0; j < slices; ++j) {
            // Counted from 0, not from what v already holds, so v must come in empty. With 32
            // slices, ring 2, step 5 is vertex 71, and the one below it 104.
            const auto a = static_cast<uint32_t>(i * (slices + 1) + j);
            const auto b = static_cast<uint32_t>(a + slices + 1);
            idx.insert(idx.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
}

} // namespace

Instance MakeInstance(const Mat4& model, const Vec4& color, float specular, float shininess) {
    Instance in;
    std::copy_n(glm::value_ptr(model), 16, in.model);
    // A degenerate (zero-scaled) shape keeps its normals as they are.
    const glm::mat3 m(model);
    // The inverse transpose keeps normals perpendicular under uneven scale: a scale of (2, 1, 1)
    // becomes (0.5, 1, 1) for normals. It can change their length, so the results need not be unit
    // vectors.
    const glm::mat3 n =
        std::fabs(glm::determinant(m)) > 1e-12f ? glm::transpose(glm::inverse(m)) : glm::mat3(1);
    std::copy_n(glm::value_ptr(n), 9, in.normal);
    std::copy_n(glm::value_ptr(color), 4, in.color);
    in.material[0] = specular;
    in.material[1] = shininess;
    return in;
}

Meshes::Meshes() {
    glGenBuffers(1, &instanceBuffer_);
    std::vector<float> v;
    std::vector<uint32_t> i;
    BoxGeometry(v, i);
    box_ = Make(v, i);
    // Each face's four vertices (24 floats) and its two triangles, numbered from 0.
    for (int f = 0; f < 6; ++f) {
        const std::vector<float> face(v.begin() + f * 24, v.begin() + (f + 1) * 24);
        boxFaces_[f] = Make(face, {0, 1, 2, 0, 2, 3});
    }
    v.clear();
    i.clear();
    RoundGeometry(v, i, 0.5f, 0, 32, 16);
    sphere_ = Make(v, i);
    v.clear();
    i.clear();
    for (int k = 0; k < 4; ++k)
        Vertex(v, Vec3((k == 1 || k == 2) ? 0.5f : -0.5f, k < 2 ? -0.5f : 0.5f, 0), Vec3(0, 0, 1));
    i = {0, 1, 2, 0, 2, 3};
    quad_ = Make(v, i);
}

Meshes::~Meshes() {
    auto free = [](Mesh& m) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ebo);
    };
    free(box_);
    free(sphere_);
    free(quad_);
    for (Mesh& m : boxFaces_)
        free(m);
    for (auto& [k, m] : capsules_)
        free(m);
    glDeleteBuffers(1, &instanceBuffer_);
}

Mesh Meshes::Make(const std::vector<float>& vertices, const std::vector<uint32_t>& indices) {
    Mesh m;
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ebo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
                 vertices.data(), GL_STATIC_DRAW);
    // The vertex array records the element buffer bound while it is itself bound, so this must
    // come before the unbinding below.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4),
                 indices.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                          reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(1);
    // The instance attributes: enabled here, pointed into the instance buffer at each draw.
    for (int loc = 3; loc <= 11; ++loc) {
        glEnableVertexAttribArray(loc);
        glVertexAttribDivisor(loc, 1);
    }
    glBindVertexArray(0);
    m.count = static_cast<int>(indices.size());
    return m;
}

const Mesh& Meshes::Capsule(float radius, float height) {
    // Rounding the key to thousandths lets radii 0.5 and 0.5004 share one mesh, with the shape of
    // whichever was asked for first.
    const std::pair<int, int> key(static_cast<int>(std::lround(radius * 1000)),
                                  static_cast<int>(std::lround(height * 1000)));
    auto it = capsules_.find(key);
    if (it != capsules_.end()) return it->second;
    std::vector<float> v;
    std::vector<uint32_t> i;
    // The height includes the round ends: radius 0.5 and height 2 leave a stretch of 1. A height
    // below twice the radius gives a plain sphere.
    RoundGeometry(v, i, radius, std::max(0.0f, height - 2 * radius), 24, 16);
    return capsules_.emplace(key, Make(v, i)).first->second;
}

const Mesh& Meshes::Of(const ShapeItem& s) {
    return s.kind == ShapeKind::Box      ? box_
           : s.kind == ShapeKind::Sphere ? sphere_
                                         : Capsule(s.radius, s.height);
}

void Batches::Add(uint32_t group, const Mesh& mesh, const Instance& instance) {
    pending_.push_back({group, &mesh, pending_.size(), instance});
}

void Batches::Finish() {
    instances.clear();
    runs.clear();
    std::sort(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) {
        // std::sort is not stable, so the place in which instances were added breaks ties and
        // keeps their order within a run.
        return std::tie(a.group, a.mesh, a.order) < std::tie(b.group, b.mesh, b.order);
    });
    for (const Pending& p : pending_) {
        // Groups 1, 0, 1 on one mesh sort to 0, 1, 1 and give two runs: first 0 with count 1, then
        // first 1 with count 2.
        if (runs.empty() || runs.back().mesh != p.mesh || runs.back().group != p.group)
            runs.push_back({p.mesh, p.group, instances.size(), 0});
        ++runs.back().count;
        instances.push_back(p.instance);
    }
    pending_.clear();
}

void Batches::Build(Meshes& meshes, const std::vector<const ShapeItem*>& items,
                    const std::vector<uint32_t>& groups) {
    // Instances added earlier but not finished are dropped. The groups must be either empty or at
    // least as many as the items.
    pending_.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        const ShapeItem& s = *items[i];
        Add(groups.empty() ? 0 : groups[i], meshes.Of(s),
            MakeInstance(s.model, s.material.color, s.material.specular, s.material.shininess));
    }
    Finish();
}

void Meshes::Upload(const std::vector<Instance>& instances) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    // The capacity never shrinks and is at least 64 KiB once anything is uploaded, room for 528
    // instances of 124 bytes.
    const size_t bytes = instances.size() * sizeof(Instance);
    // A new store each frame lets the driver keep the last frame's until it is drawn.
    if (bytes > instanceCapacity_) instanceCapacity_ = std::max<size_t>(bytes, 64 * 1024);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr,
                 GL_STREAM_DRAW);
    if (bytes)
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instances.data());
}

void Meshes::DrawInstanced(const Mesh& mesh, size_t first, size_t count) {
    if (!count) return;
    glBindVertexArray(mesh.vao);
    // The attribute pointers below take the buffer bound here. The run's start goes into them as a
    // byte offset, because OpenGL 3.3 and ES 3.0 have no base-instance draw: first = 10 starts at
    // byte 1240. That is why they are set again at each draw.
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    const auto at = [first](size_t offset) {
        return reinterpret_cast<void*>(first * sizeof(Instance) + offset);
    };
    constexpr auto stride = static_cast<GLsizei>(sizeof(Instance));
    // An attribute holds at most four floats, so matrices go column by column: the model in
    // locations 3 to 6, the normal matrix in 7 to 9.
    for (int c = 0; c < 4; ++c)
        glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, stride,
                              at(offsetof(Instance, model) + c * 4 * sizeof(float)));
    for (int c = 0; c < 3; ++c)
        glVertexAttribPointer(7 + c, 3, GL_FLOAT, GL_FALSE, stride,
                              at(offsetof(Instance, normal) + c * 3 * sizeof(float)));
    glVertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(Instance, color)));
    glVertexAttribPointer(11, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(Instance, material)));
    glDrawElementsInstanced(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(count));
}

} // namespace gloam::render
