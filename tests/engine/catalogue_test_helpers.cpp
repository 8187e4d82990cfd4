/*
 * Builds a temporary models.dat from name-to-content pairs and loads the global model catalogue
 * from it. A live CDataFolder keeps g_DataFolder on its own folder, so it has to exist before
 * LoadStandardCatalogue is called. That call writes the archive first, then clears the catalogue
 * and loads it again.
 */
#include "engine/catalogue_test_helpers.h"

#include <filesystem>
#include <fstream>

#include "engine/model_catalogue.h"
#include "foundation/data_archive.h"
#include "foundation/data_folder.h"

namespace catalogue_test {

// Members initialise in declaration order, so the old g_DataFolder is saved before the body
// replaces it. Nested objects must end in reverse order to restore it properly.
CDataFolder::CDataFolder() : folder(m_scratch.Path() + "/"), m_savedDataFolder(g_DataFolder) {
    g_DataFolder = folder;
}

CDataFolder::~CDataFolder() { g_DataFolder = m_savedDataFolder; }

void CDataFolder::WriteModelsDat(const std::map<std::string, std::string>& members) {
    // The archive starts from no file on each call; removing one that does not exist is not an
    // error.
    std::filesystem::remove(folder + "models.dat");
    CDataArchive archive(folder + "models.dat", 1);
    for (const auto& [name, content] : members) archive.AddEntryFromMemory(content.data(), content.size(), name);
    archive.WriteDirectory();
}

void CDataFolder::WriteFile(const std::string& name, const std::string& content) {
    // A name may contain subfolders, which ofstream would not create itself.
    std::filesystem::create_directories(std::filesystem::path(folder + name).parent_path());
    std::ofstream(folder + name, std::ios::binary) << content;
}

std::map<std::string, std::string> StandardCatalogue() {
    std::map<std::string, std::string> m;
    m["models.ini"] =
        "[Types]\norder=1,0\n0=Shapes\n1=Text\n"
        "[Models]\nfirst_icon=3\norder=0,1,2,3,4\n"
        "0=0,models.dat|text.ini,text\n"
        "1=7,models.dat|box.ini\n"
        "2=2,models.dat|disc.ini,disc\n"
        "3=\n"
        "4=9,models.dat|missing.ini,nothing\n";
    m["models_credits.txt"] = "Shapes by the test.";
    m["text.ini"] =
        "[text_Model]\nid=9999\nname=Text\ncode=text\n"
        "0.3d_file={TEXT}\n0.size=100,100,100\n0.size.name=Normal\n";
    // The texture ids 0, 4 and 2 differ from their key numbers 0, 1 and 2, so mixing up the two
    // shows.
    m["box.ini"] =
        "[Model]\nid=0\nname=Box\ncode=box\ncolor=<COLOR_FF0000>\ntemplates=12,common\n"
        "0.3d_file={BOX},2,50%,%p1\n"
        "0.param=size,0,50,10\n0.param.1=percent,0,100,25\n0.param.1.name=Round\n"
        "0.param.2=check\n"
        "0.size=40,20,10\n0.size.name=Small\n"
        "0.size.1=200,100,50,mm\n0.size.1.name=Large\n"
        "0.size.2=40,20,10,in\n0.size.2.name=Inch\n0.size.2.params=20,50\n"
        "0.fit_mul=1,2,0.5\n0.textures=1,0\n"
        "1.3d_file={CUBE}\n1.size=0\n1.name=Cube\n"
        "2.size=10,10,10\n"
        "[Textures]\n0.id=0\n0.name=Front\n1.id=4\n1.name=<OBJECT_GLASS>\n2.id=2\n2.name=<OBJECT_COLOR>\n"
        "[Variations]\n0.name=Plain\n0.texture.0=<CUSTOM>;overlays/frame.png;overlays/mask.png\n"
        "1.name=Wood\n1.color=<COLOR_00FF00>\n1.3d_model=1\n1.texture.0=wood.png\n";
    m["box_license.txt"] = "Box licence.";
    m["disc.ini"] =
        "[disc_Model]\nid=5\nname=Disc\ncode=disc\nreal_size_mm=120\ntemplates=x.dat|y,5\n"
        "0.3d_file=models.dat|disc.glb\n0.ai_textures=0,20,1,21\n0.size=10,10,1\n"
        "1.3d_file={DISC}\n1.size=0,0\n"
        "[disc_Textures]\n0.id=10\n0.name=Label\n";
    return m;
}

void LoadStandardCatalogue(CDataFolder& data) {
    data.WriteModelsDat(StandardCatalogue());
    ClearModelCatalogue();
    LoadModelCatalogue();
}

}  // namespace catalogue_test
