// The unit meshes shapes are drawn with (a box of side 1, a sphere of diameter 1, a quad of
// side 1, capsules by size), and the per-instance data the lit and depth programs read.
#pragma once

#include "host/Math.h"
#include "render/SceneView.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace gloam::render {

struct Mesh {
    unsigned vao = 0, vbo = 0, ebo = 0;
    int count = 0;
};

// One drawn copy of a mesh, as the programs' instance attributes (locations 3 to 11) read it.
struct Instance {
    float model[16];
    float normal[9]; // the inverse transpose of the model's 3x3 part, column by column
    float color[4];
    float material[2]; // specular strength, shininess
};
Instance MakeInstance(const Mat4& model, const Vec4& color, float specular, float shininess);

class Meshes {
public:
    Meshes();
    ~Meshes();
    Meshes(const Meshes&) = delete;
    Meshes& operator=(const Meshes&) = delete;

    const Mesh& box() const { return box_; }
    const Mesh& sphere() const { return sphere_; }
    const Mesh& quad() const { return quad_; }
    // One face of the box, the same vertices as the box's own: 0 +X, 1 -X, 2 +Y, 3 -Y, 4 +Z,
    // 5 -Z.
    const Mesh& boxFace(int face) const { return boxFaces_[face]; }
    // Capsules of one size share a mesh; sizes are kept to the millimetre.
    const Mesh& Capsule(float radius, float height);
    // The mesh a shape is drawn with.
    const Mesh& Of(const ShapeItem& s);

    // Draws `count` instances of `mesh` from `instances` (in the instance buffer, uploaded
    // with Upload) starting at `first`.
    void DrawInstanced(const Mesh& mesh, size_t first, size_t count);
    // Fills the instance buffer for the draws that follow.
    void Upload(const std::vector<Instance>& instances);

private:
    Mesh Make(const std::vector<float>& vertices, const std::vector<uint32_t>& indices);

    Mesh box_, sphere_, quad_, boxFaces_[6];
    std::map<std::pair<int, int>, Mesh> capsules_;
    unsigned instanceBuffer_ = 0;
    size_t instanceCapacity_ = 0;
};

// Instances of shapes put in runs that one instanced draw each can take: by group (the lit
// pass's arrangement of lights), then by mesh, in the shapes' order within a run.
struct Batch {
    const Mesh* mesh = nullptr;
    uint32_t group = 0;
    size_t first = 0, count = 0;
};
struct Batches {
    std::vector<Instance> instances;
    std::vector<Batch> runs;
    // `items` (each with its group, or all in group 0), in their materials.
    void Build(Meshes& meshes, const std::vector<const ShapeItem*>& items,
               const std::vector<uint32_t>& groups);
    // One instance at a time, then Finish to sort them into runs.
    void Add(uint32_t group, const Mesh& mesh, const Instance& instance);
    void Finish();

private:
    struct Pending {
        uint32_t group;
        const Mesh* mesh;
        size_t order;
        Instance instance;
    };
    std::vector<Pending> pending_;
};

} // namespace gloam::render
