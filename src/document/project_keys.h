// Section and key names of the project text, shared by the writer and the reader. Keys with a short
// form are named by a pair: the full name (file form) and the short name (the undo form).
#pragma once

#include <string>

namespace project_keys {

struct CKey {
    const char* full;
    const char* brief;
    const char* Name(int fileMode) const { return fileMode ? full : brief; }
};

// Section base names.
inline constexpr const char* kScene = "Scene";
inline constexpr const char* kProject = "Project";
inline constexpr const char* kText = "Lumivex";
inline constexpr const char* kDesign = "Design";
inline constexpr const char* kTransformation = "Transformation";
inline constexpr const char* kCamera = "Camera";
inline constexpr const char* kLight = "Light";
inline constexpr const char* kShadow = "Shadow";
inline constexpr const char* kReflection = "Reflection";
inline constexpr const char* kImage = "Image";
inline constexpr const char* kVideo = "Video";
inline constexpr const char* kBatch = "Batch";
// Older projects: the camera and object transforms lived in [Model].
inline constexpr const char* kModel = "Model";

// [Project]
inline constexpr CKey kCustomSizeX{"Custom size x", "cx"};
inline constexpr CKey kCustomSizeY{"Custom size y", "cy"};
inline constexpr CKey kCustomSizeZ{"Custom size z", "cz"};
inline constexpr CKey kCustomSizeUnit{"Custom size unit", "cu"};
inline constexpr CKey kCustomSizeReal{"Custom size realmm", "cr"};

// [Transformation] and [Camera]: position, rotation and scale per axis.
inline constexpr CKey kPosition[3] = {{"Position x", "px"}, {"Position y", "py"}, {"Position z", "pz"}};
inline constexpr CKey kRotation[3] = {{"Rotation x", "rx"}, {"Rotation y", "ry"}, {"Rotation z", "rz"}};
inline constexpr CKey kScale[3] = {{"Scale x", "sx"}, {"Scale y", "sy"}, {"Scale z", "sz"}};

// [Camera]
inline constexpr CKey kProjection{"Projection", "prj"};
inline constexpr CKey kPerspective{"Perspective", "prs"};
inline constexpr CKey kZoom{"Zoom", "z"};
inline constexpr CKey kFocusBlur{"Focus blur", "fb"};
inline constexpr CKey kFocusShift{"Focus shift", "fs"};

// [Light]
inline constexpr CKey kLightsFixed{"Lights fixed", "lf"};
inline constexpr CKey kGlobalLight{"Global light", "gl"};

// Limits of the counts a project may state; a text beyond them is refused before anything changes.
inline constexpr int kMaxObjects = 1000;
inline constexpr int kMaxTextures = 256;
inline constexpr int kMaxCustomTextures = 1024;

// Base name + object part ("_" and index + 1 from the second object on) + suffix.
inline std::string Section(const char* base, int object, const std::string& suffix) {
    std::string name = base;
    if (object > 0) name += "_" + std::to_string(object + 1);
    return name + suffix;
}

// The prefix of inline texture n of a text block: "Texture n " or "tn ".
inline std::string TexturePrefix(int n, int fileMode) {
    return (fileMode ? "Texture " : "t") + std::to_string(n) + " ";
}

// The prefix of light n (1 or 2): "Light n " or "ln ".
inline std::string LightPrefix(int n, int fileMode) {
    return (fileMode ? "Light " : "l") + std::to_string(n) + " ";
}

}  // namespace project_keys
