// CTexturedText: a text object's formatted text together with its inline textures. A character shows
// the texture with slot id N when its colour is the marker RGB(1, 0, N); every other colour is a real
// colour. All texture edits work on the document model, never on RTF text.
#pragma once

#include <string>
#include <vector>

#include "engine/text/rich_text_model.h"
#include "engine/texture_slot.h"

class CTexturedText {
public:
    static constexpr int kMaxTextureId = 255;

    static constexpr COLORREF MarkerColor(int id) { return RGB(1, 0, static_cast<BYTE>(id & 255)); }
    // A real colour never reads as a marker: red 1 with green 0 becomes red 0.
    static constexpr COLORREF RealColor(COLORREF c) {
        return (GetRValue(c) == 1 && GetGValue(c) == 0) ? RGB(0, 0, GetBValue(c)) : c;
    }

    CRichTextDocument& Document() { return m_document; }
    const CRichTextDocument& Document() const { return m_document; }
    std::vector<CTextureSlot>& Textures() { return m_textures; }
    const std::vector<CTextureSlot>& Textures() const { return m_textures; }

    // Position of the texture with that slot id; -1 for a negative id or when none has it.
    int FindTextureIndex(int id) const;
    // Position of the first texture whose spec equals `spec` exactly (file names in other letter case
    // are other files); -1 when none.
    int FindTextureBySpec(const std::string& spec) const;
    bool IsTextureInUse(int id) const { return m_document.UsesColor(MarkerColor(id)); }

    // Gives start..end the texture with this spec (an existing one when the spec matches, else a new
    // one with the smallest free id), then drops the textures no character shows any more. Returns the
    // id, or -1 when all ids are taken by other specs (nothing changes then).
    int ApplyTexture(int start, int end, const std::string& spec);
    // Gives start..end the marker of the texture at `index` and drops the unused others; false for an
    // index outside the list.
    bool ApplyTextureIndex(int start, int end, int index);
    // The characters that show the texture get the default colour and the texture leaves the list,
    // with every other texture no character shows. True when some character showed it.
    bool RemoveTexture(int id);
    // Gives the texture with that id a new spec; the text is not touched.
    void SetTexturePath(int id, const std::string& spec);
    // Removes, from the last to the first, every texture no character shows, except the one at
    // position `keep` (-1: none kept).
    void PurgeUnusedTextures(int keep);

    // The slot id when every character of start..end (the insertion point for an empty range) shows
    // one texture; -1 otherwise.
    int GetRangeTextureId(int start, int end) const;

private:
    CRichTextDocument m_document;
    std::vector<CTextureSlot> m_textures;
};
