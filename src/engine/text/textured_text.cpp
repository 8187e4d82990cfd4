/*
 * Keeps a text's marker colours and its list of texture slots in step. An edit first recolours
 * characters in the document, then purges slots whose marker is no longer among the used colours.
 * The text refers to slots by id, because a purge shifts list positions but leaves ids alone.
 */
#include "engine/text/textured_text.h"

#include <algorithm>

int CTexturedText::FindTextureIndex(int id) const {
    if (id < 0) return -1;
    for (size_t i = 0; i < m_textures.size(); ++i)
        if (m_textures[i].m_slotId == id) return static_cast<int>(i);
    return -1;
}

int CTexturedText::FindTextureBySpec(const std::string& spec) const {
    for (size_t i = 0; i < m_textures.size(); ++i)
        if (m_textures[i].m_spec == spec) return static_cast<int>(i);
    return -1;
}

int CTexturedText::ApplyTexture(int start, int end, const std::string& spec) {
    int index = FindTextureBySpec(spec);
    if (index < 0) {
        // Ids 1, 2 and 4 in the list give 3; the upper limit exists because the marker holds the
        // id in one byte.
        int id = 1;
        while (id <= kMaxTextureId && FindTextureIndex(id) >= 0) ++id;
        if (id > kMaxTextureId) return -1;
        CTextureSlot slot;
        slot.m_slotId = id;
        slot.m_spec = spec;
        m_textures.push_back(slot);
        index = static_cast<int>(m_textures.size()) - 1;
    }
    // Read before the purge: with a new slot at position 2, erasing position 0 would leave that
    // index past the end.
    const int id = m_textures[static_cast<size_t>(index)].m_slotId;
    m_document.SetColor(start, end, false, MarkerColor(id));
    PurgeUnusedTextures(index);
    return id;
}

bool CTexturedText::ApplyTextureIndex(int start, int end, int index) {
    if (index < 0 || index >= static_cast<int>(m_textures.size())) return false;
    m_document.SetColor(start, end, false, MarkerColor(m_textures[static_cast<size_t>(index)].m_slotId));
    PurgeUnusedTextures(index);
    return true;
}

bool CTexturedText::RemoveTexture(int id) {
    const COLORREF marker = MarkerColor(id);
    bool found = false;
    std::vector<CRichTextParagraph> paragraphs = m_document.Paragraphs();
    for (CRichTextParagraph& p : paragraphs)
        for (CRichTextRun& r : p.runs)
            if (!r.format.autoColor && r.format.color == marker) {
                r.format.autoColor = true;
                r.format.color = 0;
                found = true;
            }
    if (found) m_document.SetParagraphs(std::move(paragraphs));
    // The slot goes even when no run carried its marker, so the list can shrink while the result
    // is false.
    if (const int index = FindTextureIndex(id); index >= 0) m_textures.erase(m_textures.begin() + index);
    PurgeUnusedTextures(-1);
    return found;
}

void CTexturedText::SetTexturePath(int id, const std::string& spec) {
    // An unknown id changes nothing.
    if (const int index = FindTextureIndex(id); index >= 0)
        m_textures[static_cast<size_t>(index)].m_spec = spec;
}

void CTexturedText::PurgeUnusedTextures(int keep) {
    const std::vector<COLORREF> used = m_document.UsedColors();
    // Going backwards, an erase moves only entries already visited, so `keep` still names the
    // right slot when reached.
    for (int i = static_cast<int>(m_textures.size()) - 1; i >= 0; --i) {
        if (i == keep) continue;
        const COLORREF marker = MarkerColor(m_textures[static_cast<size_t>(i)].m_slotId);
        if (std::find(used.begin(), used.end(), marker) == used.end())
            m_textures.erase(m_textures.begin() + i);
    }
}

int CTexturedText::GetRangeTextureId(int start, int end) const {
    CRichTextFormat f;
    const unsigned uniform = m_document.GetRangeFormat(start, end, f);
    if (!(uniform & kRtfColor) || f.autoColor || GetRValue(f.color) != 1 || GetGValue(f.color) != 0)
        return -1;
    // RGB(1, 0, 7) gives 7, without checking that the list has such a slot.
    return GetBValue(f.color);
}
