// The text layout pass of a text object: inline textures in step with the editor's list, one 3D font
// per RTF font and style, a display list for every glyph the text uses, and the measurements of the
// text block.
#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "engine/load_account.h"
#include "engine/object_3d.h"
#include "engine/text/font_3d.h"
#include "engine/text/glyph_outlines.h"
#include "engine/text/rtf_reader.h"
#include "engine/text/text_layout.h"
#include "foundation/string_conversions.h"
#include "platform/codepage.h"
#include "platform/fonts.h"
#include "platform/message_sink.h"
#include "platform/version.h"

namespace {

InlineTextureLoaderFn g_InlineTextureLoader = nullptr;

// Font-table indices beyond the table get style records too (a text without a font table, or one
// that names a font it does not list), up to this many.
constexpr int kMaxStyleRecords = 1024;

// How far the glyph reaches below the baseline, in the outline units of the layout (line heights of
// the font; 0 when it stays above). Descenders and the overshoot of round letters count.
float GlyphDepth(CFontFace* face, unsigned code, bool wide) {
    if (!face) return 0.0f;
    OUTLINETEXTMETRIC otm;
    if (!face->GetOutlineTextMetrics(otm) || otm.otmTextMetrics.tmHeight <= 0) return 0.0f;
    GLYPHMETRICS gm;
    if (face->GetGlyphOutline(code, wide, GGO_METRICS, &gm, nullptr, 0) == GDI_ERROR || gm.gmBlackBoxY == 0)
        return 0.0f;
    const float bottom = static_cast<float>(gm.gmptGlyphOrigin.y) - static_cast<float>(gm.gmBlackBoxY);
    return bottom < 0.0f ? -bottom / static_cast<float>(otm.otmTextMetrics.tmHeight) : 0.0f;
}

// The characters of what follows an RTF document's end, as far as they would show (at most `limit`
// bytes; "?" for a byte of a code page), or nothing when none shows. Read in one pass, as one text
// (the leading blank keeps a further document in it from ending the reading).
std::string TrailingCharacters(const std::string& rest, std::size_t limit) {
    if (rest.empty()) return {};
    std::string shown;
    bool visible = false;
    CRtfReader reader(" " + rest);
    int flag = 0, value = 0;
    for (std::string t; !(t = reader.NextTextToken(&flag, &value)).empty();) {
        if (t.size() != 1) continue;
        const unsigned code = flag ? static_cast<unsigned>(value) & 0xFFFF : static_cast<unsigned char>(t[0]);
        if (code < 0x20 || (code == 0x20 && !visible)) continue;
        visible |= code != 0x20;
        if (shown.size() >= limit) continue;
        if (flag)
            AppendUtf8(shown, code);
        else
            shown += code < 0x80 ? t : std::string("?");
    }
    if (!visible) return {};
    shown.erase(shown.find_last_not_of(' ') + 1);
    return shown;
}

bool SameTexture(const CTextureSlot& have, const CTextureSlot& want) {
    if (have.m_flags != want.m_flags) return false;
    if ((want.m_flags & CTextureSlot::kFlagCrop) && !(have.m_cropRect == want.m_cropRect)) return false;
    return have.m_spec == want.m_spec;
}

}  // namespace

void SetInlineTextureLoader(InlineTextureLoaderFn loader) {
    g_InlineTextureLoader = loader;
}
InlineTextureLoaderFn GetInlineTextureLoader() {
    return g_InlineTextureLoader;
}

void C3DObject::StoreRtfText(const std::string& rtf) {
    m_text = rtf;
}

