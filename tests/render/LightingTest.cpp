// The bundled scenes as a player sees them by lamplight: dark, but never so dark that the
// way cannot be found, and with each lamp's pool of light standing out of the gloom.
#include "render/ShotSupport.h"

using namespace gloam::test;

namespace {

TEST(Lighting, TheGalleryCorridorIsDarkWithItsLampsPoolsOfLightVisible) {
    // A moment when both flickering lamps are on.
    const Image img = Shot("gallery-corridor", "--scene GalleryCorridor --seconds 0.55");
    ASSERT_EQ(img.width, 1280);
    const float whole = Mean(img, {0, 0, 1280, 720});
    EXPECT_GT(whole, 20) << "the corridor can be made out";
    EXPECT_LT(whole, 90) << "and stays dark";
    // The near lamp lights the walls beside it; the far end of the corridor lies in the dark.
    const float nearWalls = Mean(img, {0, 150, 200, 650}) + Mean(img, {1080, 150, 1280, 650});
    const float farEnd = Mean(img, {580, 320, 700, 420});
    EXPECT_GT(nearWalls * 0.5f, farEnd + 25);
    EXPECT_GT(farEnd, 3) << "the far end is dim, not black";
}

} // namespace
