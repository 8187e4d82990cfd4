// The shipped catalogue as a user meets it: every shape and variation with a numbered picture on each
// side, rendered from the front and from the back (screenshots under <build>/screenshots/), and the
// data faults that were found by looking at them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/static_gl_view.h"
#include "engine/model_catalogue.h"
#include "engine/model_type.h"
#include "engine/object_3d.h"
#include "foundation/data_archive.h"
#include "foundation/data_folder.h"
#include "imaging/svg/svg_dib.h"
#include "platform/message_sink.h"
#include "support/image_compare.h"
#include "support/scratch_folder.h"
#include "support/shipped_scene.h"

namespace {

// Side colours of the test pictures; red is kept for the checks.
const char* const kSideColours[] = {"#2f6fd6", "#2fa84f", "#e8c21a", "#19b5c9", "#9a4fd0", "#f08a24", "#7a7a7a", "#d64fa0"};

std::string Sanitised(std::string s) {
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

// A picture that names its side: the number and name on a colour of its own, a dark bar along the
// picture's top edge and a mark in its top-left corner, so that orientation and mirroring show.
std::string MakeSidePicture(const CScratchFolder& folder, int side, const std::string& name, const std::string& fill) {
    std::ostringstream svg;
    svg << "<svg xmlns='http://www.w3.org/2000/svg' width='256' height='256' viewBox='0 0 256 256'>"
        << "<rect width='256' height='256' fill='" << fill << "'/>"
        << "<rect width='256' height='28' fill='#202020'/>"
        << "<rect x='6' y='34' width='40' height='40' fill='#ffffff'/>"
        << "<text x='128' y='170' font-family='DejaVu Sans' font-weight='bold' font-size='120' "
           "text-anchor='middle' fill='#ffffff'>"
        << side << "</text>"
        << "<text x='128' y='230' font-family='DejaVu Sans' font-size='34' text-anchor='middle' fill='#ffffff'>"
        << name << "</text></svg>";
    const std::string text = svg.str();
    CSvgDib dib;
    EXPECT_EQ(dib.LoadMemory("", text.c_str(), text.size(), true, 1.0, 1.0), 1);
    const std::string path =
        folder / ("side" + std::to_string(side) + "_" + Sanitised(name) + "_" + fill.substr(1) + ".png");
    EXPECT_TRUE(dib.SavePng(path, 32, 96));
    return path;
}

class CatalogueShapes : public CShippedSceneTest {
protected:
    // Object 0 becomes the shape; every side that takes a picture gets `picture(side)`.
    template <class PictureOf>
    void Show(int type, int variation, PictureOf picture) {
        view->SetObjectModel(type, variation, 0, 0);
        view->SetObjectScaleZ(1.0f, 0, 0);  // the preset's own depth, not the thin default of a new object
        CModelType* entry = FindModelType(type);
        ASSERT_NE(entry, nullptr);
        entry->SelectTextureSet(0);  // "Custom": the user's pictures on every side
        for (int side = 0; side < entry->GetSideCount(variation); ++side) {
            if (!entry->IsSideCustomizable(0, side, false, variation)) continue;
            view->SetSideImage(entry->GetSideSlotId(variation, side), picture(side), 1, 0, 0);
        }
    }

    // The scene at 400 x 300 as RGBA.
    std::vector<std::uint8_t> Render(int& width, int& height) {
        width = 400;
        height = 300;
        return CShippedSceneTest::Render(width, height);
    }

    static int CountRed(const std::vector<std::uint8_t>& rgba) {
        int n = 0;
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
            n += rgba[i] > 150 && rgba[i + 1] < 70 && rgba[i + 2] < 70;
        return n;
    }

};

}  // namespace

// The shots are about the sides: which picture each takes and which way up it shows. The shadow on the
// floor plays no part in that (the shadow tests below look at it), and its texture's passes would take
// most of the time of every picture, so the scene is rendered without it. Shapes share side names: each
// numbered picture is made once.
TEST_F(CatalogueShapes, EveryShapeFrontAndBackWithNumberedSides) {
    CScratchFolder pictures;
    std::map<std::pair<int, std::string>, std::string> bySide;
    view->GetScene().SetShadowEnabled(0);
    int shots = 0;
    for (const auto& [id, entry] : g_ModelTypes) {
        if (id == CModelType::kTextType || id == CModelType::kImportedModelType) continue;
        for (int v = 0; v < entry->GetVariationCount(); ++v) {
            SCOPED_TRACE(entry->m_name + " / " + entry->m_variations[v].m_name);
            Show(id, v, [&](int side) {
                const std::string name = entry->GetSideName(v, side);
                std::string& picture = bySide[{side, name}];
                if (picture.empty())
                    picture = MakeSidePicture(pictures, side, name,
                                              kSideColours[side % (sizeof kSideColours / sizeof *kSideColours)]);
                return picture;
            });
            view->SetCameraRotation(0, -25, 0);
            for (int back = 0; back < 2; ++back) {
                view->SetObjectRotation(1, back ? 210.0 : 30.0, 0, 0);
                int w = 0, h = 0;
                const auto rgba = Render(w, h);
                const std::string name = Screenshot("shape_" + Sanitised(entry->m_code) + "_" + std::to_string(v) + "_" +
                                                    Sanitised(entry->m_variations[v].m_variationCode) +
                                                    (back ? "_back" : "_front"));
                ASSERT_TRUE(lumivex_test::WritePngRgba(name, rgba.data(), w, h)) << name;
                ++shots;
            }
            view->SetObjectRotation(1, 0.0, 0, 0);
        }
    }
    EXPECT_GE(shots, 2 * 20);
    EXPECT_TRUE(sink.boxes.empty()) << sink.boxes.front();
}

// Only the red of the side's picture is counted: the scene is rendered without the shadow on the floor,
// whose texture would take most of the time of each picture.
TEST_F(CatalogueShapes, TheSideNamedTopIsSeenFromAboveAndBottomIsNot) {
    CScratchFolder pictures;
    view->GetScene().SetShadowEnabled(0);
    const std::string red = MakeSidePicture(pictures, 0, "red", "#ff0000");
    const std::string blue = MakeSidePicture(pictures, 1, "blue", "#2f6fd6");
    for (const char* code : {"box", "rounded_box", "cdbox", "cylinder", "prism", "cone"}) {
        const CModelType* entry = FindModelTypeByCode(code);
        ASSERT_NE(entry, nullptr) << code;
        for (const char* which : {"Top", "Bottom"}) {
            SCOPED_TRACE(std::string(code) + " " + which);
            int side = -1;
            for (int s = 0; s < entry->GetSideCount(0); ++s)
                if (entry->GetSideName(0, s) == which) side = s;
            if (side < 0) {
                EXPECT_STREQ(which, "Top") << "a shape that stands on the floor has a bottom";
                continue;
            }
            Show(entry->m_typeId, 0, [&](int s) { return s == side ? red : blue; });
            view->SetCameraRotation(0, -35, 0);  // looking down onto the shape
            view->SetObjectRotation(1, 30.0, 0, 0);
            int w = 0, h = 0;
            const int reds = CountRed(Render(w, h));
            if (std::string(which) == "Top")
                EXPECT_GT(reds, 200);
            else
                EXPECT_LT(reds, 20);
        }
    }
}

TEST_F(CatalogueShapes, CdCaseDiscIsTheSlotThatDiscPicturesGoTo) {
    // The batch's "-disc" and old projects' "CD" pictures go to slot 10.
    const CModelType* entry = FindModelTypeByCode("cdbox");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetSideSlotId(1, entry->GetSideCount(1) - 1), 10);
    CScratchFolder pictures;
    const std::string red = MakeSidePicture(pictures, 0, "disc", "#ff0000");
    const std::string blue = MakeSidePicture(pictures, 1, "case", "#2f6fd6");
    view->SetObjectModel(entry->m_typeId, 1, 0, 0);
    FindModelType(entry->m_typeId)->SelectTextureSet(0);
    for (int s = 0; s < entry->GetSideCount(1); ++s)
        view->SetSideImage(entry->GetSideSlotId(1, s), blue, 1, 0, 0);
    view->SetSideImage(10, red, 1, 0, 0);
    int w = 0, h = 0;
    EXPECT_GT(CountRed(Render(w, h)), 200);
}

