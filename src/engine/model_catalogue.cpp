/*
 * Reads the model list out of models.dat and turns each usable line into a CModelType, registered
 * by type id in g_ModelTypes and owned by a private list beside it. One routine loads for both the
 * blocking call and the background read; its flag decides whether an unusable catalogue ends the
 * process or is left alone. The background read collects its message boxes, and the finishing call
 * joins the worker before showing them. Clearing removes what this loader owns and keeps entries
 * registered from elsewhere.
 */
#include "engine/model_catalogue.h"

#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_globals.h"
#include "engine/model_type.h"
#include "foundation/data_archive.h"
#include "foundation/data_folder.h"
#include "foundation/ini_file.h"
#include "foundation/language.h"
#include "platform/message_sink.h"

int g_FirstModelIcon = 0;

namespace {

// A function-local static is built on first use, so the list exists for a caller whatever order
// the globals are initialised in.
std::vector<std::unique_ptr<CModelType>>& OwnedTypes() {
    static std::vector<std::unique_ptr<CModelType>> owned;
    return owned;
}

void DefaultExit(int code) {
    std::exit(code);
}

CatalogueExitFn g_ExitHandler = DefaultExit;

// A replaced exit handler may return, so the callers still return false after this.
void Fatal(const char* text) {
    ShowMessage(text, MB_OK | MB_ICONERROR);
    g_ExitHandler(1);
}

}  // namespace

void SetCatalogueExitHandler(CatalogueExitFn handler) {
    g_ExitHandler = handler ? handler : DefaultExit;
}

void ClearModelCatalogue() {
    // Owned entries are recognised by pointer and leave the map before the owner list is emptied;
    // afterwards the map would hold dangling pointers.
    for (auto it = g_ModelTypes.begin(); it != g_ModelTypes.end();) {
        bool owned = false;
        for (const auto& p : OwnedTypes()) owned = owned || p.get() == it->second;
        it = owned ? g_ModelTypes.erase(it) : std::next(it);
    }
    OwnedTypes().clear();
    g_CreditsText.clear();
    g_TypeOrder.clear();
    g_TypeNames.clear();
    g_ModelOrder.clear();
    g_FirstModelIcon = 0;
}

namespace {

// The catalogue's load. With `fatalEnds` off a catalogue whose load would end the process is left
// alone: false, nothing changed, for a later LoadModelCatalogue to report.
bool LoadCatalogue(bool fatalEnds) {
    // After a successful read ahead the later blocking call ends here.
    if (!g_ModelTypes.empty()) return true;
    std::string credits = LoadArchiveEntryString(g_DataFolder + "models.dat|models_credits.txt");

    CIniFile ini(g_DataFolder + "models.dat|models.ini");
    if (ini.IsEmpty()) {
        if (!fatalEnds) return false;
        g_CreditsText = std::move(credits);
        // A file that is there but gives no catalogue is damaged, which "not found" would hide.
        std::error_code ec;
        if (std::filesystem::exists(g_DataFolder + "models.dat", ec))
            Fatal(g_Language.Translate("Messages", "modelsdatdamaged", "Error: models.dat is damaged!")
                      .c_str());
        else
            Fatal("Error: models.dat not found!");
        return false;
    }
    // Read into locals first, so that the early return for an empty order leaves the globals as
    // they were.
    std::vector<int> typeOrder, modelOrder;
    std::vector<std::string> typeNames;
    ini.GetIntVector("Types", "order", typeOrder);
    for (std::size_t i = 0; i < typeOrder.size(); ++i)
        typeNames.push_back(ini.GetString("Types", std::to_string(i)));
    const int firstIcon = ini.GetInt("Models", "first_icon", 0);
    ini.GetIntVector("Models", "order", modelOrder);
    if (modelOrder.empty() && !fatalEnds) return false;

    g_CreditsText = std::move(credits);
    g_TypeOrder = std::move(typeOrder);
    g_TypeNames = std::move(typeNames);
    g_FirstModelIcon = firstIcon;
    g_ModelOrder = std::move(modelOrder);
    if (g_ModelOrder.empty()) {
        Fatal("Error: Models not found in models.dat!");
        return false;
    }

    g_ModelTypes.clear();
    for (std::size_t j = 0; j < g_ModelOrder.size(); ++j) {
        const std::string value = ini.GetString("Models", std::to_string(j));
        if (value.empty()) continue;
        int number = 0;
        std::string file, key;
        // A value is "file", "number,file" or "number,file,key": "12,box.ini,big" gives number 12,
        // file box.ini and key big.
        const std::size_t first = value.find(',');
        if (first == std::string::npos) {
            file = value;
        } else {
            number = std::atoi(value.substr(0, first).c_str());
            const std::size_t second = value.find(',', first + 1);
            if (second == std::string::npos) {
                file = value.substr(first + 1);
            } else {
                file = value.substr(first + 1, second - first - 1);
                key = value.substr(second + 1);
            }
        }
        auto type = std::make_unique<CModelType>(g_DataFolder + file, key, number);
        // The constructor drops the result of Load, so the id is the test: a type that lost a
        // variation to a failed mesh is still kept.
        if (type->m_typeId < 0) {
            ShowMessage("Error: Model not loaded '" + std::to_string(number) + "," + file + "," + key + "'!",
                        MB_OK | MB_ICONERROR);
            continue;
        }
        // Registering at once lets a later definition borrow this type's size presets through
        // FindModelType. The plain pointer stays good when the unique_ptr is moved.
        g_ModelTypes[type->m_typeId] = type.get();
        OwnedTypes().push_back(std::move(type));
    }
    return true;
}

}  // namespace

void LoadModelCatalogue() {
    // Joining the worker first keeps two threads from filling the globals at once.
    FinishModelCatalogueAhead();
    LoadCatalogue(true);
}

bool LoadModelCatalogueUnlessFatal() { return LoadCatalogue(false); }

namespace {

std::future<std::vector<CHeldMessages::Box>> g_Ahead;

}  // namespace

void StartModelCatalogueAhead() {
    if (g_Ahead.valid()) return;
    g_Ahead = std::async(std::launch::async, [] {
        CHeldMessages held;
        LoadCatalogue(false);
        return held.Take();
    });
}

void FinishModelCatalogueAhead() {
    if (!g_Ahead.valid()) return;
    // get() blocks until the worker is done and leaves the future invalid, so a second call does
    // nothing and a new read may be started.
    std::vector<CHeldMessages::Box> boxes = g_Ahead.get();
    CHeldMessages::ShowHeld(boxes);
}
