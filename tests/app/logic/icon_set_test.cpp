// The main window's icon set and the program icon as the window reads them from models.dat: every entry
// is there under its name, parses, and draws something at the small and the large size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "imaging/svg/svg_dib.h"

namespace {

const char* const kIconFiles[] = {
    "t_wizard.svg",      "t_open.svg",          "t_save_project.svg", "t_undo.svg",          "t_redo.svg",
    "t_support.svg",     "t_help.svg",          "t_homepage.svg",     "t_open_last.svg",     "t_web_search.svg",
    "t_save_image.svg",  "t_save_ani.svg",      "t_open_last_image.svg", "t_preview.svg",   "t_zoomin.svg",
    "t_zoomout.svg",     "add_24.svg",          "delete_24.svg",      "duplicate_24.svg",    "rename_24.svg",
    "up_24.svg",         "down_24.svg",         "browse_24.svg",      "copy_to_clip_24.svg", "crop_24.svg",
    "gradient_24.svg",   "reload_24.svg",       "menu_24.svg",        "tip_32.svg",          "image_48.svg",
    "i_wizard_lumivex.svg", "lumivex.svg",
};

// Share of pixels that are not fully transparent.
double Coverage(const CDib& icon) {
    int drawn = 0;
    for (int y = 0; y < icon.GetHeight(); ++y)
        for (int x = 0; x < icon.GetWidth(); ++x) drawn += (icon.GetPixel(x, y) >> 24) != 0;
    return double(drawn) / (icon.GetWidth() * icon.GetHeight());
}

TEST(IconSet, EveryIconIsInTheArchiveAndDrawsAtEachSize) {
    const char* data = std::getenv("LUMIVEX_DATA");
    ASSERT_TRUE(data && *data) << "the tests run with LUMIVEX_DATA pointing at the built data";
    std::string folder = data;
    if (folder.back() != '/') folder += '/';
    EXPECT_EQ(std::size(kIconFiles), 32u) << "31 icons of the window and the program icon";
    CSvgDib set;
    for (const char* file : kIconFiles) {
        ASSERT_EQ(set.LoadFile(file, folder + "models.dat|icons\\0\\" + file, 1.0, 1.0), 1) << file;
        for (int size : {16, 24, 48}) {
            std::unique_ptr<CDib> icon = set.MakeIcon(file, size, size);
            ASSERT_TRUE(icon && icon->IsValid()) << file;
            EXPECT_EQ(icon->GetWidth(), size) << file;
            // Something legible, not a speck and not a filled square.
            const double coverage = Coverage(*icon);
            EXPECT_GT(coverage, 0.15) << file << " at " << size;
            EXPECT_LT(coverage, 0.99) << file << " at " << size;
        }
    }
}

}  // namespace
