// Text on the floor as a user places it: at the default position nothing of a glyph is cut by the
// floor, and text without descenders stands where it always stood. Screenshots of "Typography" at
// position 0 with shadow and reflection go to <build>/screenshots/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/static_gl_view.h"
#include "foundation/data_folder.h"
#include "platform/message_sink.h"
#include "support/image_compare.h"
#include "support/shipped_scene.h"

namespace {

std::string Rtf(const std::string& face, const std::string& text) {
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 " + face +
           ";}}{\\colortbl ;\\red30\\green40\\blue90;}\n\\pard\\qc\\cf1\\f0\\fs100 " + text + "\\par\n}";
}

// Rows and columns of the picture that hold anything darker than the white background.
struct Extent {
    int top = -1, bottom = -1, left = -1, right = -1;
};
Extent InkExtent(const std::vector<std::uint8_t>& rgba, int w, int h) {
    Extent e;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            if (p[0] + p[1] + p[2] > 3 * 200) continue;
            if (e.top < 0) e.top = y;
            e.bottom = y;
            e.left = e.left < 0 ? x : std::min(e.left, x);
            e.right = std::max(e.right, x);
        }
    return e;
}

class TextPlacement : public CShippedSceneTest {
protected:
    void SetUp() override {
        CShippedSceneTest::SetUp();
        if (view) view->SetBackgroundColor(0xFFFFFFFFu, 0);
    }
    std::vector<std::uint8_t> Render(int& w, int& h) {
        w = 800;
        h = 600;
        return CShippedSceneTest::Render(w, h);
    }
};

}  // namespace

TEST_F(TextPlacement, DescendersAreNotCutAtTheDefaultPosition) {
    // A straight-on view: moving the text up a little changes its picture hardly at all, unless the
    // floor had cut some of it away (a descender is a fifth of the text's height).
    view->SetShadowType(0, 0);
    view->SetReflectionEnabled(0, 0);
    view->SetCameraRotation(0, 0, 0);
    for (const char* face : {"Liberation Serif", "DejaVu Sans"}) {
        for (const char* text : {"Typography", "jqpgy"}) {
            SCOPED_TRACE(std::string(face) + " " + text);
            view->SetObjectText(Rtf(face, text), nullptr, 0, 0, 0);
            view->SetObjectPosition(1, 0.0, 0, 0);
            int w = 0, h = 0;
            const auto floorPicture = Render(w, h);
            lumivex_test::WritePngRgba(Screenshot(std::string("text_on_floor_") + face[0] + "_" + text), floorPicture.data(), w, h);
            const Extent onFloor = InkExtent(floorPicture, w, h);
            view->SetObjectPosition(1, 0.2, 0, 0);
            const Extent lifted = InkExtent(Render(w, h), w, h);
            ASSERT_GE(onFloor.top, 0);
            ASSERT_GE(lifted.top, 0);
            ASSERT_NE(onFloor.top, lifted.top) << "the text did not move";
            const int a = onFloor.bottom - onFloor.top, b = lifted.bottom - lifted.top;
            EXPECT_NEAR(a, b, 0.03 * b) << "on the floor " << a << " rows, lifted " << b;
        }
    }
}

TEST_F(TextPlacement, TextWithoutDescendersKeepsItsPlace) {
    // Flat-bottomed capitals stand on the floor with their baseline, as before: the same picture
    // whether or not a glyph with a descender exists anywhere else in the font.
    view->SetShadowType(0, 0);
    view->SetReflectionEnabled(0, 0);
    view->SetCameraRotation(0, 0, 0);
    view->SetObjectText(Rtf("DejaVu Sans", "HELLE"), nullptr, 0, 0, 0);
    int w = 0, h = 0;
    const auto flatPicture = Render(w, h);
    lumivex_test::WritePngRgba(Screenshot("text_on_floor_flat_capitals"), flatPicture.data(), w, h);
    const Extent flat = InkExtent(flatPicture, w, h);
    view->SetObjectText(Rtf("DejaVu Sans", "HELLEy"), nullptr, 0, 0, 0);
    const Extent withTail = InkExtent(Render(w, h), w, h);
    ASSERT_GE(flat.top, 0);
    // The text with a descender is lifted by its depth; the flat one lies lower by that amount.
    EXPECT_GT(flat.bottom, withTail.bottom - 3);
    EXPECT_LT(withTail.top, flat.top);
}

TEST_F(TextPlacement, TypographyWithShadowAndReflection) {
    view->SetObjectText(Rtf("Liberation Serif", "Typography"), nullptr, 0, 0, 0);
    view->SetCameraRotation(0, -15, 0);
    int w = 0, h = 0;
    const auto rgba = Render(w, h);
    ASSERT_TRUE(lumivex_test::WritePngRgba(Screenshot("typography_position0"), rgba.data(), w, h));
    view->SetObjectText(Rtf("DejaVu Sans", "Typography"), nullptr, 0, 0, 0);
    const auto sans = Render(w, h);
    ASSERT_TRUE(lumivex_test::WritePngRgba(Screenshot("typography_position0_sans"), sans.data(), w, h));
    EXPECT_TRUE(sink.boxes.empty()) << sink.boxes.front();
}