TEST_F(CatalogueShapes, SlotVariationsCutSlotsNotPinholes) {
    const CModelType* entry = FindModelTypeByCode("card_hole");
    ASSERT_NE(entry, nullptr);
    int slots = 0;
    for (const auto& variation : entry->m_variations) {
        const std::vector<float>& p = variation.m_params;
        ASSERT_GE(p.size(), 5u) << variation.m_name;
        const int kind = static_cast<int>(p[0]);
        if (kind != 1 && kind != 2) continue;
        ++slots;
        const CModelSize& size = variation.m_sizePresets.at(0);
        const double W = size.m_factorX, H = size.m_factorY, e = 0.0001;
        double length = 0, width = 0;
        if (kind == 1) {
            width = std::min({double(p[2]), double(p[3]), H - e});
            length = p[2];
        } else {
            length = std::min(double(p[2]), H - e);
            width = std::min({length, double(p[3]), W - e});
        }
        SCOPED_TRACE(variation.m_name);
        EXPECT_GE(length, 3 * width) << "half length " << length << ", half width " << width;
        EXPECT_GT(width, 0.01);
        // The slot lies inside the card, clear of its edges.
        const double centre = kind == 1 ? std::clamp(2.0 * p[4], width + e, 2 * H - width - e) - H
                                        : std::clamp(2.0 * p[4], width + e, 2 * W - width - e) - W;
        EXPECT_LT(std::abs(centre) + width, kind == 1 ? H : W);
    }
    EXPECT_EQ(slots, 2);
}

