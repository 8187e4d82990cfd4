/*
 * Creates and frees the GL resources a scene object owns, looks up its texture slots and fonts,
 * and manages two kinds of colour texture. The object's own colour texture is refilled through
 * SetColor, while RestoreColor skips the upload when the texture already holds the wanted colour.
 * Solid colour textures are shared between objects instead: PrepareSolidColorTexture has to run
 * first, and FindSolidColorTexture then only reads what this object holds. A mutex guards the
 * shared table, and the GL calls need the object's context to be current, in the destructor too.
 */
#include "engine/object_3d.h"

#include <GL/osmesa.h>

#include <charconv>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#include "engine/engine_globals.h"
#include "imaging/dib.h"

// Lines separated by a line feed followed by a carriage return, as the rich-text editor writes them.
const char* const kDefaultObjectRtf =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Times New Roman;}}\n\r"
    "{\\colortbl ;\\red85\\green170\\blue255;\\red117\\green221\\blue255;}\n\r"
    "\\pard\\qc\\f0\\fs100\\cf1 Lumivex \\cf2 Text\\par\n\r"
    "}\n\r";

C3DObject::C3DObject() {
    m_colorImage = std::make_unique<CDib>();
    m_colorImage->Create(8, 8, true);
    glGenTextures(1, &m_colorTexture);
    glBindTexture(GL_TEXTURE_2D, m_colorTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, 8, 8, 0, GL_BGRA, GL_UNSIGNED_BYTE, m_colorImage->GetPixels());
    // The image keeps the lighter default while the colour field reports the one the pages show.
    SetColor(kDefaultImageColor);
    // The texture was filled with 0xFF84D0F1, so a later RestoreColor(0xFF73CDFF) sees a mismatch
    // and uploads, although m_color already has that value.
    m_color = kDefaultColor;

    m_slots.resize(kDefaultSlotCount);
    for (int i = 0; i < kDefaultSlotCount; ++i) m_slots[i].m_slotId = i;
    m_slots[6].m_magFilter = GL_NEAREST;
    m_sideSpecs.resize(kDefaultSlotCount);

    const auto& args = GetEngineArguments();
    if (!args.empty() && args[0] == "--shine") {
        m_shine = 1;
        // Shine is on even without a usable amount: from_chars leaves 0.0 in place for text that
        // is no number, and reads "0.5x" as 0.5.
        if (args.size() > 1 && !args[1].empty()) {
            double amount = 0.0;
            std::from_chars(args[1].data(), args[1].data() + args[1].size(), amount);
            m_shineAmount = amount;
        }
    }
    SetRtfText(kDefaultObjectRtf, nullptr, 0);
}

C3DObject::~C3DObject() {
    ReleaseModelReference();
    if (m_colorTexture != 0) glDeleteTextures(1, &m_colorTexture);
    m_colorTexture = 0;
    m_solidColorTextures.clear();
    for (CTextureSlot& slot : m_slots) slot.ReleaseTexture();
    DeleteDisplayLists();
    m_fontContext.reset();
    RemoveInlineTextures(-1);
    RemoveFonts(-1);
}

void C3DObject::DeleteDisplayLists() {
    for (GLuint& list : m_displayLists) {
        if (list != 0) glDeleteLists(list, 1);
        list = 0;
    }
}

// For text, n is a slot id and may be any number present in m_inlineTextures; for other types it
// is an index, so negative or too large values give null.
CTextureSlot* C3DObject::GetSlot(int n) {
    if (m_type == kTextType) {
        const int i = FindInlineTexture(n);
        return i >= 0 ? &m_inlineTextures[i] : nullptr;
    }
    if (n < 0 || n >= static_cast<int>(m_slots.size())) return nullptr;
    return &m_slots[n];
}

int C3DObject::FindInlineTexture(int slotId) const {
    for (int i = static_cast<int>(m_inlineTextures.size()) - 1; i >= 0; --i)
        if (m_inlineTextures[i].m_slotId == slotId) return i;
    return -1;
}

void C3DObject::RemoveInlineTextures(int slotId) {
    // Going backwards keeps the indices still to be visited valid, since erasing entry i shifts
    // only the entries after it.
    for (int i = static_cast<int>(m_inlineTextures.size()) - 1; i >= 0; --i) {
        CTextureSlot& slot = m_inlineTextures[i];
        if (slotId != -1 && slot.m_slotId != slotId) continue;
        slot.ReleaseTexture();
        m_inlineTextures.erase(m_inlineTextures.begin() + i);
    }
}

