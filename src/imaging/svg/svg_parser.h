#pragma once
// CSvgParser reads SVG text with expat and turns each element into calls on a CSvgDocument.
// It is made for one reading; the first error ends the reading with an agg::exception.

#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/svg/svg_path_data.h"

class CSvgDocument;
struct SvgLength;

class CSvgParser {
public:
    explicit CSvgParser(CSvgDocument& document);
    ~CSvgParser();
    CSvgParser(const CSvgParser&) = delete;
    CSvgParser& operator=(const CSvgParser&) = delete;

    // size 0: data is a file name; else data points to size bytes of XML.
    void Parse(const char* data, size_t size);

    // Presentation attributes shared by all elements; false when `name` is not one of them.
    // In referenced mode (attributes of `use`) an attribute the current record already set is skipped.
    bool ParseAttribute(const char* name, const char* value, bool referenced);
    void ParseStyle(const char* style);

    const std::string& Title() const { return m_title; }
    int OuterWidth() const { return m_outerWidth; }
    int OuterHeight() const { return m_outerHeight; }

    // expat callbacks (static trampolines live in the source file)
    void OnStartElement(const char* name, const char** attrs);
    void OnEndElement(const char* name);
    void OnCharacterData(const char* s, int len);

private:
    void ParseSvg(const char** attrs);
    void ParseGroup(const char** attrs);
    void ParsePath(const char** attrs);
    void ParseRect(const char** attrs);
    void ParseLine(const char** attrs);
    void ParsePoly(const char** attrs, bool close);
    void ParseCircle(const char** attrs);
    void ParseEllipse(const char** attrs);
    void ParseLinearGradient(const char** attrs);
    void ParseRadialGradient(const char** attrs);
    void ParseStop(const char** attrs);
    void ParseUse(const char** attrs);
    void ParseText(const char** attrs);
    void ParseTextPath(const char** attrs);
    void ParseFilter(const char** attrs);
    void ParseGaussianBlur(const char** attrs);
    void ParseColorMatrix(const char** attrs);
    void ParseMask(const char** attrs);
    void ParseClipPath(const char** attrs);
    void ParseImage(const char** attrs);
    const char* ParseFontStyle(const char* value);
    const char* ParseFontWeight(const char* value);
    const char* ParseFontSize(const char* value);
    void ParseFontFamily(const char* value);
    void ParseFont(const char* value);

    CSvgDocument& m_document;
    CSvgPathTokenizer m_tokenizer;
    std::string m_title;
    bool m_inTitle = false;
    bool m_inPath = false;
    int m_outerWidth = 0;
    int m_outerHeight = 0;
    double m_outerViewBox[4] = {0, 0, 0, 0};
};