TEST_F(CatalogueShapes, BottleLabelShowsTheWholePicture) {
    CDataArchive archive(g_DataFolder + "models.dat", 0);
    const std::string ase = archive.ReadEntryString("bottle.ase");
    ASSERT_FALSE(ase.empty());
    std::vector<double> v;
    std::vector<int> labelFaces;
    std::vector<std::vector<int>> tfaces;
    std::istringstream in(ase);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "*MESH_TVERT") {
            int i = 0;
            double tu = 0, tv = 0;
            words >> i >> tu >> tv;
            v.resize(std::max<std::size_t>(v.size(), i + 1));
            v[i] = tv;
        } else if (word == "*MESH_FACE") {
            std::string index;
            words >> index;
            labelFaces.push_back(line.find("*MESH_MTLID 0") != std::string::npos);
        } else if (word == "*MESH_TFACE") {
            int i = 0, a = 0, b = 0, c = 0;
            words >> i >> a >> b >> c;
            tfaces.push_back({a, b, c});
        }
    }
    ASSERT_EQ(tfaces.size(), labelFaces.size());
    double low = 1e9, high = -1e9;
    for (std::size_t f = 0; f < tfaces.size(); ++f)
        if (labelFaces[f])
            for (int t : tfaces[f]) {
                low = std::min(low, v.at(t));
                high = std::max(high, v.at(t));
            }
    EXPECT_NEAR(low, 0.0, 1e-3);
    EXPECT_NEAR(high, 1.0, 1e-3);
}

TEST_F(CatalogueShapes, RoundedPanelIsClosedAndSeenFromBehind) {
    CScratchFolder pictures;
    const std::string blue = MakeSidePicture(pictures, 1, "blue", "#2f6fd6");
    const CModelType* entry = FindModelTypeByCode("rounded_box");
    ASSERT_NE(entry, nullptr);
    int panel = -1;
    for (int v = 0; v < entry->GetVariationCount(); ++v)
        if (entry->m_variations[v].m_variationCode == "rounded_panel") panel = v;
    ASSERT_GE(panel, 0);
    Show(entry->m_typeId, panel, [&](int) { return blue; });
    for (double r : {0.0, 180.0}) {
        SCOPED_TRACE(r);
        view->SetObjectRotation(1, r, 0, 0);
        int w = 0, h = 0;
        const auto rgba = Render(w, h);
        lumivex_test::WritePngRgba(Screenshot("panel_facing_" + std::to_string(int(r))), rgba.data(), w, h);
        int drawn = 0;
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) drawn += rgba[i] + rgba[i + 1] + rgba[i + 2] < 3 * 230;
        EXPECT_GT(drawn, 8000) << "the panel is not seen";
    }
}

