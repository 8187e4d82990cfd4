// The font engine of SVG text: chooses a face for a comma-separated family list through fontconfig
// and gives glyph outlines, advances and kerning through AGG's FreeType engine at a fixed pixel height.
#pragma once

#include <agg_font_cache_manager.h>
#include <agg_font_freetype.h>

#include <deque>
#include <map>
#include <string>

class CSvgFontEngine
{
public:
    typedef agg::font_engine_freetype_int32 Engine;
    typedef agg::font_cache_manager<Engine> CacheManager;

    CSvgFontEngine();

    // Selects (or first creates) the font for the family list at the engine's current height, weight
    // and italic flag. False when no entry of the list can be opened.
    bool CreateFont(const std::string& familyList, int weight, bool italic, double height);

    Engine& FreeType() { return m_engine; }
    CacheManager& Cache() { return m_cache; }
    // The family of the face last selected (for tests).
    const std::string& SelectedFamily() const { return m_selectedFamily; }

    // True when fontconfig has a face of exactly this family (or of the family a common Windows name
    // stands for, as Arial for Liberation Sans).
    static bool IsInstalled(const std::string& family);

private:
    struct Face
    {
        std::string path;
        int index = 0;
        std::string family;
    };
    bool FindFace(const std::string& family, int weight, bool italic, Face& out);

    Engine m_engine;
    CacheManager m_cache;
    std::map<std::string, Face> m_fonts;   // by signature, at most 32
    std::deque<std::string> m_order;      // creation order, for evicting the oldest
    std::string m_selectedFamily;
};
