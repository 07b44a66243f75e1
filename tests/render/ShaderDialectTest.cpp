// The renderer's programs built from the one set of .glsl sources in both dialects, each in a
// real context of its kind (Mesa's, without a display): desktop GLSL 3.30 in OpenGL 3.3 core
// and GLSL ES 3.00 in OpenGL ES 3.0, what WebGL 2 runs.
#include "render/GlContext.h"
#include "render/GlProgram.h"
#include "render/LitPrograms.h"

#include <gtest/gtest.h>

#include <epoxy/gl.h>

using namespace gloam::render;

namespace {

// Every way a light can enter a lit program, with both shadow filters.
void BuildEveryProgram() {
    using L = LitLight;
    const std::vector<std::vector<LitLight>> arrangements = {
        {},
        {{0, L::Point, L::None, 0}, {1, L::Spot, L::None, 0}, {2, L::Directional, L::None, 0}},
        {{0, L::Spot, L::SpotMap, 3}, {1, L::Point, L::CubeMap, 2}},
        {{0, L::Point, L::CubeMap, 0},
         {1, L::Point, L::CubeMap, 1},
         {2, L::Spot, L::SpotMap, 0},
         {3, L::Spot, L::SpotMap, 1},
         {4, L::Point, L::None, 0},
         {5, L::Spot, L::None, 0},
         {6, L::Directional, L::None, 0},
         {7, L::Point, L::None, 0}},
    };
    LitPrograms lit(1, 4);
    LitFrame frame;
    for (bool soft : {false, true})
        for (const auto& a : arrangements) {
            SCOPED_TRACE(testing::Message() << a.size() << " lights, soft " << soft);
            EXPECT_NO_THROW(lit.Use(a, soft, frame));
        }
    EXPECT_EQ(lit.size(), 2 * arrangements.size());
    for (const ProgramSources& s :
         {DepthProgramSources(CurrentDialect()), FlatProgramSources(CurrentDialect())}) {
        unsigned p = 0;
        EXPECT_NO_THROW(p = LinkProgram(s));
        glDeleteProgram(p);
    }
}

TEST(ShaderDialects, EveryProgramBuildsAsDesktopGlslAndAsGlslEs) {
    for (bool es : {false, true}) {
        SCOPED_TRACE(es ? "OpenGL ES 3.0" : "OpenGL 3.3 core");
        std::string error;
        auto context = HeadlessContext::Create(error, es);
        ASSERT_TRUE(context) << error;
        EXPECT_EQ(CurrentDialect(), es ? GlslDialect::Es : GlslDialect::Desktop);
        BuildEveryProgram();
    }
}

} // namespace