TEST_F(CatalogueShapes, RoundedPanelCastsTheShadowOfABoxItsSize) {
    // The shadow is what the floor loses by it: the scene rendered without the shadow minus the scene
    // with it, summed over the picture, seen from above so that the object hides little of it. The panel
    // facing the camera against a plain box of the same size, for every shadow type and light side.
    auto shadowDarkness = [&](const std::string& shot) {
        int w = 0, h = 0;
        view->GetScene().SetShadowEnabled(1);
        const auto on = Render(w, h);
        lumivex_test::WritePngRgba(Screenshot(shot), on.data(), w, h);
        view->GetScene().SetShadowEnabled(0);
        const auto off = Render(w, h);
        view->GetScene().SetShadowEnabled(1);
        double sum = 0;
        for (std::size_t i = 0; i + 3 < on.size(); i += 4)
            for (int c = 0; c < 3; ++c) sum += std::max(0, off[i + c] - on[i + c]);
        return sum;
    };
    CScratchFolder pictures;
    const std::string blue = MakeSidePicture(pictures, 1, "blue", "#2f6fd6");
    const CModelType* rounded = FindModelTypeByCode("rounded_box");
    const CModelType* box = FindModelTypeByCode("box");
    ASSERT_NE(rounded, nullptr);
    ASSERT_NE(box, nullptr);
    int panel = -1;
    for (int v = 0; v < rounded->GetVariationCount(); ++v)
        if (rounded->m_variations[v].m_variationCode == "rounded_panel") panel = v;
    ASSERT_GE(panel, 0);
    struct CCase {
        int type;
        float direction;
    };
    for (const CCase c :
         {CCase{1, 220}, CCase{2, 220}, CCase{3, 220}, CCase{4, 220}, CCase{4, 0}, CCase{4, 90}}) {
        SCOPED_TRACE("type " + std::to_string(c.type) + ", direction " + std::to_string(int(c.direction)));
        view->SetShadowType(c.type, 0);
        view->SetShadowAngle(0, c.direction, 0);
        double dark[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            Show(k ? box->m_typeId : rounded->m_typeId, k ? 0 : panel, [&](int) { return blue; });
            view->SetObjectSizePreset(-1, 0, 0);
            view->SetCustomSize(100, 70, 10, 0, 0, 0, 0);
            view->SetObjectRotation(1, 0.0, 0, 0);
            view->SetCameraRotation(0, -80, 0);
            dark[k] = shadowDarkness(std::string("shadow_from_above_") + (k ? "box" : "panel") + "_type" +
                                     std::to_string(c.type) + "_" + std::to_string(int(c.direction)));
        }
        EXPECT_GT(dark[1], 50000.0);
        EXPECT_NEAR(dark[0] / dark[1], 1.0, 0.15) << "panel " << dark[0] << ", box " << dark[1];
    }
}

TEST_F(CatalogueShapes, BottleLabelReadsLeftToRightFromTheFront) {
    // A label picture red on its left half and blue on its right: seen from the front the red half is
    // on the left, as on a real bottle, whichever way the bottle stands.
    CScratchFolder pictures;
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='256' height='128'><rect width='128' height='128' "
        "fill='#ff0000'/><rect x='128' width='128' height='128' fill='#0000ff'/></svg>";
    CSvgDib dib;
    ASSERT_EQ(dib.LoadMemory("", svg.c_str(), svg.size(), true, 1.0, 1.0), 1);
    const std::string label = pictures / "label.png";
    ASSERT_TRUE(dib.SavePng(label, 32, 96));
    const CModelType* entry = FindModelTypeByCode("bottle");
    ASSERT_NE(entry, nullptr);
    Show(entry->m_typeId, 0, [&](int) { return label; });
    view->SetCameraRotation(0, 0, 0);
    for (double turn : {0.0, 20.0, -20.0}) {
        SCOPED_TRACE(turn);
        view->SetObjectRotation(1, turn, 0, 0);
        int w = 0, h = 0;
        const auto rgba = Render(w, h);
        lumivex_test::WritePngRgba(Screenshot("bottle_label_" + std::to_string(int(turn))), rgba.data(), w,
                                   h);
        double redX = 0, blueX = 0;
        int reds = 0, blues = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
                if (p[0] > 120 && p[1] < 60 && p[2] < 60) redX += x, ++reds;
                if (p[2] > 120 && p[0] < 60 && p[1] < 60) blueX += x, ++blues;
            }
        ASSERT_GT(reds, 200);
        ASSERT_GT(blues, 200);
        EXPECT_LT(redX / reds, blueX / blues);
    }
}
