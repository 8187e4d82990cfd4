// The presets a fresh install brings: the shipped default-settings script fills the preset list of every
// side page and the gradient dialog's presets, each preset applies with the values it holds, and a preset
// the user saved under one of the same names keeps the user's values.
#include <gtest/gtest.h>
#include <wx/choice.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch/default_settings.h"
#include "app/batch/pellanor_app.h"
#include "app/pellanor_dlg.h"
#include "controls/image_list_ctrl.h"
#include "foundation/data_folder.h"
#include "foundation/profile_keys.h"
#include "foundation/registry_helpers.h"
#include "imaging/gradient_text.h"
#include "pages/camera_page.h"
#include "pages/gradient_dialog.h"
#include "pages/light_page.h"
#include "pages/preset_box.h"
#include "pages/reflection_page.h"
#include "pages/shadow_page.h"
#include "pages/transformation_page.h"
#include "platform/registry.h"
#include "ui_support/main_window_fixture.h"
#include "ui_support/ui_support.h"

namespace fs = std::filesystem;

namespace {

std::string ShippedScript() {
    std::ifstream in(std::string(LUMIVEX_SOURCE_DIR) + "/data/models/_lumivex_settings.reg",
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every value of a preset key as a number (dwords and number strings alike).
std::map<std::string, double> PresetValues(const std::string& section, const std::string& name) {
    std::map<std::string, double> values;
    HKEY key = OpenRegKey(HKEY_CURRENT_USER, GetRegistryRoot() + "\\" + section + "\\" + name, KEY_READ);
    if (!key) return values;
    std::string valueName;
    DWORD type = 0;
    std::vector<BYTE> data;
    for (std::size_t i = 0; RegEnumValue(key, i, &valueName, &type, &data) == ERROR_SUCCESS; ++i) {
        if (type == REG_DWORD && data.size() == 4) {
            std::int32_t v = 0;
            std::memcpy(&v, data.data(), 4);
            values[valueName] = v;
        } else {
            values[valueName] = std::strtod(std::string(data.begin(), data.end()).c_str(), nullptr);
        }
    }
    RegCloseKey(key);
    return values;
}

std::vector<std::string> ListItems(CPresetBox& box) {
    std::vector<std::string> items;
    for (unsigned i = 0; i < box.GetList()->GetCount(); ++i)
        items.push_back(box.GetList()->GetString(i).utf8_string());
    return items;
}

// The program's own settings root, which the script may write to (the window tests otherwise keep their
// settings at the store's top).
class DefaultPresets : public CMainWindowTest {
protected:
    void SetUp() override {
        m_oldRoot = GetRegistryRoot();
        SetRegistryRoot(kRegistryRoot);
        CMainWindowTest::SetUp();
    }
    void TearDown() override {
        CMainWindowTest::TearDown();
        SetRegistryRoot(m_oldRoot);
    }
    std::string m_oldRoot;
};

TEST_F(DefaultPresets, FreshInstallFillsEveryListAndEachPresetApplies) {
    const std::string example = ExampleProject("text_shadow_reflection.lvp");
    if (!fs::exists(example)) GTEST_SKIP() << "examples not built";
    // The user saved a light preset "Studio" before (every value the page writes).
    const std::map<std::string, int> own = {
        {"Lights fixed", 1},      {"Global light", 77},      {"Light 1 angle 1", 11}, {"Light 1 angle 2", 12},
        {"Light 1 distance", 13}, {"Light 1 intensity", 14}, {"Light 2 angle 1", 21}, {"Light 2 angle 2", 22},
        {"Light 2 distance", 23}, {"Light 2 intensity", 24}, {"Light 1 enabled", 1},  {"Light 2 enabled", 0}};
    for (const auto& [name, value] : own) WriteProfileInt("Light\\Studio", name, value);

    ASSERT_TRUE(ImportDefaultSettingsText(ShippedScript()));
    for (const auto& [name, value] : own) EXPECT_EQ(PresetValues("Light", "Studio")[name], value) << name;

    Start({"lumivex", example});
    struct Page {
        const char* section;
        CPresetBox* box;
        std::function<bool(const std::string&)> save;
    };
    const Page pages[] = {
        {"Transformation", m_dlg->GetTransformationPage()->GetPresetBox(),
         [&](const std::string& n) { return m_dlg->GetTransformationPage()->SaveTransformationPreset(n); }},
        {"Camera", m_dlg->GetCameraPage()->GetPresetBox(),
         [&](const std::string& n) { return m_dlg->GetCameraPage()->SaveCameraPreset(n); }},
        {"Light", m_dlg->GetLightPage()->GetPresetBox(),
         [&](const std::string& n) { return m_dlg->GetLightPage()->SaveLightPreset(n); }},
        {"Shadow", m_dlg->GetShadowPage()->GetPresetBox(),
         [&](const std::string& n) { return m_dlg->GetShadowPage()->SaveShadowPreset(n); }},
        {"Reflection", m_dlg->GetReflectionPage()->GetPresetBox(),
         [&](const std::string& n) { return m_dlg->GetReflectionPage()->SaveReflectionPreset(n); }},
    };
    for (const Page& page : pages) {
        ASSERT_NE(page.box, nullptr) << page.section;
        const std::vector<std::string> names = ListItems(*page.box);
        EXPECT_GE(names.size(), 3u) << page.section;
        EXPECT_LE(names.size(), 5u) << page.section;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (std::string(page.section) == "Light" && names[i] == "Studio") continue;  // the user's own
            // Chosen from the list as the user does; what the page then holds, saved again, is the preset:
            // every value lies inside what the page can show and the scene keeps.
            page.box->GetList()->SetSelection(static_cast<int>(i));
            wxCommandEvent event(wxEVT_CHOICE, CPresetBox::IDC_PRESET_LIST);
            event.SetEventObject(page.box->GetList());
            event.SetInt(static_cast<int>(i));
            page.box->GetList()->HandleWindowEvent(event);
            PumpEvents(10);
            ASSERT_TRUE(page.save("check"));
            const std::map<std::string, double> seeded = PresetValues(page.section, names[i]);
            std::map<std::string, double> applied = PresetValues(page.section, "check");
            EXPECT_EQ(seeded.size(), applied.size())
                << page.section << "\\" << names[i] << " holds other values";
            for (const auto& [name, value] : seeded)
                EXPECT_NEAR(applied[name], value, 1.0) << page.section << "\\" << names[i] << ": " << name;
            DeleteProfileSubKey(std::string(page.section) + "\\check");
        }
    }

    // The gradient dialog shows its presets, each a set of colour stops.
    CGradientDialog gradient(m_dlg, "");
    gradient.Show();
    PumpEvents(30);
    EXPECT_GE(gradient.GetPresets().GetCount(), 3);
    EXPECT_EQ(gradient.GetPresetsRow()->GetImageCount(), gradient.GetPresets().GetCount());
    for (int i = 0; i < gradient.GetPresets().GetCount(); ++i) {
        const std::string text = gradient.GetPresets().GetAt(i);
        std::vector<GradientStop> stops;
        ParseGradientString(text, stops);
        EXPECT_GE(stops.size(), 2u) << text;
        EXPECT_EQ(WriteGradientString(stops), text) << "a preset holds the stops only";
    }
    gradient.Hide();
}

}  // namespace