void C3DObject::SetRtfText(const std::string& rtf, const std::vector<CTextureSlot*>* textures, int recheck) {
    m_text = rtf;
    if (rtf.empty()) {
        RemoveInlineTextures(-1);
        return;
    }

    // Inline textures the editor no longer lists go.
    for (int i = static_cast<int>(m_inlineTextures.size()) - 1; i >= 0; --i) {
        if (i >= static_cast<int>(m_inlineTextures.size())) continue;
        const int id = m_inlineTextures[i].m_slotId;
        bool listed = false;
        if (textures)
            for (const CTextureSlot* t : *textures) listed |= t && t->m_slotId == id;
        if (!listed) RemoveInlineTextures(id);
    }
    // New ones are made; changed ones remade when asked to recheck.
    if (textures) {
        for (const CTextureSlot* t : *textures) {
            if (!t) continue;
            const int have = FindInlineTexture(t->m_slotId);
            if (have >= 0) {
                if (!recheck || SameTexture(m_inlineTextures[have], *t)) continue;
                RemoveInlineTextures(t->m_slotId);
            }
            CTextureSlot slot;
            slot.m_wrapS = GL_REPEAT;
            slot.m_wrapT = GL_REPEAT;
            slot.m_slotId = t->m_slotId;
            slot.m_flags = t->m_flags;
            slot.m_cropRect = t->m_cropRect;
            if (g_InlineTextureLoader)
                g_InlineTextureLoader(slot, t->m_spec);
            else
                slot.m_spec = t->m_spec;
            m_inlineTextures.push_back(slot);
        }
    }

    CRtfReader reader(rtf);
    // The letters before the first colour word are black.
    PrepareSolidColorTexture(0xFF000000u);
    m_glyphFailures = 0;
    m_lineCount = 0;
    m_tallestFontId = 0;
    m_textWidth = 0.0f;
    m_textHeight = 0.0f;
    m_textLines.clear();
    float lineWidth = 0.0f;
    float lineTallest = 0.0f;
    float lineDepth = 0.0f;
    // Depth below the baseline per font record and code, looked up once per layout.
    std::map<std::pair<int, unsigned>, float> depths;
    float greatest = 0.0f;
    int fontSize = 100;
    int current = -1;  // index into m_fonts
    CFontDC* dc = GetObjectFontDC(*this, false);

    // The font and style last resolved: a group's end that changes them resolves again, so that the
    // characters after "{\\b bold}" are measured and built in the font they are drawn with.
    int resolvedFont = -1, resolvedBits = -1;
    auto StyleChanged = [&] {
        return reader.GetFont() != resolvedFont || reader.GetStyleBits() != resolvedBits;
    };

    auto resolveFont = [&] {
        const int f = reader.GetFont();
        resolvedFont = f;
        resolvedBits = reader.GetStyleBits();
        const int id =
            Find3DFont(*this, nullptr, reader.GetFontName(f), reader.GetFontCharset(f), reader.IsItalic(),
                       reader.IsBold(), reader.IsUnderline(), reader.IsStrike());
        dc = GetObjectFontDC(*this, false);
        if (f >= 0 && f < kMaxStyleRecords) {
            if (f >= static_cast<int>(m_styleTable.size())) {
                std::array<int, 16> unresolved;
                unresolved.fill(-1);
                m_styleTable.resize(f + 1, unresolved);
            }
            m_styleTable[f][reader.GetStyleBits()] = id;
        }
        current = FindFontIndex(id);
        if (current < 0) {
            ShowInternalError("Font error (1)", MB_ICONWARNING, kProductName);
            return;
        }
        if (m_fonts[current].m_height > greatest) {
            greatest = m_fonts[current].m_height;
            m_tallestFontId = id;
        }
        lineTallest = std::max(lineTallest, m_fonts[current].m_height);
    };

    // Characters that would come out as the empty box of a missing glyph: no installed font has them
    // (the face chosen for the run is a fallback when its own font lacks them), or they lie beyond the
    // 16-bit codes the glyph sets hold. In text order, each once. Codes that are no characters at all
    // (control codes, halves of a surrogate pair on their own, bytes of a double-byte font that form
    // no character) are named apart, by their code.
    std::u32string undrawn;
    std::vector<std::string> nonCharacters;
    auto noteNonCharacter = [&](const std::string& name) {
        if (std::find(nonCharacters.begin(), nonCharacters.end(), name) == nonCharacters.end())
            nonCharacters.push_back(name);
    };
    auto codeName = [](const char* format, unsigned code) {
        char name[16];
        std::snprintf(name, sizeof name, format, code);
        return std::string(name);
    };
    char32_t highSurrogate = 0;
    auto endSurrogate = [&] {
        if (highSurrogate) noteNonCharacter(codeName("U+%04X", highSurrogate));
        highSurrogate = 0;
    };
    auto checkDrawn = [&](CFontFace* face, unsigned code, bool wide) {
        const char32_t u = face->CodeToUnicode(code, wide);
        char32_t missing = 0;
        if (u >= 0xDC00 && u <= 0xDFFF) {
            if (highSurrogate)
                missing = 0x10000 + ((highSurrogate - 0xD800) << 10) + (u - 0xDC00);
            else
                noteNonCharacter(codeName("U+%04X", u));
            highSurrogate = 0;
        } else {
            endSurrogate();
            if (u >= 0xD800 && u <= 0xDBFF)
                highSurrogate = u;
            else if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
                noteNonCharacter(codeName("U+%04X", u));
            else if (!face->HasCharacter(u) && !AnyFontHasCharacter(u))
                missing = u;
        }
        if (missing && undrawn.find(missing) == std::u32string::npos) undrawn += missing;
    };

    auto measure = [&](const std::string& token, int flag, int value) {
        // Characters of a run whose font could not be resolved are left out of the measure.
        if (current < 0) return;
        C3DFont& font = m_fonts[current];
        const unsigned code =
            flag ? static_cast<unsigned>(value) & 0xFFFF : static_cast<unsigned char>(token[0]);
        if (code >= static_cast<unsigned>(font.m_glyphCount)) return;
        CFontFace* face = Get3DFontFace(font);
        if (!flag && code >= 0x80 && CharsetToCodePage(font.m_charset) != 0) {
            // A byte of a double-byte font that the reader could not make a character of.
            endSurrogate();
            noteNonCharacter(codeName("\\'%02x", code));
        } else if (face) {
            checkDrawn(face, code, flag || CharsetToCodePage(font.m_charset) != 0);
        }
        if (font.m_glyphs && font.m_glyphs->List(code) == 0 && dc && face) {
            const bool wide = flag || CharsetToCodePage(font.m_charset) != 0;
            if (!font.m_glyphs->BuildGlyph(dc, code, wide) && font.m_glyphs->List(code) == 0)
                ++m_glyphFailures;
        }
        lineWidth += fontSize * font.Advance(code) / 100.0f;
        const auto key = std::make_pair(font.m_id, code);
        auto known = depths.find(key);
        if (known == depths.end()) {
            const bool wide = flag || CharsetToCodePage(font.m_charset) != 0;
            known = depths.emplace(key, GlyphDepth(face, code, wide)).first;
        }
        lineDepth = std::max(lineDepth, fontSize * known->second / 100.0f);
    };

    // What the text cannot show is named: characters after the last line end (a line is drawn at its
    // end), and letters coloured with an inline texture the object does not have.
    std::string unended;  // the characters since the last line end, as far as they are shown
    bool unendedVisible = false;
    constexpr std::size_t kUnendedShown = 40;
    int missingTexture = -1;  // the id the last colour word names when the object lacks it
    std::vector<int> missingTextures;
    int missingColour = -1;  // the number of the last colour word when the colour table lacks it
    std::vector<int> missingColours;
    // Letter sizes of 0 or less that letters are drawn in (nothing of them shows), by their word.
    std::string badSize;
    std::vector<std::string> badSizes;
    // Bytes above 127 read as letters: their characters depend on the text's code page.
    bool eightBitLetters = false;
    // Font numbers beyond the font table (drawn in the default face) that letters are drawn with.
    std::vector<int> missingFonts;
    auto noteOnce = [](std::vector<int>& list, int value) {
        if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
    };
    auto noteCharacter = [&](const std::string& token, int flag, int value) {
        const unsigned code = flag ? static_cast<unsigned>(value) & 0xFFFF : static_cast<unsigned char>(token[0]);
        if (!flag && code >= 0x80) eightBitLetters = true;
        if (code < 0x20 || (code == 0x20 && !unendedVisible)) return;
        if (unended.size() < kUnendedShown) {
            // A byte of the font's own charset is shown as "?".
            if (flag) AppendUtf8(unended, code);
            else unended += code < 0x80 ? token : std::string("?");
        }
        if (code == 0x20) return;
        unendedVisible = true;
        if (missingTexture >= 0 &&
            std::find(missingTextures.begin(), missingTextures.end(), missingTexture) == missingTextures.end())
            missingTextures.push_back(missingTexture);
        if (missingColour >= 0 &&
            std::find(missingColours.begin(), missingColours.end(), missingColour) == missingColours.end())
            missingColours.push_back(missingColour);
        if (!badSize.empty() && std::find(badSizes.begin(), badSizes.end(), badSize) == badSizes.end())
            badSizes.push_back(badSize);
        // A text without a font table is drawn in the default face, whatever font it names.
        if (reader.GetFontCount() > 0 && reader.GetFont() >= reader.GetFontCount())
            noteOnce(missingFonts, reader.GetFont());
    };
    // What the reader met that cannot be drawn: pictures, binary data, broken character escapes and a
    // code page it does not know.
    bool picture = false, binaryData = false;
    std::vector<std::string> badEscapes;
    int unknownCodePage = 0;
    bool codePageUnknown = false;

    int flag = 0, value = 0;
    for (std::string t; !(t = reader.NextTextToken(&flag, &value)).empty();) {
        if (t.size() == 1) noteCharacter(t, flag, value);
        if (t == "\\fonttbl") {
            std::array<int, 16> unresolved;
            unresolved.fill(-1);
            m_styleTable.assign(reader.GetFontCount(), unresolved);
        } else if (t == "\\par" || t == "\\line") {
            m_textWidth = std::max(m_textWidth, lineWidth);
            C3DTextLine line;
            line.m_width = lineWidth;
            line.m_height = lineTallest;
            line.m_descent = lineDepth;
            m_textLines.push_back(line);
            ++m_lineCount;
            unended.clear();
            unendedVisible = false;
            lineWidth = 0.0f;
            lineTallest = 0.0f;
            lineDepth = 0.0f;
        } else if (t == "\\f" || t == "\\i" || t == "\\b" || t == "\\strike" || t == "\\ul" ||
                   t == "\\ulnone" || (t.size() == 1 && current < 0) || (t == "\\}" && StyleChanged())) {
            resolveFont();
            if (t.size() == 1) measure(t, flag, value);
        } else if (t == "\\fs") {
            if (flag) {
                fontSize = value;
                badSize = value <= 0 ? t + std::to_string(value) : std::string();
            }
        } else if (t == "\\pict") {
            picture = true;
        } else if (t == "\\bin") {
            binaryData |= flag && value > 0;
        } else if (t == "\\'") {
            // Not followed by two hexadecimal digits; named with what follows it, as far as it shows.
            std::string escape = t;
            for (int at = reader.GetPosition(); at < static_cast<int>(rtf.size()) && escape.size() < 4; ++at) {
                const char c = rtf[static_cast<size_t>(at)];
                if (c <= ' ' || c > '~' || c == '\\' || c == '{' || c == '}') break;
                escape += c;
            }
            if (std::find(badEscapes.begin(), badEscapes.end(), escape) == badEscapes.end())
                badEscapes.push_back(escape);
        } else if (t == "\\ansicpg") {
            if (flag && CodePageName(value).empty()) {
                unknownCodePage = value;
                codePageUnknown = true;
            }
        } else if (t == "\\cf") {
            if (flag && !IsInlinePictureColor(reader.GetColor(value)))
                PrepareSolidColorTexture(OpaqueTextColor(reader.GetColor(value)));
            // As the drawing does: a colour word with its number switches the letters' texture.
            if (flag) {
                const COLORREF colour = reader.GetColor(value);
                missingTexture = IsInlinePictureColor(colour) && FindInlineTexture(GetBValue(colour)) < 0
                                     ? static_cast<int>(GetBValue(colour))
                                     : -1;
                // Colour 0 is the automatic one; any other number must be in the table.
                missingColour = value > 0 && value >= static_cast<int>(reader.GetColors().size()) ? value : -1;
            }
        } else if (t.size() == 1) {
            measure(t, flag, value);
        }
    }
    endSurrogate();
    m_textHeight = (m_lineCount - 1) * greatest * m_lineSpacing + 0.5f * greatest;
    m_lineHeight = greatest;
    if (!undrawn.empty()) g_LoadAccount.AddGlyphs(undrawn);
    if (unendedVisible) {
        unended.erase(unended.find_last_not_of(' ') + 1);
        AddUndrawnText(g_LoadAccount, unended, rtf.rfind("{\\rtf", 0) == 0);
    }
    for (const int id : missingTextures) AddMissingTextTexture(g_LoadAccount, id);
    for (const int number : missingColours) AddMissingTextColour(g_LoadAccount, number);
    // A component beyond a byte would be drawn as its low byte, a colour nobody chose.
    for (const RtfColorComponent& c : reader.GetColorComponentsOutOfRange())
        AddTextColourComponent(g_LoadAccount, c.entry, c.word);
    for (const std::string& code : nonCharacters) AddTextNonCharacter(g_LoadAccount, code);
    const std::string after = TrailingCharacters(reader.GetTrailingText(), kUnendedShown);
    if (!after.empty()) AddTextAfterEnd(g_LoadAccount, after);
    if (picture) AddTextPicture(g_LoadAccount);
    if (binaryData) AddTextBinaryData(g_LoadAccount);
    for (const std::string& escape : badEscapes) AddTextBadEscape(g_LoadAccount, escape);
    for (const std::string& size : badSizes) AddTextBadSize(g_LoadAccount, size);
    if (codePageUnknown && eightBitLetters) AddTextUnknownCodePage(g_LoadAccount, unknownCodePage);
    for (const int number : missingFonts) AddMissingTextFont(g_LoadAccount, number);

    // Fonts that no style of the text uses any more are freed.
    for (int i = static_cast<int>(m_fonts.size()) - 1; i >= 0; --i) {
        if (i >= static_cast<int>(m_fonts.size())) continue;
        const int id = m_fonts[i].m_id;
        bool used = false;
        for (const auto& record : m_styleTable)
            used |= std::find(record.begin(), record.end(), id) != record.end();
        if (!used) RemoveFonts(id);
    }
}
