/*
 * Checks the scene view's object list, the sizes and distances derived from it, and the helper
 * types and globals it relies on. Adding, resizing or deleting an object moves the camera: the
 * scene extent divided by the reference size, times -5, becomes its z. Writing an object's fields
 * directly bypasses such updates, so the tests that do this call the update method themselves.
 * Model types, engine arguments, the random generator and the credits text are global, and a test
 * that changes one has to mind the tests after it.
 */
#include "engine/pellanor_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine_globals.h"
#include "engine/model_size.h"
#include "engine/object_3d.h"
#include "engine/scene_test_helpers.h"
#include "engine/transform_3d.h"
#include "imaging/dib.h"

using engine_test::CTestScene;

namespace {

// With no objects there is no current object to fall back to either, so each accessor must answer
// with a default of its own.
TEST(SceneState, EmptySceneNeverDereferencesAnObject) {
    CTestScene scene;
    CPellanorView& v = scene.view;
    ASSERT_EQ(v.GetObjectCount(), 0);
    for (int index : {-999, -1, 0, 1, 5}) EXPECT_EQ(v.Get3DO(index), nullptr) << index;
    EXPECT_EQ(v.GetSceneExtent(CPellanorView::kWholeScene, 1), 0.0);
    // The fallback size has a real size of 100, not 0.
    EXPECT_EQ(v.GetObjectSize(0).m_realSize, 100.0f);
    EXPECT_EQ(v.GetObjectFactorX(0), 0.0f);
    EXPECT_EQ(v.GetObjectRealFactorY(3), 0.0f);
    EXPECT_EQ(v.GetSideCount(0), 0);
    EXPECT_EQ(v.GetSlotSpec(0, 0), "");
    EXPECT_EQ(v.GetTextureSlot(0, 0), nullptr);
    EXPECT_EQ(v.GetFloorDepth(), 0.0f);
    // These two calls have no result to compare; the check is that they return at all with an
    // empty list.
    v.UpdateObjectFloorOffset(0);
    v.DeleteObject(0);
    // The scene extent is 0, so the camera distance becomes 0 x -5 / reference: negative zero.
    v.UpdateCameraDistance(CPellanorView::kWholeScene);
    EXPECT_EQ(v.GetCameraTransform().m_posZ, 0.0);
    // Negative zero compares equal to 0.0, so only the sign bit can show it.
    EXPECT_TRUE(std::signbit(v.GetCameraTransform().m_posZ));
    // Rendering an empty scene draws only the cleared frame.
    scene.SetFrame(32, 32);
    // The frame must be set before rendering. Both calls use the same layers, first with the
    // pre-pass and then without.
    EXPECT_EQ(v.RenderScene(7, 1, 1, 0, nullptr, 0), 1);
    EXPECT_EQ(v.RenderScene(7, 0, 0, 0, nullptr, 0), 1);
}

TEST(SceneState, MissingReferenceSizeKeepsTheCameraDistance) {
    CTestScene scene;
    CPellanorView& v = scene.view;
    // The object is added while its type is still registered, so it outlives the type in the
    // scene.
    v.AddObject(CTestScene::kBoxType, 0);
    // Without the reference type every ratio falls back to 1 and the distances are left alone.
    g_ModelTypes.erase(CTestScene::kBoxType);
    EXPECT_EQ(GetReferenceRealSize(), 0.0);
    CTransform3D cam = v.GetCameraTransform();
    // A value no computation here yields, so finding it afterwards proves that both updates, for
    // the scene and for object 0, left it alone.
    cam.m_posZ = -7.0;
    v.SetCameraTransform(&cam);
    v.UpdateCameraDistance(CPellanorView::kWholeScene);
    v.UpdateCameraDistance(0);
    EXPECT_EQ(v.GetCameraTransform().m_posZ, -7.0);
    EXPECT_FLOAT_EQ(v.GetObjectRealFactorY(0), 1.0f);
    v.UpdateObjectFloorOffset(0);
    // Dividing by the reference size of 0 would leave an infinity or NaN here.
    EXPECT_TRUE(std::isfinite(v.Get3DO(0)->m_floorOffset));
    scene.SetFrame(32, 32);
    EXPECT_EQ(v.RenderScene(1, 1, 0, 0, nullptr, 0), 1);
}

// An index outside the list yields the current object, and null when the current index is itself
// outside, as 3 is with three objects.
TEST(SceneState, LookupFallsBackToTheCurrentObject) {
    CTestScene scene;
    CPellanorView& v = scene.view;
    for (int i = 0; i < 3; ++i) v.AddObject(CTestScene::kBoxType, 0);
    v.SetCurrentObject(1);
    EXPECT_EQ(v.Get3DO(2), v.GetObjects()[2]);
    for (int index : {-1, -999, 3, 100}) EXPECT_EQ(v.Get3DO(index), v.GetObjects()[1]) << index;
    v.SetCurrentObject(3);
    EXPECT_EQ(v.Get3DO(-1), nullptr);
    // In the scene extent only -1 excludes the current object; -999 excludes nothing.
    v.SetCurrentObject(2);
    v.SetObjectSizePreset(1, 2);  // the large preset, real size 200
    EXPECT_DOUBLE_EQ(v.GetSceneExtent(CPellanorView::kWholeScene, 0), 200.0);
    // The current object is the one of 200, so without it the largest of the others, 100, remains.
    EXPECT_DOUBLE_EQ(v.GetSceneExtent(-1, 0), 100.0);
}

// Focus blur decides first and gives 10 passes whatever the flags. Without it, 8 passes need three
// things at once: flag 4, the reflection switched on and a reflection blur above 0. Otherwise
// there is one pass.
TEST(SceneState, PassCountTable) {
    CTestScene scene;
    CPellanorView& v = scene.view;
    struct Case {
        int flags;
        float focusBlur;
        int reflectionOn;
        float reflectionBlur;
        int expected;
    };
    const Case cases[] = {
        {4, 0.1f, 1, 0.2f, 10}, {4, 0.0f, 1, 0.2f, 8}, {0, 0.0f, 1, 0.2f, 1},
        {4, 0.0f, 0, 0.2f, 1},  {3, 0.0f, 1, 0.2f, 1}, {0, 0.5f, 0, 0.0f, 10},
    };
    for (const Case& c : cases) {
        v.SetFocusBlur(c.focusBlur);
        v.SetReflectionEnabled(c.reflectionOn);
        v.SetReflectionBlur(c.reflectionBlur);
        EXPECT_EQ(v.GetPassCount(c.flags), c.expected) << c.flags << " " << c.focusBlur;
    }
}

TEST(SceneObjects, NewObjectDefaults) {
    // The object creates a texture in its constructor, so the scene with its GL context has to
    // exist first.
    CTestScene scene;
    C3DObject object;
    EXPECT_EQ(object.m_type, 9999);
    EXPECT_EQ(object.m_color, 0xFF73CDFFu);
    // The colour image keeps the lighter default until the colour is set.
    EXPECT_EQ(object.m_colorImage->GetPixel(3, 3), 0xFF84D0F1u);
    ASSERT_EQ(object.m_slots.size(), 20u);
    EXPECT_EQ(object.m_slots[19].m_slotId, 19);
    // Slots 5 and 6 are neighbours with different magnification filters, so one shared default for
    // all slots would fail.
    EXPECT_EQ(object.m_slots[6].m_magFilter, GL_NEAREST);
    EXPECT_EQ(object.m_slots[5].m_magFilter, GL_LINEAR);
    EXPECT_EQ(object.m_sideSpecs.size(), 20u);
    EXPECT_FLOAT_EQ(object.m_scaleZ, 0.1f);
    EXPECT_FLOAT_EQ(object.m_lineSpacing, 0.9f);
    EXPECT_NE(object.m_text.find("Times New Roman"), std::string::npos);
    EXPECT_NE(object.m_colorTexture, 0u);

    object.SetColor(0xFF102030);
    EXPECT_EQ(object.m_color, 0xFF102030u);
    EXPECT_EQ(object.m_colorImage->GetPixel(7, 7), 0xFF102030u);
    // Room for the whole 8 x 8 texture. Reading it as BGRA bytes gives 0xAARRGGBB on a
    // little-endian machine, the same layout as the colour, so the last texel can be compared
    // directly.
    std::uint32_t texel[64] = {};
    glBindTexture(GL_TEXTURE_2D, object.m_colorTexture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, texel);
    EXPECT_EQ(texel[63], 0xFF102030u);
}

// The constructor reads the arguments, so they are set before each object is made. In the second
// list nothing follows the switch, and shine stays off.
TEST(SceneObjects, ShineSwitchFromTheCommandLine) {
    CTestScene scene;
    SetEngineArguments({"--shine", "0.25"});
    C3DObject shiny;
    SetEngineArguments({"x", "--shine"});
    C3DObject plain;
    // The arguments are global, and objects made by later tests would read them too.
    SetEngineArguments({});
    EXPECT_EQ(shiny.m_shine, 1);
    EXPECT_DOUBLE_EQ(shiny.m_shineAmount, 0.25);
    EXPECT_EQ(plain.m_shine, 0);
}

TEST(SceneObjects, PlacementOfAddedObjects) {
    CTestScene scene;
    CPellanorView& v = scene.view;
    v.AddObject(CTestScene::kBoxType, 0);
    EXPECT_EQ(v.GetObjectTransform(0)->m_posZ, 0.0);
    for (int i = 1; i < 10; ++i) v.AddObject(CTestScene::kBoxType, 0);
    // The steps add up in floating point, hence the tolerance; the capped 7.0 further down is
    // compared as a plain double.
    EXPECT_NEAR(v.GetObjectTransform(1)->m_posZ, 0.7, 1e-12);
    EXPECT_NEAR(v.GetObjectTransform(2)->m_posZ, 1.4, 1e-12);
    // 0.7 steps stop at 7.0.
    EXPECT_NEAR(v.GetObjectTransform(9)->m_posZ, 6.3, 1e-12);
    v.AddObject(CTestScene::kBoxType, 0);
    v.AddObject(CTestScene::kBoxType, 0);
    // Ten steps reach 7.0 and the eleventh would be 7.7, so both objects land on the cap.
    EXPECT_DOUBLE_EQ(v.GetObjectTransform(10)->m_posZ, 7.0);
    EXPECT_DOUBLE_EQ(v.GetObjectTransform(11)->m_posZ, 7.0);

    // Text after text: 0.4, at most 2.0; a catalogue object after text: 0.7.
    CTestScene texts;
    CPellanorView& t = texts.view;
    t.AddObject(9999, 0);
    // From 1.8 a step of 0.4 would give 2.2, which shows the cap at 2.0; x and y are taken over
    // unchanged.
    t.GetObjectTransform(0)->SetPosition(1.0, -0.5, 1.8);
    const int copy = t.AddObject(CPellanorView::kDuplicateType, 0);
    EXPECT_EQ(t.GetObjectType(copy), 9999);
    EXPECT_DOUBLE_EQ(t.GetObjectTransform(copy)->m_posZ, 2.0);
    EXPECT_DOUBLE_EQ(t.GetObjectTransform(copy)->m_posX, 1.0);
    EXPECT_DOUBLE_EQ(t.GetObjectTransform(copy)->m_posY, -0.5);
    const int box = t.AddObject(CTestScene::kBoxType, 0);
    // 2.0 + 0.7: the cap of 2.0 holds for text after text only.
    EXPECT_DOUBLE_EQ(t.GetObjectTransform(box)->m_posZ, 2.7);
}

TEST(SceneObjects, DuplicateCopiesTheObject) {
    CTestScene scene;
    CPellanorView& v = scene.view;
    v.AddObject(CTestScene::kOtherBoxType, 0);
    C3DObject* source = v.Get3DO(0);
    source->m_transform.SetRotation(10, 20, 30);
    source->m_scaleX = 2.0f;
    source->m_params = {1.5f, 2.5f};
    source->m_name = "Crate";
    source->SetColor(0xFF112233);
    source->m_slots[2].m_flags = 0x11;
    source->m_slots[2].m_cropRect = RECT{1, 2, 3, 4};
    // The duplicate below is asked for with index -1, which stands for the current object.
    v.SetCurrentObject(0);
    const int copy = v.AddObject(CPellanorView::kDuplicateType, -1);
    ASSERT_EQ(copy, 1);
    const C3DObject* c = v.Get3DO(copy);
    EXPECT_EQ(c->m_type, CTestScene::kOtherBoxType);
    EXPECT_EQ(c->m_transform.m_rotZ, 30.0);
    // The depth is the one part of the transform that is not copied: the duplicate is placed one
    // step of 0.7 from its source.
    EXPECT_DOUBLE_EQ(c->m_transform.m_posZ, 0.7);
    EXPECT_EQ(c->m_scaleX, 2.0f);
    EXPECT_EQ(c->m_params, source->m_params);
    EXPECT_EQ(c->m_name, "Crate");
    EXPECT_EQ(c->m_color, 0xFF112233u);
    // The colour lives in both the number and the image, and a copy of the number alone would draw
    // in the old colour.
    EXPECT_EQ(c->m_colorImage->GetPixel(0, 0), 0xFF112233u);
    EXPECT_EQ(c->m_slots[2].m_flags, 0x11);
    EXPECT_EQ(c->m_slots[2].m_cropRect, (RECT{1, 2, 3, 4}));
    EXPECT_EQ(g_ImageCacheName, "");
}

// Deleting does not fall back to the current object as a lookup does, so -1 removes nothing.
TEST(SceneObjects, DeleteOnlyCountsIndicesInsideTheList) {
    CTestScene scene;
    CPellanorView& v = scene.view;
    v.AddObject(CTestScene::kBoxType, 0);
    v.AddObject(CTestScene::kOtherBoxType, 0);
    v.SetCurrentObject(0);
    v.DeleteObject(-1);
    v.DeleteObject(2);
    EXPECT_EQ(v.GetObjectCount(), 2);
    v.DeleteObject(0);
    ASSERT_EQ(v.GetObjectCount(), 1);
    // The second object moves down to index 0, so indices held by a caller change meaning after a
    // deletion.
    EXPECT_EQ(v.GetObjectType(0), CTestScene::kOtherBoxType);
    EXPECT_EQ(v.GetCurrentObject(), 0);
}

TEST(SceneObjects, SizeAndSideAccessors) {
    CTestScene scene;
    CPellanorView& v = scene.view;
    v.AddObject(CTestScene::kBoxType, 0);
    EXPECT_EQ(v.GetObjectSize(0).m_name, "Default");
    EXPECT_EQ(v.FindSizePresetByName("Large", 0), 1);
    // The search is case-sensitive. A miss gives 0, which is also the index of the default preset,
    // so the result cannot tell the two apart.
    EXPECT_EQ(v.FindSizePresetByName("large", 0), 0);
    EXPECT_EQ(v.FindSizePresetByName("", 0), 0);
    C3DObject* o = v.Get3DO(0);
    o->m_sizePreset = 5;  // beyond the presets: the own size counts
    o->m_ownSize.m_name = "mine";
    EXPECT_EQ(v.GetObjectSize(0).m_name, "mine");
    o->m_sizePreset = 0;
    EXPECT_EQ(v.GetSideCount(0), 6);
    EXPECT_EQ(v.GetSideSlotId(4, 0), 4);

    // The file is the part before the first semicolon, or the whole text when there is none. The
    // gradient accessor returns the text uncut.
    o->m_slots[3].m_spec = "wood.png;2;0,0,10,10";
    o->m_slots[3].m_kind = CTextureSlot::kKindGradient;
    EXPECT_EQ(v.GetSlotFile(3, 0), "wood.png");
    EXPECT_EQ(v.GetSlotGradientSpec(3, 0), "wood.png;2;0,0,10,10");
    o->m_slots[3].m_spec = "plain.png";
    EXPECT_EQ(v.GetSlotFile(3, 0), "plain.png");
    // An object has 20 slots, so 25 is out of range and yields an empty name.
    EXPECT_EQ(v.GetSlotFile(25, 0), "");

    // Text: sides are its inline textures; imported models n + 20.
    v.AddObject(9999, 0);
    C3DObject* text = v.Get3DO(1);
    text->m_inlineTextures.resize(2);
    // The ids differ from the positions 0 and 1, so the lookup below succeeds only if it searches
    // by id.
    text->m_inlineTextures[0].m_slotId = 7;
    text->m_inlineTextures[1].m_slotId = 9;
    EXPECT_EQ(v.GetSideCount(1), 2);
    EXPECT_EQ(v.GetSideSlotId(1, 1), 9);
    EXPECT_EQ(v.GetTextureSlot(9, 1), &text->m_inlineTextures[1]);
    // Slot 3 exists in the object's own slots, but for text only the inline textures are searched.
    EXPECT_EQ(v.GetTextureSlot(3, 1), nullptr);
    text->m_type = 10000;
    EXPECT_EQ(v.GetSideSlotId(3, 1), 23);
}

TEST(SceneObjects, FloorOffsetFollowsRotation) {
    CTestScene scene;
    CPellanorView& v = scene.view;
    v.SetUseRealSizes(0);
    v.AddObject(CTestScene::kBoxType, 0);
    C3DObject* o = v.Get3DO(0);
    // Twice as wide as high, so that a turn by 90 degrees changes the height.
    o->m_sizeFactorX = 2.0f;
    o->m_sizeFactorY = 1.0f;
    struct Case {
        double rotZ, rotX;
        float depth;
        float expected;
    };
    // The offset is the upright height less the turned one: on its side the box gives 1 - 2 = -1,
    // for -90 and 270 alike, and upside down it is 0 again. The depth has no effect without a turn
    // about x.
    const Case cases[] = {
        {0, 0, 0.1f, 0.0f},    {90, 0, 0.1f, -1.0f},  {90, 0, 3.0f, -1.0f},
        {-90, 0, 0.5f, -1.0f}, {270, 0, 0.5f, -1.0f}, {180, 0, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        o->m_transform.SetRotation(c.rotX, 0, c.rotZ);
        o->m_scaleZ = c.depth;
        v.UpdateObjectFloorOffset(0);
        EXPECT_NEAR(o->m_floorOffset, c.expected, 1e-5) << c.rotZ << " " << c.depth;
    }
    // The floor level is the lowest point: unrotated the full height, rotated 90 degrees the width.
    o->m_transform.SetRotation(0, 0, 90);
    v.UpdateObjectFloorOffset(0);
    // Height 1 less the offset of -1 gives 2.
    EXPECT_NEAR(v.GetFloorDepth(), 2.0f, 1e-5);
}

// The default size of 100 equals the reference and gives -5; the large preset of 200 doubles it to
// -10, and the shadow's camera distance follows.
TEST(SceneObjects, AutomaticCameraDistanceFromTheScene) {
    CTestScene scene;
    CPellanorView& v = scene.view;
    v.AddObject(CTestScene::kBoxType, 0);
    EXPECT_DOUBLE_EQ(v.GetCameraTransform().m_posZ, -5.0);
    v.AddObject(CTestScene::kBoxType, 0);
    v.SetObjectSizePreset(1, 1);
    EXPECT_DOUBLE_EQ(v.GetCameraTransform().m_posZ, -10.0);
    EXPECT_FLOAT_EQ(v.GetShadowCameraDistance(), -10.0f);
    v.DeleteObject(1);
    EXPECT_DOUBLE_EQ(v.GetCameraTransform().m_posZ, -5.0);
    v.DivideCameraDistance(2.0f);
    EXPECT_DOUBLE_EQ(v.GetCameraTransform().m_posZ, -2.5);
    // A divisor of 0 is ignored, as dividing would send the camera to infinity.
    v.DivideCameraDistance(0.0f);
    EXPECT_DOUBLE_EQ(v.GetCameraTransform().m_posZ, -2.5);
}

TEST(SceneValueTypes, ModelSizeAndTransform) {
    CModelSize size;
    size.m_unit = CModelSize::kUnitInch;
    size.m_realSize = 254.0f;
    // The real size is in millimetres: 254 / 25.4 = 10 inches. The percent unit gives 100 whatever
    // the real size is.
    EXPECT_DOUBLE_EQ(size.GetUnitReference(), 10.0);
    size.m_unit = CModelSize::kUnitMillimetre;
    EXPECT_DOUBLE_EQ(size.GetUnitReference(), 254.0);
    size.m_unit = CModelSize::kUnitPercent;
    EXPECT_DOUBLE_EQ(size.GetUnitReference(), 100.0);

    size.m_params = {1.0f, 2.0f};
    CModelSize copy = size;
    EXPECT_EQ(copy.m_params, size.m_params);
    CModelSize moved = std::move(size);
    EXPECT_EQ(moved.m_params.size(), 2u);
    // Moving must hand over the parameter list, not copy it, so the source is left empty.
    EXPECT_TRUE(size.m_params.empty());

    CTransform3D t;
    EXPECT_EQ(t, CTransform3D());
    t.SetRotation(1, 2, 3);
    t.SetPosition(4, 5, 6);
    t.SetScale(7, 8, 9);
    CTransform3D c(t);
    EXPECT_EQ(c, t);
    double x, y, z;
    c.GetScale(x, y, z);
    EXPECT_EQ(z, 9.0);
    c.SetPosition(1, -2.0);
    EXPECT_EQ(c.GetPosition(1), -2.0);
    // The index runs 0..2 for x, y and z; one past the end reads as 0.
    EXPECT_EQ(c.GetPosition(3), 0.0);
}

TEST(SceneGlobals, RandomUniformReseedsAndDraws53Bits) {
    // A call with both bounds at -1 reseeds from the third argument and returns -1 without drawing
    // a number.
    EXPECT_EQ(RandomUniform(-1, -1, 13185), -1.0);
    std::mt19937 reference(13185u);
    // Each value takes two 32-bit draws, the low half first. Swapping them changes the result,
    // since the high half is weighted by 2^32 before the division by 2^64.
    const std::uint32_t low = reference(), high = reference();
    const double expected = (static_cast<double>(high) * 4294967296.0 + low) / 18446744073709551616.0;
    EXPECT_DOUBLE_EQ(RandomUniform(0.0, 1.0, 0), expected);
    // Equal bounds draw nothing.
    RandomUniform(-1, -1, 5);
    EXPECT_EQ(RandomUniform(0.25, 0.25, 0), 0.25);
    std::mt19937 fresh(5u);
    // This must use the first two draws after seed 5; had the equal-bounds call drawn anything,
    // the two generators would be out of step.
    const double first = RandomUniform(-2.0, 2.0, 0);
    const std::uint32_t l2 = fresh(), h2 = fresh();
    EXPECT_DOUBLE_EQ(first,
                     -2.0 + 4.0 * ((static_cast<double>(h2) * 4294967296.0 + l2) / 18446744073709551616.0));
}

// Without the GL part the text needs no context, so it is checked before the scene exists; the
// second call needs the scene's context for the GL details.
TEST(SceneGlobals, CreditsText) {
    g_CreditsText = "Made with care.";
    EXPECT_EQ(GetCreditsText(false), "LUMIVEX 7.0.0\r\n\r\nMade with care.");
    CTestScene scene;
    const std::string withGl = GetCreditsText(true);
    EXPECT_NE(withGl.find(" /// "), std::string::npos);
    // Clears the global text so that it does not carry over into other tests.
    g_CreditsText.clear();
}

}  // namespace
