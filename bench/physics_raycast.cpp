// links: gloam_physics
// Ray casts through PhysicsWorld against the same rays and boxes through Bullet's own rayTest.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <memory>
#include <random>
#include <vector>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>

#include "engine/physics/PhysicsWorld.h"

namespace {

// Compares the cost of closest-hit ray casts through PhysicsWorld with Bullet's rayTest, run once
// for each of two flag settings. TheScene supplies identical boxes and rays to all runs. Each
// benchmark fills its world, steps it or runs collision detection three times, and then times
// whole passes over the rays. The hits counter shows whether the variants agree on how many rays
// strike something.
constexpr int kBoxes = 5000;
constexpr int kRays = 10000;
constexpr float kReach = 50.0f;

// Two pairs of parallel arrays: boxPoses[i] goes with boxSizes[i], and origins[i] with
// directions[i].
struct Scene {
    std::vector<gloam::Pose> boxPoses;
    std::vector<glm::vec3> boxSizes;
    std::vector<glm::vec3> origins;
    std::vector<glm::vec3> directions;
};

// Boxes of 0.5 to 3 m scattered over 200 x 20 x 200 m; rays from random points in all directions.
const Scene& TheScene() {
    // Built on the first call and shared by the benchmarks that follow. They call it before their
    // timed loops, so it isn't measured.
    static const Scene scene = [] {
        Scene s;
        std::mt19937 rng(1234);
        std::uniform_real_distribution<float> x(-100, 100), y(0, 20), size(0.5f, 3.0f), unit(-1, 1),
            angle(0, 6.2831853f);
        for (int i = 0; i < kBoxes; ++i) {
            // The small offset keeps an all-zero draw from being normalized, which would divide by
            // zero; such a draw gives the y axis instead.
            const glm::vec3 axis = glm::normalize(glm::vec3(unit(rng), unit(rng), unit(rng)) +
                                                  glm::vec3(0, 0.001f, 0));
            s.boxPoses.push_back({{x(rng), y(rng), x(rng)}, glm::angleAxis(angle(rng), axis)});
            s.boxSizes.push_back({size(rng), size(rng), size(rng)});
        }
        for (int i = 0; i < kRays; ++i) {
            s.origins.push_back({x(rng), y(rng), x(rng)});
            // y is scaled down before normalizing, so rays lean towards the horizontal: a draw of
            // (1, 1, 0) becomes about (1, 0.3, 0), roughly 17 degrees of climb instead of 45.
            s.directions.push_back(glm::normalize(
                glm::vec3(unit(rng), unit(rng) * 0.3f, unit(rng)) + glm::vec3(0.001f, 0, 0)));
        }
        return s;
    }();
    return scene;
}

void PhysicsWorldRaycast(benchmark::State& state) {
    const Scene& scene = TheScene();
    gloam::PhysicsWorld world;
    for (int i = 0; i < kBoxes; ++i) {
        gloam::ShapeDesc desc;
        desc.geometry = gloam::ShapeGeometry::Box(scene.boxSizes[i]);
        desc.pose = scene.boxPoses[i];
        // Spreads the boxes over layers 0 to 31, so box 33 gets layer 1. The mask given to Raycast
        // has all 32 bits set.
        desc.layer = static_cast<std::uint32_t>(i % 32);
        if (!world.AddShape(gloam::NoBody, desc).IsSet()) std::abort();
    }
    for (int i = 0; i < 3; ++i)
        if (!world.Step(0.02)) std::abort();
    int hits = 0;
    for (auto _ : state) {
        // Reset for each pass, so the counter reports the hits among 10,000 rays whatever the
        // number of iterations.
        hits = 0;
        for (int i = 0; i < kRays; ++i)
            hits += world.Raycast(scene.origins[i], scene.directions[i], kReach, 0xffffffffu)
                        .has_value();
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    // Makes the library report rays per second: a pass of 10 ms comes out as 1,000,000.
    state.SetItemsProcessed(state.iterations() * kRays);
}

// Plain Bullet: the same boxes as collision objects in a btCollisionWorld, the same rays.
void BulletRayTest(benchmark::State& state, int flags) {
    const Scene& scene = TheScene();
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &config);
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    for (int i = 0; i < kBoxes; ++i) {
        // Bullet wants half extents, while the scene stores full sizes.
        const glm::vec3 h = scene.boxSizes[i] * 0.5f;
        const gloam::Pose& p = scene.boxPoses[i];
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(h.x, h.y, h.z)));
        objects.push_back(std::make_unique<btCollisionObject>());
        objects.back()->setCollisionShape(shapes.back().get());
        objects.back()->setWorldTransform(
            btTransform(btQuaternion(p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w),
                        btVector3(p.position.x, p.position.y, p.position.z)));
        world.addCollisionObject(objects.back().get());
    }
    for (int i = 0; i < 3; ++i)
        world.performDiscreteCollisionDetection();
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (int i = 0; i < kRays; ++i) {
            const glm::vec3 o = scene.origins[i];
            // rayTest takes two end points. The directions have unit length, so this one lies
            // kReach, 50 m, from the origin.
            const glm::vec3 e = o + scene.directions[i] * kReach;
            const btVector3 from(o.x, o.y, o.z), to(e.x, e.y, e.z);
            // Made anew for each ray because it keeps the closest hit so far; a reused one would
            // carry the last ray's result into the next.
            btCollisionWorld::ClosestRayResultCallback cb(from, to);
            // Has to be set before rayTest, which reads the flags to choose the cast against
            // convex shapes.
            cb.m_flags = static_cast<unsigned int>(flags);
            world.rayTest(from, to, cb);
            hits += cb.hasHit();
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    state.SetItemsProcessed(state.iterations() * kRays);
    // The objects are destroyed before the world, so they are taken out while both still exist.
    for (auto& o : objects)
        world.removeCollisionObject(o.get());
}

BENCHMARK(PhysicsWorldRaycast)->Unit(benchmark::kMillisecond);
// Bullet's default ray against convex shapes (sub-simplex cast).
BENCHMARK_CAPTURE(BulletRayTest, default, 0)->Unit(benchmark::kMillisecond);
// The GJK cast, which PhysicsWorld uses for its exact surface points.
BENCHMARK_CAPTURE(BulletRayTest, gjk, btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
