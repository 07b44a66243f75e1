// links: gloam_physics
// 2,000 boxes falling onto a floor and settling: PhysicsWorld::Step against plain stepSimulation.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <memory>
#include <random>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "engine/physics/PhysicsWorld.h"

namespace {

// Times the same pile of boxes twice, once through PhysicsWorld and once through a plain Bullet
// world. Both benchmarks take their starting poses from BoxPoses and build the scene off the
// clock. Each timed iteration then advances that one world by kDt, so the iterations are
// successive moments of a single run and not repeats of the same work.
constexpr int kSide = 20;   // boxes per row and column of a layer
constexpr int kLayers = 5;  // 20 x 20 x 5 = 2,000 boxes
constexpr int kSteps = 300; // six seconds: the fall, the pile-up and most of the settling
constexpr double kDt = 0.02;

// Boxes in a loose grid, each layer 1.6 m above the last, turned a little so they tumble.
std::vector<gloam::Pose> BoxPoses() {
    std::vector<gloam::Pose> poses;
    // The fixed seed gives both benchmarks the same poses.
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f), tilt(-0.4f, 0.4f);
    for (int layer = 0; layer < kLayers; ++layer)
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j) {
                // x and z run from (0 - 10) * 1.3 = -13 to (19 - 10) * 1.3 = 11.7 before jitter,
                // and the top layer starts at 0.6 + 1.6 * 4 = 7 m. Jitter can bring neighbouring
                // centres to 0.7 m apart, so some 1 m boxes may start in contact.
                const glm::vec3 position{(i - kSide / 2) * 1.3f + jitter(rng), 0.6f + 1.6f * layer,
                                         (j - kSide / 2) * 1.3f + jitter(rng)};
                const glm::quat rotation = glm::angleAxis(tilt(rng), glm::vec3(1, 0, 0)) *
                                           glm::angleAxis(tilt(rng), glm::vec3(0, 0, 1));
                poses.push_back({position, rotation});
            }
    return poses;
}

void PhysicsWorldStep(benchmark::State& state) {
    gloam::PhysicsWorld world;
    gloam::ShapeDesc floor;
    floor.geometry = gloam::ShapeGeometry::Box({100, 1, 100});
    // Half the floor's height of 1 m below zero, which puts its top face at y = 0.
    floor.pose.position = {0, -0.5f, 0};
    if (!world.AddShape(gloam::NoBody, floor).IsSet()) std::abort();
    for (const gloam::Pose& pose : BoxPoses()) {
        gloam::BodyDesc desc;
        desc.pose = pose;
        desc.angularDrag = 0.0f; // plain Bullet has no damping either
        const gloam::BodyId body = world.CreateBody(desc);
        gloam::ShapeDesc box;
        box.geometry = gloam::ShapeGeometry::Box({1, 1, 1});
        if (!world.AddShape(body, box).IsSet()) std::abort();
    }
    std::size_t events = 0;
    for (auto _ : state) {
        if (!world.Step(kDt)) std::abort();
        // Summed over the whole run, so the counter is a total and not a figure per step.
        events += world.ContactEvents().size();
        benchmark::DoNotOptimize(world.MovedBodies().data());
    }
    state.counters["events"] = static_cast<double>(events);
}

void BulletStepSimulation(benchmark::State& state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, -9.81f, 0));
    btBoxShape floorShape(btVector3(50, 0.5f, 50));
    btRigidBody floor(0, nullptr, &floorShape);
    floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    world.addRigidBody(&floor);
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (const gloam::Pose& p : BoxPoses()) {
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)));
        btVector3 inertia;
        shapes.back()->calculateLocalInertia(1.0f, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, shapes.back().get(), inertia);
        // There is no motion state to read a pose from, so the body starts from this transform.
        // btQuaternion takes w last.
        info.m_startWorldTransform =
            btTransform(btQuaternion(p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w),
                        btVector3(p.position.x, p.position.y, p.position.z));
        info.m_linearSleepingThreshold = 0.1f; // as PhysicsWorld sets them
        info.m_angularSleepingThreshold = 0.1f;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(bodies.back().get());
    }
    for (auto _ : state)
        world.stepSimulation(static_cast<btScalar>(kDt), 0);
    // Bodies and shapes are destroyed before the world, so they must leave it first.
    for (auto& b : bodies)
        world.removeRigidBody(b.get());
    world.removeRigidBody(&floor);
}

// A fixed count makes both benchmarks cover the same 300 steps. A count chosen by the library
// could differ, and so mix in more or fewer of the cheap settled steps.
BENCHMARK(PhysicsWorldStep)->Iterations(kSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BulletStepSimulation)->Iterations(kSteps)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
