// C3DObject: one scene object: a block of 3D text (type 9999), an imported model file (type 10000) or
// an instance of a catalogue model (any other type id), with its transform, sizes, colour, texture
// slots and the per-purpose display-list cache of its drawing.
#pragma once

#include <GL/gl.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/model_size.h"
#include "engine/text/font_3d.h"
#include "engine/texture_slot.h"
#include "engine/transform_3d.h"

class CDib;
class CModelType;

// A texture name deleted with the last object that holds it (the text's run colours).
struct CSolidColorTexture {
    CSolidColorTexture() = default;
    ~CSolidColorTexture();
    CSolidColorTexture(const CSolidColorTexture&) = delete;
    CSolidColorTexture& operator=(const CSolidColorTexture&) = delete;
    GLuint m_name = 0;
};

class C3DObject {
public:
    static constexpr int kTextType = 9999;
    static constexpr int kImportedModelType = 10000;
    static constexpr int kDefaultSlotCount = 20;
    static constexpr int kListCount = 8;
    static constexpr std::uint32_t kDefaultColor = 0xFF73CDFF;
    static constexpr std::uint32_t kDefaultImageColor = 0xFF84D0F1;

    // Needs a current GL context: the colour texture is created here.
    C3DObject();
    ~C3DObject();
    C3DObject(const C3DObject&) = delete;
    C3DObject& operator=(const C3DObject&) = delete;

    // Slot number n: for text the inline texture with slot id n, else the slot at index n; null when
    // there is none.
    CTextureSlot* GetSlot(int n);
    // Index of the last inline texture with that slot id, -1 when none.
    int FindInlineTexture(int slotId) const;
    // Deletes and removes every inline texture with that slot id (-1: all), last to first.
    void RemoveInlineTextures(int slotId);
    // Deletes and removes every font record with that key (-1: all), last to first.
    void RemoveFonts(int fontKey);
    // Index of the font record with that id, -1 when none.
    int FindFontIndex(int id) const;
    // Deletes the cached display lists of every list id.
    void DeleteDisplayLists();

    // Stores the colour, fills the 8 x 8 colour image with it and uploads it into the colour texture.
    void SetColor(std::uint32_t color);
    // SetColor for a colour the colour texture may already hold: the texture is bound, and filled
    // only when it holds another colour (a texture upload makes the rasteriser finish its queued draws).
    void RestoreColor(std::uint32_t color);
    // 8 x 8 textures of one opaque colour (0xAARRGGBB each), made by the text layout for the colours its
    // runs use, shared by the objects of the GL context and kept while one holds them. Letters of several
    // colours bind one texture per colour: re-filling the colour texture between letters made the
    // rasteriser finish every triangle queued so far first. The layout makes them because a display list
    // being compiled would record the upload.
    void PrepareSolidColorTexture(std::uint32_t color);
    // The texture of that colour; 0 when the layout made none.
    GLuint FindSolidColorTexture(std::uint32_t color) const;
    // Parses the RTF text and prepares fonts, glyphs, inline textures and measurements (text module).
    void SetRtfText(const std::string& rtf, const std::vector<CTextureSlot*>* textures, int recheck);
    // Stores the RTF text without rebuilding anything.
    void StoreRtfText(const std::string& rtf);
    // Sets model type and variation, loads the model and maps its materials to slots.
    void SetModel(int type, int variation);
    // Binds an imported model file; returns its cache slot, or -1 with `error` (when given) telling why
    // the file could not be loaded. Shows no message: the caller does.
    int SetCustomModelFile(const std::string& path, std::string* error = nullptr);
    // Loads a spec into slot number n; non-zero on success.
    int SetSideImage(int slot, const std::string& spec, int clearOnFailure);
    // Gives the object's reference to its imported model file back to the model cache (freeing it when
    // no other object uses it).
    void ReleaseModelReference();

    // Chooses the textures of the object's sides for list id `listId` and hands the drawing to the
    // text renderer or the model type. Type and variation -1: the object's own.
    void Render(int listId, GLuint gradientTexture, int type = -1, int variation = -1);

    std::string m_customModelPath;
    // The model file a project named for this object when it could not be loaded (the object stands in
    // with a catalogue model): a save keeps the reference. Any change of the object's model forgets it.
    std::string m_unloadedModelPath;
    // The sides and pictures the project gave that model (the design section's picture keys as read) and
    // the project folder they were read with: the stand-in neither loads them nor reports them, and a
    // save writes them back, so that they are there when the model comes back.
    std::vector<std::pair<std::string, std::string>> m_unloadedModelDesign;
    std::string m_unloadedModelFolder;
    // A number no other object of this run has had: what a project text holds for the object beyond the
    // keys the program writes is kept under it, and undo and redo give it back with the object.
    inline static std::atomic<int> s_lastSerial{0};
    int m_serial = ++s_lastSerial;
    CTransform3D m_transform;
    int m_type = kTextType;
    int m_variation = 0;
    float m_scaleX = 1.0f, m_scaleY = 1.0f, m_scaleZ = 0.1f;
    float m_sizeFactorX = 1.0f, m_sizeFactorY = 1.0f, m_sizeFactorZ = 1.0f;
    // Index of the chosen size preset of the variation; -1 means the object's own size.
    int m_sizePreset = 0;
    CModelSize m_ownSize;
    float m_floorOffset = 0.0f;
    int m_shine = 0;
    double m_shineAmount = 0.0;
    std::uint32_t m_color = kDefaultColor;
    std::unique_ptr<CDib> m_colorImage;
    GLuint m_colorTexture = 0;
    // The colour the colour texture was last filled with; unset while it is not known.
    std::optional<std::uint32_t> m_colorTextureHolds;
    std::unordered_map<std::uint32_t, std::shared_ptr<CSolidColorTexture>> m_solidColorTextures;
    std::vector<CTextureSlot> m_slots;
    std::vector<std::string> m_sideSpecs;
    std::vector<float> m_params;
    int m_nextFontKey = 1;
    std::vector<C3DFont> m_fonts;
    // Glyphs of the text whose display list the GL could not give (out of memory) at the last layout.
    int m_glyphFailures = 0;
    // Per RTF font-table entry, 16 font ids indexed by italic + 2 x bold + 4 x strike + 8 x underline.
    std::vector<std::array<int, 16>> m_styleTable;
    std::vector<C3DTextLine> m_textLines;
    int m_tallestFontId = -1;
    std::string m_text;
    int m_lineCount = 0;
    int m_alignment = 1;
    float m_lineHeight = 0.0f;
    float m_lineSpacing = 0.9f;
    std::vector<CTextureSlot> m_inlineTextures;
    float m_textWidth = 1.0f;
    float m_textHeight = 1.0f;
    // Glyph-outline context of the text module (opaque here; released with the object).
    std::shared_ptr<void> m_fontContext;
    GLuint m_displayLists[kListCount] = {};
    // What the reflection list of a text was compiled for: the fade plane on texture unit 1 and the
    // object's share of the reflection height, which its letters' texture planes are made from.
    std::array<GLdouble, 5> m_reflectionListKey{};
    std::string m_name;
    // Written by the reflection pass, read by the text drawing.
    float m_reflectionHeight = 0.0f;
    float m_reflectionHeightRatio = 0.0f;
};

// The default text of a new object: a centred two-colour sample in Times New Roman.
extern const char* const kDefaultObjectRtf;