void C3DObject::RemoveFonts(int fontKey) {
    for (int i = static_cast<int>(m_fonts.size()) - 1; i >= 0; --i) {
        C3DFont& font = m_fonts[i];
        if (fontKey != -1 && font.m_id != fontKey) continue;
        // The glyph lists belong to the shared glyph set, released with its last user.
        m_fonts.erase(m_fonts.begin() + i);
    }
}

int C3DObject::FindFontIndex(int id) const {
    for (int i = 0; i < static_cast<int>(m_fonts.size()); ++i)
        if (m_fonts[i].m_id == id) return i;
    return -1;
}

void C3DObject::SetColor(std::uint32_t color) {
    m_color = color;
    // Without an image only the colour field changes; the texture and the record of what it holds
    // stay as they were.
    if (!m_colorImage) return;
    m_colorImage->Fill(color);
    if (m_colorTexture != 0) {
        glBindTexture(GL_TEXTURE_2D, m_colorTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, 4, 8, 8, 0, GL_BGRA, GL_UNSIGNED_BYTE, m_colorImage->GetPixels());
        m_colorTextureHolds = color;
    }
}

void C3DObject::RestoreColor(std::uint32_t color) {
    // An unset m_colorTextureHolds compares unequal to every colour, so unknown contents always
    // lead to a fill.
    if (!m_colorImage || m_colorTexture == 0 || m_colorTextureHolds != color) {
        SetColor(color);
        return;
    }
    m_color = color;
    glBindTexture(GL_TEXTURE_2D, m_colorTexture);
}

namespace {

// The solid colour textures alive, by GL context and colour. Objects hold them; an entry whose texture
// is gone is replaced by the next lookup.
std::mutex g_SolidColorMutex;
// The weak pointers leave ownership to the objects, and the context is part of the key because a
// texture name is valid only in the context that made it.
std::map<std::pair<const void*, std::uint32_t>, std::weak_ptr<CSolidColorTexture>> g_SolidColorTextures;

}  // namespace

CSolidColorTexture::~CSolidColorTexture() {
    if (m_name != 0) glDeleteTextures(1, &m_name);
}

void C3DObject::PrepareSolidColorTexture(std::uint32_t color) {
    // This map belongs to the object, so a repeated colour returns before the shared lock is
    // taken.
    if (m_solidColorTextures.count(color)) return;
    const std::pair<const void*, std::uint32_t> key{OSMesaGetCurrentContext(), color};
    std::lock_guard lock(g_SolidColorMutex);
    // A missing key gets an empty entry here, so new and expired colours both yield null and take
    // the creation path.
    std::shared_ptr<CSolidColorTexture> shared = g_SolidColorTextures[key].lock();
    if (!shared) {
        shared = std::make_shared<CSolidColorTexture>();
        glGenTextures(1, &shared->m_name);
        // Nothing is stored on failure: FindSolidColorTexture keeps returning 0 and the next call
        // tries again.
        if (shared->m_name == 0) return;
        glBindTexture(GL_TEXTURE_2D, shared->m_name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        // One value for each of the 8 x 8 pixels. On a little-endian machine 0xFF73CDFF lies in
        // memory as FF CD 73 FF, the blue, green, red, alpha order that GL_BGRA reads.
        const std::vector<std::uint32_t> pixels(64, color);
        glTexImage2D(GL_TEXTURE_2D, 0, 4, 8, 8, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        g_SolidColorTextures[key] = shared;
        // Expired entries are swept only when a texture is made; the new one survives because the
        // local pointer still holds it.
        for (auto it = g_SolidColorTextures.begin(); it != g_SolidColorTextures.end();)
            it = it->second.expired() ? g_SolidColorTextures.erase(it) : std::next(it);
    }
    m_solidColorTextures.emplace(color, std::move(shared));
}

GLuint C3DObject::FindSolidColorTexture(std::uint32_t color) const {
    const auto known = m_solidColorTextures.find(color);
    return known == m_solidColorTextures.end() ? 0 : known->second->m_name;
}
