// Reading projects written by earlier versions of the program (project-text versions 1 to 8): the
// conversions the project reader applies where an old file stores a value differently. Nothing here is
// ever written; a project read this way is saved again in the current form.
//
// Every function checks the version itself and does nothing (or returns its input) when the version
// does not ask for the conversion, so the reader may call each one unconditionally at its place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/project_text.h"
class CStaticGLView;
class CTextureSlot;

// What the reader carries between the objects of one old project.
struct CLegacyReadState {
    int m_version = 9;
    // Real-size value of the first size preset of catalogue type 0 (remembered before the objects).
    double m_typeZeroRealSize = 0.0;
    // Per object: the rescale ratio (0 when none was computed, e.g. text blocks) and whether the
    // side images swap slot ids 0 and 4 (the old type-36 layout).
    std::vector<double> m_ratios;
    std::vector<bool> m_swapSlots04;
    double m_largestRatio = 0.0;
    float m_largestScaleX = 0.0f;
    double m_largestPresetValue = 0.0;
    int m_largestPresetObject = -1;
    // Whether a model (any type but the text block) was read.
    bool m_anyModel = false;

    // Starts a read: stores the version, sizes the per-object lists and remembers the type-0 value.
    void Begin(int version, int objectCount);
    // Whether slot ids 0 and 4 swap places for the side images of `object`.
    bool SwapsSlots04(int object) const;
    // Slot id with 0 and 4 exchanged when the object asks for it; any other id unchanged.
    int MapSlotId(int slotId, int object) const;
};

// Below version 6: a stored path in the old macro form brought into the current one (image and video
// "File name", inline-texture "file"); unchanged from version 6 on. InsertPathMacros follows.
std::string ExpandLegacyPath(const std::string& path, int version);

// Below version 6: the object transform from [Model] ("Model position x", ..., "Model rotation z") and
// the scale (version 4 or below "Model zoom" then [Project] "Zoom x/y/z"; version 5 "Model zoom
// x/y/z"). Does nothing from version 6 on. Call in place of reading [Transformation].
void ReadLegacyTransform(CStaticGLView& view, const CProjectText& ini, const std::string& modelSection,
                         const std::string& projectSection, int object, const CLegacyReadState& state);

// Version 4 or below: converts the object's catalogue type, variation and size after "Current size"
// and "Custom size x/y/z" were read into currentSize and x, y, z. May change the object's rotation
// and position (types 36 and 5), records the object's rescale ratio in `state`. Returns 0, or 4 when
// the (converted) type has no catalogue entry (the reading ends with that result). From version 5 on
// it returns 0 and changes nothing.
int ConvertLegacySize(CStaticGLView& view, const CProjectText& ini, const std::string& projectSection,
                      int object, CLegacyReadState& state, int& type, int& subtype, int& currentSize,
                      double& x, double& y, double& z);

// Below version 4: the image width and height did not include the margins; adds "Margin x1" +
// "Margin x2" to width and "Margin y1" + "Margin y2" to height (read from `imageSection`).
void AdjustLegacyImageSize(const CProjectText& ini, const std::string& imageSection, int version, int& width,
                           int& height);

// Version 2 or below with at least one model: rescales every object and divides the camera distance.
// Call after the output sections were read (file mode, skip bit 3 clear).
void RescaleLegacyObjects(CStaticGLView& view, const CLegacyReadState& state);
// Version 2 or below with at least one model: the distance a light must be set to again after [Light]
// set `distance`; `distance` unchanged otherwise.
float LegacyLightDistance(float distance, const CLegacyReadState& state);

// Below version 8: the new slot id of an "Images count" entry (catalogue type 3: 0 becomes 10).
int RepairLegacySlotId(int slotId, int type, int version);
// Below version 8: the repairs of the spec of an "Images count" entry with its stored slot id (old
// macros below version 6, the disc-side fix for slots 0 and 10). InsertPathMacros follows.
std::string RepairLegacySideSpec(const std::string& spec, int slotId, int type, int version);

// The RTF text of a text block stored before "Text3" existed, built from the old keys of
// `projectSection` and `designSection`. When [Design] "Front image" is set, an inline texture (slot
// id 1, spec the image with its old path macros expanded for `projectFolder`) is appended to
// `textures`; it is allocated with new and the caller deletes it.
std::string BuildLegacyTextRtf(const CProjectText& ini, const std::string& projectSection,
                               const std::string& designSection, std::uint32_t currentColor,
                               std::vector<CTextureSlot*>& textures,
                               const std::string& projectFolder = std::string());

// Side images of a model whose [Design] has no (or a negative) "Images count": read from the keys named
// after the sides ("Front image", ...). Failed specs are appended to `failedImages` ("\n" + spec).
void ReadLegacySideImages(CStaticGLView& view, const CProjectText& ini, const std::string& designSection,
                          int object, int type, int variation, int version, const std::string& projectFolder,
                          std::string& failedImages);

// The repair of old data-folder paths in a side spec (fields split at ';' whose file no longer exists
// are looked up as members of an archive of the data folder). Exposed for the tests.
std::string RepairOldDataFolderPath(const std::string& spec);
