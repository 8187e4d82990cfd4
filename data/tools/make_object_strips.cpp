// make_object_strips MODELS_FOLDER OUT_FOLDER: renders the object list's icon strips from the catalogue's
// icons. One horizontal strip per scale bucket, cell i holding the icon of image-list index i:
//   models_<bucket>.png     cells of 32 x 32 pixels at 100 %
//   models_sm_<bucket>.png  cells of 16 x 16 pixels at 100 %
// for the buckets 100, 125, 150, 175 and 200. The index of a catalogue entry's variation is its icon
// number plus "first_icon" of models.ini (the type id when the variation names no icon, as the catalogue
// reader does); the icon drawn there is icon_<code>.svg of the entry. Index 2 holds icons/icon_multiple.svg
// (several objects chosen) and index 3 icon_text.svg (text objects). Two different icons claiming one
// index, or an icon file that cannot be read, fail the build.

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ini_file.h"
#include "imaging/svg/svg_dib.h"

namespace {

constexpr int kMultipleIndex = 2;
constexpr int kTextIndex = 3;
constexpr int kTextType = 9999;
constexpr int kBuckets[] = {100, 125, 150, 175, 200};

bool Claim(std::map<int, std::string>& cells, int index, const std::string& file) {
    if (index < 0 || index > 4096) {
        std::fprintf(stderr, "make_object_strips: icon index %d of %s is out of range\n", index, file.c_str());
        return false;
    }
    auto [it, added] = cells.emplace(index, file);
    if (!added && it->second != file) {
        std::fprintf(stderr, "make_object_strips: index %d claimed by %s and %s\n", index, it->second.c_str(),
                     file.c_str());
        return false;
    }
    return true;
}

// The cells of the strip: image-list index -> SVG file.
bool CollectCells(const std::string& models, std::map<int, std::string>& cells) {
    CIniFile catalogue;
    catalogue.Load(models + "/models.ini");
    const int firstIcon = catalogue.GetInt("Models", "first_icon", 0);
    std::vector<int> order;
    if (catalogue.GetIntVector("Models", "order", order) == 0) {
        std::fprintf(stderr, "make_object_strips: %s/models.ini lists no models\n", models.c_str());
        return false;
    }
    if (!Claim(cells, kMultipleIndex, models + "/icons/icon_multiple.svg")) return false;
    if (!Claim(cells, kTextIndex, models + "/icon_text.svg")) return false;
    for (int n : order) {
        const std::string value = catalogue.GetString("Models", std::to_string(n));
        const std::size_t bar = value.find('|');
        if (bar == std::string::npos) continue;
        CIniFile entry;
        entry.Load(models + "/" + value.substr(bar + 1));
        const int type = entry.GetInt("Model", "id", -1);
        if (type == kTextType) continue;  // text objects always show the text icon
        const std::string icon = models + "/icon_" + entry.GetString("Model", "code") + ".svg";
        for (int v = 0; !entry.GetString("Model", std::to_string(v) + ".size").empty(); ++v)
            if (!Claim(cells, entry.GetInt("Model", std::to_string(v) + ".icon", type) + firstIcon, icon)) return false;
    }
    return true;
}

bool WriteStrip(CSvgDib& icons, const std::map<int, std::string>& cells, int cell, const std::string& path) {
    const int count = cells.rbegin()->first + 1;
    CDib strip;
    if (!strip.Create(cell * count, cell, true)) return false;
    strip.Fill(0);
    for (const auto& [index, file] : cells) {
        std::unique_ptr<CDib> icon = icons.MakeIcon(file, cell, cell);
        if (!icon) return false;
        strip.CopyFrom(icon.get(), index * cell, 0);
    }
    return strip.SavePng(path, 32, 96);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_object_strips MODELS_FOLDER OUT_FOLDER\n");
        return 2;
    }
    const std::string models = argv[1], out = argv[2];
    std::map<int, std::string> cells;
    if (!CollectCells(models, cells)) return 1;
    CSvgDib icons;
    for (const auto& [index, file] : cells) {
        if (icons.CachedDocument(file)) continue;
        if (!icons.LoadFile(file, file, 1.0, 1.0)) {
            std::fprintf(stderr, "make_object_strips: cannot read %s\n", file.c_str());
            return 1;
        }
    }
    for (int bucket : kBuckets) {
        const std::string suffix = std::to_string(bucket) + ".png";
        if (!WriteStrip(icons, cells, 32 * bucket / 100, out + "/models_" + suffix) ||
            !WriteStrip(icons, cells, 16 * bucket / 100, out + "/models_sm_" + suffix)) {
            std::fprintf(stderr, "make_object_strips: cannot write the %d %% strips into %s\n", bucket, out.c_str());
            return 1;
        }
    }
    return 0;
}
