/*
 * Checks what scene initialisation leaves in a view and how the per-object setters change it,
 * against a small catalogue written to a test data folder. The fixture writes that catalogue,
 * drops whatever was loaded, creates a view on a memory buffer and calls InitScene, so a fixture
 * test starts with one default object. Tests then call setters and compare the getters with the
 * fields of the C3DObject behind them. The catalogue and the engine arguments are global, so they
 * have to be reset after each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/catalogue_test_helpers.h"
#include "engine/engine_globals.h"
#include "engine/model_catalogue.h"
#include "engine/model_type.h"
#include "engine/object_3d.h"
#include "engine/object_draw_hooks.h"
#include "engine/text/text_layout.h"
#include "engine/texture_slot.h"
#include "engine/pellanor_view.h"
#include "imaging/dib.h"

using catalogue_test::CDataFolder;
using catalogue_test::CRecordingSink;

namespace {

// A created view over the standard test catalogue.
class CatalogueScene : public ::testing::Test {
protected:
    void SetUp() override {
        data.WriteModelsDat(catalogue_test::StandardCatalogue());
        ClearModelCatalogue();
        buffer.assign(128 * 128, 0u);
        view.CreateOnBuffer(128, 128, buffer.data());
        // A fatal failure here makes GoogleTest skip the test body; TearDown still runs.
        ASSERT_TRUE(view.IsCreated());
        view.InitScene();
    }
    void TearDown() override {
        view.DeleteAllObjects();
        // Without this, a "--wire" set by one test would still be there when the next one
        // initialises its scene.
        SetEngineArguments({});
        ClearModelCatalogue();
    }
    // Adds a box and makes it current.
    int AddBox() {
        const int i = view.AddObject(0, -1);
        view.SetCurrentObject(i);
        view.SetObjectSizePreset(0, i);
        return i;
    }
    // Members are destroyed in reverse order: the view goes before the buffer whose memory it was
    // given, and the sink goes last.
    CRecordingSink sink;
    CDataFolder data;
    std::vector<std::uint32_t> buffer;
    CPellanorView view;
};

TEST_F(CatalogueScene, InitialisationDefaults) {
    EXPECT_EQ(g_ModelTypes.size(), 3u);
    ASSERT_EQ(view.GetObjectCount(), 1);
    EXPECT_EQ(view.GetCurrentObject(), 0);
    EXPECT_EQ(view.GetObjectType(0), CPellanorView::kTextType);
    EXPECT_EQ(view.Get3DO(0)->m_sizePreset, 0);
    EXPECT_FLOAT_EQ(view.Get3DO(0)->m_sizeFactorX, 1.0f);
    EXPECT_EQ(view.GetCameraTransform().m_posZ, -5.0);
    EXPECT_EQ(view.GetShadowEnabled(), 1);
    EXPECT_EQ(view.GetShadowType(), 1);
    EXPECT_FLOAT_EQ(view.GetShadowAngle(0), 220.0f);
    EXPECT_FLOAT_EQ(view.GetShadowAngle(1), 45.0f);
    EXPECT_FLOAT_EQ(view.GetShadowDepthBlur(0), 45.0f);
    EXPECT_FLOAT_EQ(view.GetShadowDepthBlur(1), 30.0f);
    EXPECT_FLOAT_EQ(view.GetReflectionOpacity(), 0.5f);
    EXPECT_FLOAT_EQ(view.GetAmbientLevel(), 0.25f);
    EXPECT_EQ(view.GetShadowDirty(), 1);
    EXPECT_EQ(view.GetBackgroundColor(), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(view.GetLightParam(1, 0), 180.0f);
    // The text module's drawing and the inline-texture loader are installed.
    EXPECT_NE(g_ObjectDrawHooks.drawText, nullptr);
    EXPECT_EQ(GetInlineTextureLoader(), &LoadInlineTexture);

    // Calling it again replaces the objects by one default object and resets the values.
    view.AddObject(0, -1);
    // 0.9 differs from the default of 0.1, so the check below can only pass if InitScene really
    // writes the value again.
    view.SetReflectionIntensity(0.9f);
    view.InitScene();
    EXPECT_EQ(view.GetObjectCount(), 1);
    EXPECT_FLOAT_EQ(view.GetReflectionIntensity(), 0.1f);
    // InitScene has run twice by now, in SetUp and above, yet one message is recorded in total:
    // the second run does not repeat it.
    EXPECT_TRUE(sink.shown.size() == 1u);  // only the missing definition of the catalogue
}

TEST_F(CatalogueScene, WireFrameOnlyAsFirstArgument) {
    // GL_POLYGON_MODE returns two values, front and back, so the array needs both elements.
    GLint mode[2] = {0, 0};
    SetEngineArguments({"-x", "--wire"});
    view.InitScene();
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_FILL);
    SetEngineArguments({"--wire"});
    view.InitScene();
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_LINE);
    // TearDown resets the arguments but not the polygon mode, which is OpenGL state.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// The view is never created on a buffer, so InitScene adds no default object, but it still resets
// the values and the catalogue is available. Without the fixture, the test has to clear the
// catalogue itself.
TEST(SceneInit, WithoutContextKeepsObjectsButResetsValues) {
    CRecordingSink sink;
    CDataFolder data;
    data.WriteModelsDat(catalogue_test::StandardCatalogue());
    ClearModelCatalogue();
    CPellanorView view;
    view.SetReflectionIntensity(0.7f);
    view.InitScene();
    EXPECT_EQ(view.GetObjectCount(), 0);
    EXPECT_FLOAT_EQ(view.GetReflectionIntensity(), 0.1f);
    EXPECT_NE(FindModelType(0), nullptr);
    ClearModelCatalogue();
}

TEST_F(CatalogueScene, SizePresetsAndCustomSizes) {
    const int i = AddBox();
    view.SetObjectSizePreset(1, i);  // "Large": 200 x 100 x 50 mm
    const C3DObject* o = view.Get3DO(i);
    EXPECT_FLOAT_EQ(o->m_sizeFactorY, 0.5f);
    EXPECT_EQ(o->m_params, (std::vector<float>{0.05f, 0.25f}));
    EXPECT_EQ(view.GetObjectSize(i).m_name, "Large");

    // Custom sizes in the three units.
    struct Case {
        int unit;
        float real, nx, ny, nz;
    };
    // Units 1 (millimetres) and 2 (inches) give the same factors, each size divided by 200: 1,
    // 0.5, 0.25. Only the real size differs, 200 x 25.4 = 5080 mm for inches. Unit 0 divides by
    // 100 instead, giving 2, 1, 0.5.
    const Case cases[] = {{1, 200.0f, 1.0f, 0.5f, 0.25f}, {2, 5080.0f, 1.0f, 0.5f, 0.25f}, {0, 200.0f, 2.0f, 1.0f, 0.5f}};
    for (const Case& c : cases) {
        view.SetCustomSize(200, 100, 50, c.unit, 0, i);
        const CModelSize& s = o->m_ownSize;
        EXPECT_FLOAT_EQ(view.GetObjectCustomSizeRealMm(i), c.real) << c.unit;
        EXPECT_FLOAT_EQ(s.m_factorX, c.nx) << c.unit;
        EXPECT_FLOAT_EQ(s.m_factorY, c.ny) << c.unit;
        EXPECT_FLOAT_EQ(s.m_factorZ, c.nz) << c.unit;
    }
    // The drawing size follows only while the custom size is used.
    EXPECT_FLOAT_EQ(o->m_sizeFactorY, 0.5f);
    // Preset 1 is still selected, so these calls change only the object's own size: its X becomes
    // 100 while the drawing factor stays 1.
    view.SetCustomSize(200, 100, 50, 1, 0, i);
    view.SetCustomSizeX(100, i);
    EXPECT_FLOAT_EQ(o->m_sizeFactorX, 1.0f);
    EXPECT_FLOAT_EQ(view.GetObjectCustomSizeX(i), 100.0f);

    view.SetObjectSizePreset(-1, i);  // the current size becomes the object's own
    EXPECT_EQ(o->m_sizePreset, -1);
    EXPECT_EQ(o->m_ownSize.m_name, "Large");
    view.SetCustomSize(200, 100, 50, 1, 0, i);
    EXPECT_FLOAT_EQ(o->m_sizeFactorZ, 0.25f);
    view.SetCustomSizeUnit(2, i);  // millimetres to inches: same size, new numbers
    EXPECT_NEAR(view.GetObjectCustomSizeX(i), 200.0f / 25.4f, 1e-4);
    EXPECT_FLOAT_EQ(o->m_sizeFactorX, 1.0f);
    // X is now about 7.874 inches and Y becomes 3.937, so the factor is 0.5 again, within float
    // rounding.
    view.SetCustomSizeY(100.0f / 25.4f, i);
    EXPECT_NEAR(o->m_sizeFactorY, 0.5f, 1e-6);
}

TEST_F(CatalogueScene, ModelAndVariationChangesChooseTheirPreset) {
    const int i = AddBox();
    view.SetObjectSizePreset(2, i);  // "Inch"
    view.SetObjectVariation(1, i);   // the cube has the same presets: the name is kept
    EXPECT_EQ(view.GetObjectVariation(i), 1);
    EXPECT_EQ(view.Get3DO(i)->m_sizePreset, 2);
    view.SetObjectModel(5, 0, i);  // the disc's only preset has no such name
    EXPECT_EQ(view.GetObjectType(i), 5);
    EXPECT_EQ(view.Get3DO(i)->m_sizePreset, 0);
    // A negative model number becomes 0, while 9999 below is kept as given.
    view.SetObjectModel(-5, 0, i);
    EXPECT_EQ(view.GetObjectType(i), 0);
    view.SetObjectModel(9999, 0, i);
    EXPECT_EQ(view.GetObjectType(i), 9999);

    // AddBox makes j the current object, which the calls with index 99 or -1 further down rely on.
    const int j = AddBox();
    view.SetCustomSize(30, 20, 10, 1, 0, j);
    view.SetObjectSizePreset(-1, j);
    view.SetObjectVariation(-3, j);  // below 0 becomes 0; a custom size stays
    EXPECT_EQ(view.GetObjectVariation(j), 0);
    EXPECT_EQ(view.Get3DO(j)->m_sizePreset, -1);

    // Parameters, transform and scale; an index beyond the list means the current object.
    view.SetObjectParams({1.0f, 2.0f}, 99);
    // Written through 99 and read through j, then the other way round below, so both directions of
    // the fallback are covered.
    EXPECT_FLOAT_EQ(view.GetObjectParam(1, j), 2.0f);
    view.SetObjectParam(0, 7.0f, j);
    EXPECT_FLOAT_EQ(view.GetObjectParam(0, 99), 7.0f);
    // The object has two parameters here, so index 5 is out of range; reading it gives 0.
    view.SetObjectParam(5, 1.0f, j);  // beyond the parameters: ignored
    EXPECT_FLOAT_EQ(view.GetObjectParam(5, j), 0.0f);
    view.SetObjectScaleX(2.0f, j);
    view.SetObjectScaleZ(3.0f, -1);
    EXPECT_FLOAT_EQ(view.GetObjectScaleX(j), 2.0f);
    EXPECT_FLOAT_EQ(view.GetObjectScaleZ(j), 3.0f);
    CTransform3D t;
    t.SetPosition(1.0, 2.0, 3.0);
    view.SetObjectTransform(&t, j);
    EXPECT_EQ(view.GetObjectTransform(j)->m_posY, 2.0);
    view.SetObjectColor(0xFF102030u, j);
    EXPECT_EQ(view.Get3DO(j)->m_color, 0xFF102030u);
    // The colour is kept twice, as a value and as an image filled with it; the setter must update
    // both.
    EXPECT_EQ(view.Get3DO(j)->m_colorImage->GetPixel(4, 4), 0xFF102030u);
}

TEST_F(CatalogueScene, SideImagesFollowTheCatalogue) {
    const int i = AddBox();
    C3DObject* o = view.Get3DO(i);
    // The texture set is selected on the shared catalogue type, not on the object, hence the reset
    // at the end of the test.
    FindModelType(0)->SelectTextureSet(0);  // the set whose front takes a user picture
    EXPECT_EQ(view.SetSideImage(0, "<COLOR_112233>", 1, i), 1);
    EXPECT_EQ(o->m_sideSpecs[0], "<COLOR_112233>");
    // The call returns 1 although the side does not take the picture; only the unchanged spec
    // shows the refusal.
    EXPECT_EQ(view.SetSideImage(2, "<COLOR_445566>", 1, i), 1);
    EXPECT_EQ(o->m_sideSpecs[2], "");  // the object-colour side is not the user's
    // Clearing the slot removes the side's spec as well as its texture, and the slot kind goes
    // back to 0.
    view.ClearSlotTexture(0, i, 1);
    EXPECT_EQ(o->m_sideSpecs[0], "");
    EXPECT_EQ(view.GetSlotKind(0, i), 0);
    ResetModelTextureSets();
}

}  // namespace
