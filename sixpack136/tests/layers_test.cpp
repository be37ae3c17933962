/*
 * Feeds hand-built draw lists to ResolveLayers and checks the position, angle, blending and depth
 * test recorded for the quads. Operations apply in list order, so a quad shows the matrix and GL
 * state left by those before it.
 */
#include "glpanel/layers.h"

#include <gtest/gtest.h>

namespace {

TEST(ResolveLayersTest, TranslationsMoveInTheTurnedFrameAndPopRestores) {
  // The first quad lands one unit along the turned axis from (1, 2), at (1, 3). The inner -90
  // cancels that turn, so the half unit runs along the screen's x axis to (1.5, 3).
  const DrawList list = {
      OpClear(),
      OpPush(),
      OpIdentity(),
      OpTranslate(1, 2, -6),
      OpRotate(90, false),
      OpTranslate(1, 0, 0),  // along the turned x axis: straight up on screen
      OpQuad(3),
      OpPush(),
      OpRotate(-90, true),
      OpTranslate(0.5f, 0, 0),
      OpQuad(4, QuadKind::Knob),
      OpPop(),
      OpQuad(5),
      OpPop(),
      OpQuad(6),
  };
  const ResolvedFrame frame = ResolveLayers(list);
  ASSERT_EQ(frame.layers.size(), 4u);
  EXPECT_NEAR(frame.layers[0].x, 1, 1e-12);
  EXPECT_NEAR(frame.layers[0].y, 3, 1e-12);
  EXPECT_DOUBLE_EQ(frame.layers[0].z, -6);
  EXPECT_DOUBLE_EQ(frame.layers[0].angle, 90);
  EXPECT_FALSE(frame.layers[0].single);

  EXPECT_NEAR(frame.layers[1].x, 1.5, 1e-12);
  EXPECT_NEAR(frame.layers[1].y, 3, 1e-12);
  EXPECT_DOUBLE_EQ(frame.layers[1].angle, 0);
  EXPECT_TRUE(frame.layers[1].single);
  EXPECT_EQ(frame.layers[1].quad, QuadKind::Knob);

  // Popped back to the first quad's matrix, then to the identity.
  EXPECT_NEAR(frame.layers[2].y, 3, 1e-12);
  EXPECT_DOUBLE_EQ(frame.layers[2].angle, 90);
  EXPECT_DOUBLE_EQ(frame.layers[3].x, 0);
  EXPECT_DOUBLE_EQ(frame.layers[3].angle, 0);
  EXPECT_EQ(frame.stack_depth_at_end, 0);
  EXPECT_FALSE(frame.stack_underflow);

  // A pop on the empty stack is reported but does not lower the depth, so the push after it leaves
  // 1, not 0.
  const ResolvedFrame unbalanced = ResolveLayers({OpPop(), OpPush(), OpQuad(0)});
  EXPECT_TRUE(unbalanced.stack_underflow);
  EXPECT_EQ(unbalanced.stack_depth_at_end, 1);
}

TEST(ResolveLayersTest, StateChangesCarryToLaterQuads) {
  LayerGlState start;
  start.blend_enabled = false;
  const ResolvedFrame frame =
      ResolveLayers({OpQuad(0), OpEnableBlend(), OpDisableDepthTest(),
                     OpBlend(BlendFactor::DstColor, BlendFactor::Zero), OpQuad(1)},
                    start);
  EXPECT_FALSE(frame.layers[0].blend_enabled);
  EXPECT_TRUE(frame.layers[0].depth_test);
  EXPECT_EQ(frame.layers[0].src, BlendFactor::SrcAlpha);
  EXPECT_TRUE(frame.layers[1].blend_enabled);
  EXPECT_FALSE(frame.layers[1].depth_test);
  EXPECT_EQ(frame.layers[1].src, BlendFactor::DstColor);
  EXPECT_EQ(frame.layers[1].dst, BlendFactor::Zero);
  EXPECT_FALSE(frame.end_state.depth_test);
}

TEST(ResolveLayersTest, WrapDegrees) {
  // Results start at 0 and stay below 360: 1035 - 720 = 315 and -45 + 360 = 315.
  EXPECT_DOUBLE_EQ(WrapDegrees(1035), 315);
  EXPECT_DOUBLE_EQ(WrapDegrees(-45), 315);
  EXPECT_DOUBLE_EQ(WrapDegrees(720), 0);
  EXPECT_DOUBLE_EQ(WrapDegrees(0), 0);
}

}  // namespace
