/*
 * Turns SVG text into records of a CSvgDocument while expat reads it. Parse feeds the text to
 * expat, whose C callbacks forward to the parser's handlers for start tags, end tags and character
 * data. A start tag opens a record in the document, offers each attribute first to the shared
 * presentation reader and then to the element's own names, and hands over the geometry. Shapes
 * close their record at once; containers, gradients, filters and text stay open until the end tag.
 * References by href are looked up during reading, so the order of elements in the text matters.
 */
#include "imaging/svg/svg_parser.h"

#include <agg_math.h>
#include <expat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <memory>
#include <vector>

#include "imaging/svg/svg_code_page.h"
#include "imaging/svg/svg_color.h"
#include "imaging/svg/svg_document.h"
#include "imaging/svg/svg_transform.h"
#include "platform/file_read.h"

namespace {

// expat is C: an exception must not unwind through its frames. Each callback catches what the
// reading throws, stops the parser and keeps the error until XML_Parse has returned.
struct ParseContext {
    // Target of the forwarded callbacks; Parse sets it before the first byte is fed.
    CSvgParser* parser = nullptr;
    // Needed inside the callbacks, because stopping expat takes the parser handle.
    XML_Parser xml = nullptr;
    // The first exception caught in a callback. Non-null also means that later callbacks do
    // nothing.
    std::exception_ptr error;
};

// Common wrapper of the callbacks that run parser code. `user` must be the ParseContext given to
// XML_SetUserData, since the cast is unchecked.
template <class F>
void Guarded(void* user, F&& f) {
    auto* ctx = static_cast<ParseContext*>(user);
    // expat may still deliver some callbacks after XML_StopParser, for example the end of an empty
    // element stopped in its start handler. They must neither touch the half-read document nor
    // replace the first error.
    if (ctx->error) return;
    try {
        f(*ctx->parser);
    } catch (...) {
        ctx->error = std::current_exception();
        // XML_FALSE makes the stop final rather than a suspension, so XML_Parse returns an error
        // and the feeding loop in Parse ends.
        XML_StopParser(ctx->xml, XML_FALSE);
    }
}

void XMLCALL StartElement(void* user, const XML_Char* name, const XML_Char** attrs) {
    Guarded(user, [&](CSvgParser& p) { p.OnStartElement(name, attrs); });
}

void XMLCALL EndElement(void* user, const XML_Char* name) {
    Guarded(user, [&](CSvgParser& p) { p.OnEndElement(name); });
}

void XMLCALL CharacterData(void* user, const XML_Char* s, int len) {
    Guarded(user, [&](CSvgParser& p) { p.OnCharacterData(s, len); });
}

// The encoding name "current-ansi" stands for the system's single-byte code page.
int XMLCALL UnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    // expat asks here only for encodings it does not know itself. Refusing a name makes the parse
    // fail with expat's unknown encoding error.
    if (std::strcmp(name, "current-ansi") != 0) return XML_STATUS_ERROR;
    // Each of the 256 byte values gets one code point, so a character is a single byte.
    for (int i = 0; i < 256; ++i) info->map[i] = int(SvgCodePageToUnicode(static_cast<unsigned char>(i)));
    info->data = nullptr;
    // `convert` serves multi-byte sequences only; a table of single bytes needs neither it nor
    // data to release.
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

// Lets unique_ptr free the expat parser on each way out of Parse, including the exceptions thrown
// by `fail`.
struct XmlParserDeleter {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Exact, case-sensitive comparison; both strings must be non-null and terminated.
bool Is(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

// A length: a number, in percent when the value holds a "%".
SvgLength ReadLength(const char* value) {
    // Unit 1 marks a percentage and 0 a plain number. "50%" keeps the value 50 with unit 1; the
    // division by 100 is left to whoever resolves the length.
    return SvgLength(ReadSvgNumber(value), std::strchr(value, '%') ? 1 : 0);
}

// Reads the attribute into the length named like it; false when no length has that name.
struct NamedLength {
    const char* name;
    SvgLength* target;
};
// The targets are the caller's local variables, preset to the defaults, so an attribute that is
// absent leaves its default in place. The comparison takes the first matching name.
bool ReadLengthAttribute(const char* name, const char* value, std::initializer_list<NamedLength> lengths) {
    for (const NamedLength& l : lengths) {
        if (Is(name, l.name)) {
            *l.target = ReadLength(value);
            return true;
        }
    }
    return false;
}

// Passes over blanks, commas, quotes and other signs up to an ASCII letter or digit. With none
// left it returns the terminator, so the result can be read without a further check.
const char* SkipToWord(const char* p) {
    while (*p && !((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9'))) ++p;
    return p;
}

// Moves n characters on but never past the terminator: Advance("bold", 5) ends on the terminator
// after the fourth letter. This lets the callers skip a word plus its separator without checking
// that the separator exists.
const char* Advance(const char* p, size_t n) {
    size_t len = strnlen(p, n);
    return p + len;
}

// An href: a leading "#" dropped, at most 512 characters.
std::string ReadHref(const char* value) {
    if (*value == '#') ++value;
    return std::string(value, strnlen(value, kSvgMaxIdLength));
}

// Marks an attribute that was not given, which has to stay distinct from an explicit 0.
constexpr SvgLength kUnsetLength(kSvgUnset, 0);

// Ties an attribute name to the bit in a record's setFlags that tells the record has set it.
struct PresentationFlag {
    const char* name;
    uint32_t flag;
};

// Consulted only when ParseAttribute reads the attributes of a `use`. A name without a row, such
// as transform, is applied there even if the referenced element has one too.
const PresentationFlag kFlags[] = {
    {"comp-op", kSvgSetCompOp},
    {"opacity", kSvgSetOpacity},
    {"filter", kSvgSetFilter},
    {"mask", kSvgSetMask},
    {"clip-path", kSvgSetClipPath},
    {"preserveAspectRatio", kSvgSetAspectRatio},
    {"fill", kSvgSetFill},
    {"fill-opacity", kSvgSetFillOpacity},
    {"fill-rule", kSvgSetFillRule},
    {"stroke", kSvgSetStroke},
    {"stroke-width", kSvgSetStrokeWidth},
    {"stroke-linecap", kSvgSetLineCap},
    {"stroke-linejoin", kSvgSetLineJoin},
    {"stroke-miterlimit", kSvgSetMiterLimit},
    {"stroke-opacity", kSvgSetStrokeOpacity},
    {"font-style", kSvgSetFontStyle},
    {"font-weight", kSvgSetFontWeight},
    {"font-size", kSvgSetFontSize},
    {"font-family", kSvgSetFontFamily},
    {"text-anchor", kSvgSetTextAnchor},
};

}  // namespace

CSvgParser::CSvgParser(CSvgDocument& document) : m_document(document) {}

CSvgParser::~CSvgParser() = default;

// With size 0, `data` is the path of a file to open; otherwise it is the text itself, of `size`
// bytes. An empty buffer therefore cannot be passed as text. Errors leave as exceptions, and the
// document then keeps what was read before them.
void CSvgParser::Parse(const char* data, size_t size) {
    // No encoding is forced, so expat takes it from the byte order mark or the XML declaration and
    // falls back on UTF-8.
    std::unique_ptr<XML_ParserStruct, XmlParserDeleter> xml(XML_ParserCreate(nullptr));
    if (!xml) throw agg::exception("Couldn't allocate memory for parser");
    ParseContext ctx;
    ctx.parser = this;
    ctx.xml = xml.get();
    XML_SetUserData(xml.get(), &ctx);
    XML_SetElementHandler(xml.get(), StartElement, EndElement);
    XML_SetCharacterDataHandler(xml.get(), CharacterData);
    XML_SetUnknownEncodingHandler(xml.get(), UnknownEncoding, nullptr);

    // A saved callback exception goes first, because expat itself would only report that parsing
    // was aborted. Otherwise the message carries expat's own error and line, read while the parser
    // still exists.
    auto fail = [&]() {
        if (ctx.error) std::rethrow_exception(ctx.error);
        throw agg::exception("%s at line %d\n", XML_ErrorString(XML_GetErrorCode(xml.get())),
                             int(XML_GetCurrentLineNumber(xml.get())));
    };

    if (size == 0) {
        std::unique_ptr<FILE, FileCloser> file(OpenRegularFileStream(data, kMaxDocumentFileBytes));
        if (!file) throw agg::exception("Couldn't open file %s", data);
        char buffer[512];
        for (;;) {
            size_t n = std::fread(buffer, 1, sizeof(buffer), file.get());
            // A short read marks the last chunk. A file of exactly 1024 bytes takes three rounds,
            // 512, 512 and 0 bytes, and the empty third one tells expat that the document is
            // complete.
            bool done = n < sizeof(buffer);
            if (XML_Parse(xml.get(), buffer, int(n), done) == XML_STATUS_ERROR) fail();
            // Asks for the saved error separately, so that an exception from a callback is passed
            // on whatever status XML_Parse returned.
            if (ctx.error) fail();
            if (done) break;
        }
    } else {
        // expat takes an int length: feed very large buffers in parts, the last one final.
        const size_t kMaxFeed = size_t(1) << 30;
        size_t offset = 0;
        do {
            // For a size of 2^30 + 5 the first feed is 2^30 bytes and not final, the second is 5
            // bytes and final. Tokens cut at the border are joined by expat.
            size_t n = std::min(kMaxFeed, size - offset);
            bool done = offset + n == size;
            if (XML_Parse(xml.get(), data + offset, int(n), done) == XML_STATUS_ERROR) fail();
            if (ctx.error) fail();
            offset += n;
        } while (offset < size);
    }
}

// ---------------------------------------------------------------------------------------------
// expat callbacks

void CSvgParser::OnStartElement(const char* el, const char** attrs) {
    // Picks the reader for the element. Those for shapes, `stop`, `image` and `use` open and close
    // their record within the call; svg, g, defs, gradients, clipPath, mask, filter and the text
    // elements leave something open that OnEndElement must close.
    if (Is(el, "title")) {
        m_inTitle = true;
    } else if (Is(el, "svg")) {
        ParseSvg(attrs);
    } else if (Is(el, "g")) {
        ParseGroup(attrs);
    } else if (Is(el, "defs")) {
        // `defs` opens an attribute level but no path. The level is switched to display none, and
        // the end tag pops it again.
        m_document.PushAttributes(SvgKind::Shape);
        m_document.SetDisplayNone();
    } else if (Is(el, "path")) {
        // ParsePath has already closed its record when it returns, so this flag alone tells that
        // the reader is still between the start and end tags of a path.
        if (m_inPath) throw agg::exception("start_element: Nested path");
        ParsePath(attrs);
        m_inPath = true;
    } else if (Is(el, "rect")) {
        ParseRect(attrs);
    } else if (Is(el, "line")) {
        ParseLine(attrs);
    } else if (Is(el, "polyline")) {
        ParsePoly(attrs, false);
    } else if (Is(el, "polygon")) {
        ParsePoly(attrs, true);
    } else if (Is(el, "circle")) {
        ParseCircle(attrs);
    } else if (Is(el, "ellipse")) {
        ParseEllipse(attrs);
    } else if (Is(el, "linearGradient")) {
        ParseLinearGradient(attrs);
    } else if (Is(el, "radialGradient")) {
        ParseRadialGradient(attrs);
    } else if (Is(el, "stop")) {
        ParseStop(attrs);
    } else if (Is(el, "clipPath")) {
        ParseClipPath(attrs);
    } else if (Is(el, "mask")) {
        ParseMask(attrs);
    } else if (Is(el, "filter")) {
        ParseFilter(attrs);
    } else if (Is(el, "feGaussianBlur")) {
        ParseGaussianBlur(attrs);
    } else if (Is(el, "feColorMatrix")) {
        ParseColorMatrix(attrs);
    } else if (Is(el, "text") || Is(el, "tspan")) {
        ParseText(attrs);
    } else if (Is(el, "textPath")) {
        ParseTextPath(attrs);
    } else if (Is(el, "image")) {
        ParseImage(attrs);
    } else if (Is(el, "use")) {
        ParseUse(attrs);
    }
    // Any other element is passed over; its children are read as if they stood in its place.
}

// Counterpart of OnStartElement: the kind given to EndPath has to be the one used with BeginPath.
// Elements closed by their own reader, such as rect or circle, need nothing here.
void CSvgParser::OnEndElement(const char* el) {
    if (Is(el, "title")) {
        m_inTitle = false;
    } else if (Is(el, "svg")) {
        m_document.EndPath(SvgKind::Svg);
    } else if (Is(el, "g")) {
        m_document.EndPath(SvgKind::Group);
    } else if (Is(el, "defs")) {
        // Pops the level pushed by PushAttributes; EndPath would not fit, as `defs` began no path.
        m_document.PopAttributes();
    } else if (Is(el, "path")) {
        m_inPath = false;
    } else if (Is(el, "linearGradient") || Is(el, "radialGradient")) {
        m_document.EndGradient();
    } else if (Is(el, "clipPath")) {
        m_document.EndPath(SvgKind::ClipPath);
    } else if (Is(el, "mask")) {
        m_document.EndPath(SvgKind::Mask);
    } else if (Is(el, "filter")) {
        m_document.EndFilter();
    } else if (Is(el, "text") || Is(el, "tspan") || Is(el, "textPath")) {
        // The text is finished while its path is still open; EndPath then closes the one begun by
        // ParseText or ParseTextPath.
        m_document.TextEnd();
        m_document.EndPath(SvgKind::Shape);
    }
}

// expat may split one run of text over several calls, so both the title and the text content are
// appended to, never replaced. Characters outside a title and an open text are dropped.
void CSvgParser::OnCharacterData(const char* s, int len) {
    if (m_inTitle) {
        // Caps the title at 255 bytes: with 250 stored and 10 arriving, 5 are taken. The test
        // before the subtraction keeps the unsigned difference from wrapping.
        size_t room = m_title.size() < 255 ? 255 - m_title.size() : 0;
        m_title.append(s, std::min(room, size_t(len)));
    } else if (m_document.IsTextOpen()) {
        m_document.AppendText(s, size_t(len));
    }
}

// ---------------------------------------------------------------------------------------------
// Presentation attributes

bool CSvgParser::ParseAttribute(const char* name, const char* value, bool referenced) {
    // Reads one attribute shared by many elements into the current record. True means the name
    // belongs here, even if its value was not accepted, so the caller stops looking; false leaves
    // the name to the element's own reader. With `referenced` set, the record already holds the
    // values copied from the target of a `use`.
    CSvgDocument& doc = m_document;
    if (referenced) {
        for (const PresentationFlag& f : kFlags) {
            if (Is(name, f.name)) {
                // What the referenced element set itself wins over the same attribute on the
                // `use`: it is reported as handled but not applied.
                if (doc.CurrentAttributes().setFlags & f.flag) return true;
                break;
            }
        }
    }
    // Room for the longest id plus the terminator; ReadUrl gets the size as its limit.
    char url[kSvgMaxIdLength + 1];
    auto isUrl = [&]() { return std::strncmp(value, "url(", 4) == 0; };

    if (Is(name, "id")) {
        // While a stop is open, an id counts as handled but is not given to the document.
        if (!doc.IsStopOpen()) doc.SetId(value);
    } else if (Is(name, "style")) {
        ParseStyle(value);
    } else if (Is(name, "display")) {
        // Only "none" has an effect; another value does not bring back an element already hidden
        // by its surroundings.
        if (Is(value, "none")) doc.SetDisplayNone();
    } else if (Is(name, "comp-op")) {
        int op = FindSvgCompOp(value);
        // A negative index means the name is not a known operator, and the current one stays.
        if (op >= 0) doc.SetCompOp(op);
    } else if (Is(name, "opacity")) {
        doc.SetOpacity(ReadSvgNumber(value));
    } else if (Is(name, "filter")) {
        if (isUrl()) {
            ReadUrl(value, url, sizeof(url));
            doc.SetFilterUrl(url);
        }
    } else if (Is(name, "mask")) {
        if (isUrl()) {
            ReadUrl(value, url, sizeof(url));
            doc.SetMaskUrl(url);
        }
    } else if (Is(name, "clip-path")) {
        if (isUrl()) {
            ReadUrl(value, url, sizeof(url));
            doc.SetClipUrl(url);
        }
    } else if (Is(name, "preserveAspectRatio")) {
        // Alignment codes are 0 for Min, 1 for Mid and 2 for Max, with -1 for "none". Whatever is
        // neither Min nor Max counts as Mid. "xMinYMax slice" gives ax 0, moves four characters to
        // "YMax slice", gives ay 2, moves four more, skips the blank and finds "slice".
        const char* p = value;
        if (std::strncmp(p, "none", 4) == 0) {
            doc.SetAspectRatio(-1, -1, false);
        } else {
            int ax = std::strncmp(p, "xMin", 4) == 0 ? 0 : std::strncmp(p, "xMax", 4) == 0 ? 2 : 1;
            p = Advance(p, 4);
            int ay = std::strncmp(p, "YMin", 4) == 0 ? 0 : std::strncmp(p, "YMax", 4) == 0 ? 2 : 1;
            p = Advance(p, 4);
            while (*p == ' ') ++p;
            doc.SetAspectRatio(ax, ay, std::strncmp(p, "slice", 5) == 0);
        }
    } else if (Is(name, "fill")) {
        // "none" and "url(" have to be sorted out first, because all remaining text goes to the
        // colour reader.
        if (Is(value, "none")) {
            doc.SetFillNone();
        } else if (isUrl()) {
            ReadUrl(value, url, sizeof(url));
            doc.SetFillUrl(url);
        } else {
            doc.SetFillColor(ReadSvgColor(value));
        }
    } else if (Is(name, "fill-opacity")) {
        doc.SetFillOpacity(ReadSvgNumber(value));
    } else if (Is(name, "fill-rule")) {
        // A value other than "evenodd" selects the non-zero rule.
        doc.SetFillRule(Is(value, "evenodd"));
    } else if (Is(name, "stroke")) {
        if (Is(value, "none")) {
            doc.SetStrokeNone();
        } else if (isUrl()) {
            ReadUrl(value, url, sizeof(url));
            doc.SetStrokeUrl(url);
        } else {
            doc.SetStrokeColor(ReadSvgColor(value));
        }
    } else if (Is(name, "stroke-width")) {
        doc.SetStrokeWidth(ReadSvgNumber(value));
    } else if (Is(name, "stroke-linecap")) {
        // The numbers are those of AGG's line_cap_e, where square is 1 and round is 2. An unknown
        // word keeps the current cap.
        if (Is(value, "butt"))
            doc.SetLineCap(0);
        else if (Is(value, "round"))
            doc.SetLineCap(2);
        else if (Is(value, "square"))
            doc.SetLineCap(1);
    } else if (Is(name, "stroke-linejoin")) {
        // These follow AGG's line_join_e, in which 1 is a second miter variant; hence the step
        // from 0 to 2 and 3.
        if (Is(value, "miter"))
            doc.SetLineJoin(0);
        else if (Is(value, "round"))
            doc.SetLineJoin(2);
        else if (Is(value, "bevel"))
            doc.SetLineJoin(3);
    } else if (Is(name, "stroke-miterlimit")) {
        doc.SetMiterLimit(ReadSvgNumber(value));
    } else if (Is(name, "stroke-opacity")) {
        doc.SetStrokeOpacity(ReadSvgNumber(value));
    } else if (Is(name, "transform") || Is(name, "gradientTransform")) {
        // One reader serves both names, so a gradient's transform lands in the current record just
        // as a shape's does.
        ReadTransformList(doc, value);
    } else if (Is(name, "stop-color")) {
        // Tells the document whether the colour text carried an alpha of its own, which a fully
        // opaque colour value alone could not show.
        bool alphaGiven = false;
        agg::rgba8 c = ReadSvgColor(value, &alphaGiven);
        doc.SetStopColor(c, alphaGiven);
    } else if (Is(name, "stop-opacity")) {
        doc.SetStopOpacity(ReadSvgNumber(value));
    } else if (Is(name, "font")) {
        ParseFont(value);
    } else if (Is(name, "font-style")) {
        ParseFontStyle(value);
    } else if (Is(name, "font-weight")) {
        ParseFontWeight(value);
    } else if (Is(name, "font-size")) {
        ParseFontSize(value);
    } else if (Is(name, "font-family")) {
        ParseFontFamily(value);
    } else if (Is(name, "text-anchor")) {
        if (Is(value, "start"))
            doc.SetTextAnchor(0);
        else if (Is(value, "middle"))
            doc.SetTextAnchor(1);
        else if (Is(value, "end"))
            doc.SetTextAnchor(2);
    } else {
        return false;
    }
    return true;
}

// Splits the text at ";" and gives each declaration to ParseAttribute as if it were an attribute
// of the element. " fill : red ; stroke:none" yields fill with "red" and stroke with "none". Empty
// declarations, as after a final ";", are skipped, and names that ParseAttribute does not know are
// ignored.
void CSvgParser::ParseStyle(const char* style) {
    // Written out because std::isspace depends on the locale and is undefined for negative char
    // values, which UTF-8 bytes can be.
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    const char* p = style;
    while (*p) {
        const char* end = p;
        while (*end && *end != ';') ++end;
        const char* a = p;
        const char* b = end;
        while (a < b && isSpace(*a)) ++a;
        while (b > a && isSpace(b[-1])) --b;
        if (a < b) {
            // Without a colon this stops at the end of the declaration: the whole text becomes the
            // name and the value is empty.
            const char* colon = a;
            while (colon < b && *colon != ':') ++colon;
            const char* nameEnd = colon;
            while (nameEnd > a && (nameEnd[-1] == ':' || isSpace(nameEnd[-1]))) --nameEnd;
            // Passes only the first run of colons and blanks, so a colon further inside the value
            // is kept.
            const char* v = colon;
            while (v < b && (*v == ':' || isSpace(*v))) ++v;
            // Copied because ParseAttribute needs terminated strings, while these are ranges
            // within the style text.
            std::string name(a, nameEnd);
            std::string value(v, b);
            ParseAttribute(name.c_str(), value.c_str(), false);
        }
        // Steps over the ";" but stays on the terminator, which ends the loop.
        p = *end ? end + 1 : end;
    }
}

// Returns the start of the next word when it took one, and `value` unchanged when it did not.
// ParseFont relies on that difference to see whether there was progress.
const char* CSvgParser::ParseFontStyle(const char* value) {
    if (std::strncmp(value, "italic", 6) == 0) {
        m_document.SetItalic(true);
        // Seven characters are the six letters and one separator: "italic bold" continues at
        // "bold".
        return SkipToWord(Advance(value, 7));
    }
    if (std::strncmp(value, "normal", 6) == 0) {
        m_document.SetItalic(false);
        return SkipToWord(Advance(value, 7));
    }
    return value;
}

// Takes "bold" as 700, "normal" as 400 or a number from 1 to 1000, under the same return rule as
// ParseFontStyle.
const char* CSvgParser::ParseFontWeight(const char* value) {
    if (std::strncmp(value, "bold", 4) == 0) {
        m_document.SetFontWeight(700);
        return SkipToWord(Advance(value, 5));
    }
    if (std::strncmp(value, "norma", 5) == 0) {
        m_document.SetFontWeight(400);
        return SkipToWord(Advance(value, 6));
    }
    // At most eight digits are gathered, which keeps the sum below 100,000,000 and so within a
    // long.
    const char* p = value;
    long weight = 0;
    while (*p >= '0' && *p <= '9' && p - value < 8) weight = weight * 10 + (*p++ - '0');
    // The number must be followed by a blank or the end. In "700 12px Arial" the 700 is a weight,
    // but the 12 is not, as "p" follows, and it is left for ParseFontSize.
    if (p != value && (*p == ' ' || *p == 0) && weight >= 1 && weight <= 1000) {
        m_document.SetFontWeight(int(weight));
        return SkipToWord(p);
    }
    return value;
}

// Text that does not start with a digit is returned unchanged, so that ParseFont can go on with
// the family.
const char* CSvgParser::ParseFontSize(const char* value) {
    if (!(*value >= '0' && *value <= '9')) return value;
    const char* end = value;
    double size = ReadSvgNumber(value, &end);
    // Only a bare number or one in px changes the size; with another unit the size stays as it
    // was, yet the word is still passed over.
    if (*end == 0 || std::strncmp(end, "px", 2) == 0) m_document.SetFontSize(size);
    // Goes on to the next blank, past the unit and a line height: from "12px/14px Arial" the rest
    // is "Arial".
    const char* p = end;
    while (*p && *p != ' ') ++p;
    return SkipToWord(p);
}

// Takes the remaining text as the family, cut at kSvgMaxIdLength and without trailing blanks. If
// nothing is left, the current family stays.
void CSvgParser::ParseFontFamily(const char* value) {
    std::string family(value, strnlen(value, kSvgMaxIdLength));
    while (!family.empty() && family.back() == ' ') family.pop_back();
    if (!family.empty()) m_document.SetFontFamily(family.c_str());
}

// Reads the shorthand in the order style and weight, size, family. The first two may stand either
// way round: "bold italic 12px Arial" takes "bold" in the first pass, "italic" in the second, and
// the third moves nothing and ends the loop.
void CSvgParser::ParseFont(const char* value) {
    const char* p = value;
    for (;;) {
        const char* q = ParseFontWeight(ParseFontStyle(p));
        if (q == p) break;
        p = q;
    }
    p = ParseFontSize(p);
    ParseFontFamily(p);
}

// ---------------------------------------------------------------------------------------------
// Elements

void CSvgParser::ParseSvg(const char** attrs) {
    // Opened before the attributes are read, so that they go into the record of this svg element;
    // the end tag closes it.
    m_document.BeginPath(SvgKind::Svg);
    // A missing width or height counts as 100%.
    SvgLength width(100, 1), height(100, 1);
    bool haveViewBox = false;
    double vb[4] = {0, 0, 0, 0};
    for (int i = 0; attrs[i]; i += 2) {
        const char* name = attrs[i];
        const char* value = attrs[i + 1];
        if (ParseAttribute(name, value, false)) continue;
        if (Is(name, "width")) {
            width = ReadLength(value);
        } else if (Is(name, "height")) {
            height = ReadLength(value);
        } else if (Is(name, "viewBox")) {
            unsigned n = 0;
            // Text without any character of a number skips the counting, leaves n at 0 and so ends
            // in the exception below.
            bool any = std::strpbrk(value, "0123456789+-.eE") != nullptr;
            // The first call has no target and only counts; the values are stored by a second call
            // once there are known to be exactly four.
            if (any) ReadNumberList(value, nullptr, 0, n);
            if (n != 4) throw agg::exception("parse_svg: Invalid number of arguments (viewBox)");
            ReadNumberList(value, vb, 4, n);
            haveViewBox = true;
        }
    }
    // A pixel size from a value: truncated, and kept within what an int can hold.
    auto pixels = [](double v) -> int {
        // Written as a negation so that NaN gives 0 as well, like zero and negative sizes.
        if (!(v > 0)) return 0;
        return v >= 2147483647.0 ? 2147483647 : int(v);
    };
    int w, h;
    // A percentage is taken of the viewBox: 50% with a viewBox 200 wide gives 100 pixels. Two
    // plain sizes without a viewBox form their own, starting at 0 0 and keeping the fractions that
    // the pixel size drops. If there is no viewBox and either size is a percentage, as when only
    // width="300" is given, both sizes become 256.
    if (haveViewBox || (width.unit != 1 && height.unit != 1)) {
        double wv = width.unit == 1 ? width.value * vb[2] / 100.0 : width.value;
        double hv = height.unit == 1 ? height.value * vb[3] / 100.0 : height.value;
        w = pixels(wv);
        h = pixels(hv);
        if (!haveViewBox) {
            vb[0] = 0;
            vb[1] = 0;
            vb[2] = wv;
            vb[3] = hv;
        }
    } else {
        w = 256;
        h = 256;
        vb[0] = 0;
        vb[1] = 0;
        vb[2] = 256;
        vb[3] = 256;
    }
    // An outer width of 0 stands for "not set yet". Once an svg element has given a non-zero
    // width, those nested in it no longer change the viewport.
    if (m_outerWidth == 0) {
        m_outerWidth = w;
        m_outerHeight = h;
        std::copy(vb, vb + 4, m_outerViewBox);
        m_document.SetViewport(w, h, vb);
    }
}

// The group has no attributes of its own, so the result of ParseAttribute is not needed. The path
// stays open for the children until the end tag.
void CSvgParser::ParseGroup(const char** attrs) {
    m_document.BeginPath(SvgKind::Group);
    for (int i = 0; attrs[i]; i += 2) ParseAttribute(attrs[i], attrs[i + 1], false);
}

// Path data is read as soon as `d` turns up, wherever it stands among the attributes; the others
// go to the same open record before or after it.
void CSvgParser::ParsePath(const char** attrs) {
    m_document.BeginPath(SvgKind::Shape);
    for (int i = 0; attrs[i]; i += 2) {
        if (Is(attrs[i], "d")) {
            // The tokenizer is shared with ParsePoly, so its text has to be set anew before each
            // use.
            m_tokenizer.SetText(attrs[i + 1]);
            m_document.ReadPathData(m_tokenizer);
        } else {
            ParseAttribute(attrs[i], attrs[i + 1], false);
        }
    }
    m_document.EndPath(SvgKind::Shape);
}

// Attributes may come in any order, so the outline is added only after the loop, when position,
// size and radii are all known.
void CSvgParser::ParseRect(const char** attrs) {
    CSvgDocument& doc = m_document;
    doc.BeginPath(SvgKind::Shape);
    SvgLength x(0, 0), y(0, 0), w(0, 0), h(0, 0), rx = kUnsetLength, ry = kUnsetLength;
    for (int i = 0; attrs[i]; i += 2) {
        const char* name = attrs[i];
        const char* value = attrs[i + 1];
        if (ParseAttribute(name, value, false)) continue;
        ReadLengthAttribute(name, value,
                            {{"x", &x}, {"y", &y}, {"width", &w}, {"height", &h}, {"rx", &rx}, {"ry", &ry}});
    }
    // The sign is checked on the number as written, before a percentage is resolved. A width or
    // height of 0 is accepted.
    if (w.value < 0) throw agg::exception("parse_rect: Invalid width: %f", w.value);
    if (h.value < 0) throw agg::exception("parse_rect: Invalid height: %f", h.value);
    if (!rx.IsUnset() && !ry.IsUnset()) {
        doc.AddRoundedRect(doc.ToUserX(x), doc.ToUserY(y), doc.ToUserWidth(w), doc.ToUserHeight(h),
                           doc.ToUserWidth(rx), doc.ToUserHeight(ry));
    } else {
        doc.AddRect(doc.ToUserX(x), doc.ToUserY(y), doc.ToUserWidth(w), doc.ToUserHeight(h));
    }
    doc.EndPath(SvgKind::Shape);
}

// Coordinates that are not given stay 0, so a line with only x2 and y2 starts at the origin.
void CSvgParser::ParseLine(const char** attrs) {
    CSvgDocument& doc = m_document;
    doc.BeginPath(SvgKind::Shape);
    SvgLength x1(0, 0), y1(0, 0), x2(0, 0), y2(0, 0);
    for (int i = 0; attrs[i]; i += 2) {
        const char* name = attrs[i];
        const char* value = attrs[i + 1];
        if (ParseAttribute(name, value, false)) continue;
        ReadLengthAttribute(name, value, {{"x1", &x1}, {"y1", &y1}, {"x2", &x2}, {"y2", &y2}});
    }
    doc.MoveTo(doc.ToUserX(x1), doc.ToUserY(y1));
    doc.LineTo(doc.ToUserX(x2), doc.ToUserY(y2));
    doc.EndPath(SvgKind::Shape);
}

// Shared by polyline and polygon, which differ only in `close`. The points "0,0 10,0 10,5" become
// a MoveTo to the first pair and a LineTo for each of the others.
void CSvgParser::ParsePoly(const char** attrs, bool close) {
    CSvgDocument& doc = m_document;
    doc.BeginPath(SvgKind::Shape);
    for (int i = 0; attrs[i]; i += 2) {
        const char* name = attrs[i];
        const char* value = attrs[i + 1];
        if (ParseAttribute(name, value, false)) continue;
        if (!Is(name, "points")) continue;
        m_tokenizer.SetText(value);
        // At least one full pair is required, so an empty `points` value throws, whereas an
        // element without the attribute adds no points.
        if (!m_tokenizer.Next(false)) throw agg::exception("parse_poly: Too few coordinates");
        double x = m_tokenizer.LastNumber();
        if (!m_tokenizer.Next(false)) throw agg::exception("parse_poly: Too few coordinates");
        double y = m_tokenizer.LastNumber();
        doc.MoveTo(x, y);
        while (m_tokenizer.Next(false)) {
            x = m_tokenizer.LastNumber();
            // An x without its y stops the reading with an exception; the pairs before it have
            // already been added.
            if (!m_tokenizer.Next(false)) throw agg::exception("parse_poly: Odd number of coordinates");
            y = m_tokenizer.LastNumber();
            doc.LineTo(x, y);
        }
    }
    if (close) doc.ClosePath();
    doc.EndPath(SvgKind::Shape);
}

void CSvgParser::ParseCircle(const char** attrs) {
    CSvgDocument& doc = m_document;
    doc.BeginPath(SvgKind::Shape);
    SvgLength cx(0, 0), cy(0, 0), r(0, 0);
    for (int i = 0; attrs[i]; i += 2) {
        const char* name = attrs[i];
        const char* value = attrs[i + 1];
        if (ParseAttribute(name, value, false)) continue;
        ReadLengthAttribute(name, value, {{"cx", &cx}, {"cy", &cy}, {"r", &r}});
    }
    if (r.value < 0) throw agg::exception("parse_cycle: Invalid radius: %f", r.value);
    // A radius of 0 adds no outline, but the record is still begun and ended with its attributes.
    if (r.value != 0) doc.AddCircle(doc.ToUserX(cx), doc.ToUserY(cy), doc.ToUserRadius(r));
    doc.EndPath(SvgKind::Shape);
}

void CSvgParser::ParseEllipse(const char** attrs) {
    CSvgDocument& doc = m_document;
    doc.BeginPath(SvgKind::Shape);
    SvgLength cx(0, 0), cy(0, 0), rx(0, 0), ry(0, 0);
    for (int i = 0; attrs[i]; i += 2) {
        const char* name = attrs[i];
        const char* value = attrs[i + 1];
        if (ParseAttribute(name, value, false)) continue;
        ReadLengthAttribute(name, value, {{"cx", &cx}, {"cy", &cy}, {"rx", &rx}, {"ry", &ry}});
    }
    // Two zero radii add no outline, as with the circle. A single zero radius is still passed on,
    // and a negative one throws.
    if (!(rx.value == 0 && ry.value == 0)) {
        if (rx.value < 0 || ry.value < 0)
            throw agg::exception("parse_ellipse: Invalid radius: %f %f", rx.value, ry.value);
        doc.AddEllipse(doc.ToUserX(cx), doc.ToUserY(cy), doc.ToUserWidth(rx), doc.ToUserHeight(ry));
    }
    doc.EndPath(SvgKind::Shape);
}

namespace {

// What a gradient element gives, with marks for what it gave itself.
struct GradientAttributes {
    SvgLength geometry[6];  // linear: x1 y1 x2 y2; radial: cx cy r fx fy fr
    // Tells values that were written out from preset defaults, so that a referenced gradient fills
    // only the gaps.
    bool given[6] = {};
    // 1 means relative to the bounding box of the painted object, 0 means user space.
    int units = 1;
    bool unitsGiven = false;
    // 0 pads, 1 reflects and 2 repeats.
    int spread = 0;
    bool spreadGiven = false;
    double hueNoise = 0;
    double lightnessNoise = 0;
    int colors = 0;
    int filter = 0;
    std::string href;
};

// Limits the value before the cast, as converting a double beyond the range of int is undefined.
int TruncatedInt(double v) {
    if (v >= 2147483647.0) return 2147483647;
    // Spelled as a difference because 2147483648 does not fit an int, so negating it would give a
    // wider type.
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int(v);
}

}  // namespace

// Reads one attribute of either gradient type. `names` gives the attribute for each geometry slot,
// and a null entry marks a slot that the type does not use. False means the name is unknown here.
static bool ReadGradientAttribute(GradientAttributes& g, const char* name, const char* value,
                                  const char* const names[6]) {
    for (int k = 0; k < 6; ++k) {
        if (names[k] && Is(name, names[k])) {
            g.geometry[k] = ReadLength(value);
            g.given[k] = true;
            return true;
        }
    }
    if (Is(name, "gradientUnits")) {
        g.units = Is(value, "userSpaceOnUse") ? 0 : 1;
        g.unitsGiven = true;
    } else if (Is(name, "spreadMethod")) {
        if (Is(value, "reflect"))
            g.spread = 1;
        else if (Is(value, "repeat"))
            g.spread = 2;
        // Marked as given even for "pad" or an unknown word, so that a referenced gradient does
        // not replace the 0.
        g.spreadGiven = true;
    } else if (Is(name, "tellivar:hue-noise")) {
        // Stored as a fraction: "5%" and "0.05" both give 0.05.
        g.hueNoise = ReadSvgNumber(value) / (std::strchr(value, '%') ? 100.0 : 1.0);
    } else if (Is(name, "tellivar:lightness-noise")) {
        g.lightnessNoise = ReadSvgNumber(value) / (std::strchr(value, '%') ? 100.0 : 1.0);
    } else if (Is(name, "tellivar:colors")) {
        g.colors = TruncatedInt(ReadSvgNumber(value));
    } else if (Is(name, "tellivar:filter")) {
        g.filter = TruncatedInt(ReadSvgNumber(value));
    } else if (Is(name, "href") || Is(name, "xlink:href")) {
        g.href = ReadHref(value);
    } else {
        return false;
    }
    return true;
}

// The gradient stays open after this call, so that the stops which follow belong to it;
// EndGradient comes with the end tag.
void CSvgParser::ParseLinearGradient(const char** attrs) {
    CSvgDocument& doc = m_document;
    doc.BeginGradient();
    static const char* const kNames[6] = {"x1", "y1", "x2", "y2", nullptr, nullptr};
    GradientAttributes g;
    // Without attributes the line runs from 0% to 100% horizontally.
    g.geometry[0] = SvgLength(0, 1);
    g.geometry[1] = SvgLength(0, 1);
    g.geometry[2] = SvgLength(100, 1);
    g.geometry[3] = SvgLength(0, 1);
    for (int i = 0; attrs[i]; i += 2) {
        if (ParseAttribute(attrs[i], attrs[i + 1], false)) continue;
        ReadGradientAttribute(g, attrs[i], attrs[i + 1], kNames);
    }
    if (!g.href.empty()) {
        // Looked up right now, so a gradient that stands only later in the text is not found and
        // the whole parse fails.
        const SvgAttributes* ref = doc.FindRecord(g.href.c_str());
        if (!ref) throw agg::exception("parse_linear_gradient : href element not found");
        // With an own x2 only, x1, y1 and y2 come from the referenced record. Noise, colours and
        // filter are not taken over here.
        for (int k = 0; k < 4; ++k)
            if (!g.given[k]) g.geometry[k] = ref->geometry[k];
        if (!g.unitsGiven) g.units = ref->gradientUnits;
        if (!g.spreadGiven) g.spread = ref->spreadMethod;
    }
    doc.SetLinearGradient(g.geometry[0], g.geometry[1], g.geometry[2], g.geometry[3], g.units, g.spread,
                          g.hueNoise, g.lightnessNoise, g.colors, g.filter,
                          g.href.empty() ? nullptr : g.href.c_str());
}

// Works like ParseLinearGradient, but with six lengths and a focal point that depends on the
// centre.
void CSvgParser::ParseRadialGradient(const char** attrs) {
    CSvgDocument& doc = m_document;
    doc.BeginGradient();
    static const char* const kNames[6] = {"cx", "cy", "r", "fx", "fy", "fr"};
    GradientAttributes g;
    g.geometry[0] = SvgLength(50, 1);
    g.geometry[1] = SvgLength(50, 1);
    g.geometry[2] = SvgLength(50, 1);
    g.geometry[3] = SvgLength(50, 1);
    g.geometry[4] = SvgLength(50, 1);
    g.geometry[5] = SvgLength(0, 1);
    for (int i = 0; attrs[i]; i += 2) {
        if (ParseAttribute(attrs[i], attrs[i + 1], false)) continue;
        ReadGradientAttribute(g, attrs[i], attrs[i + 1], kNames);
    }
    if (!g.href.empty()) {
        const SvgAttributes* ref = doc.FindRecord(g.href.c_str());
        if (!ref) throw agg::exception("parse_linear_gradient : href element not found");
        // The record keeps the lengths in another order than the local array: the focal point is
        // in slots 2 and 3, and both radii have fields of their own. This puts them into the order
        // cx, cy, r, fx, fy, fr.
        const SvgLength from[6] = {ref->geometry[0], ref->geometry[1], ref->radius,
                                   ref->geometry[2], ref->geometry[3], ref->focalRadius};
        for (int k = 0; k < 6; ++k)
            if (!g.given[k]) g.geometry[k] = from[k];
        if (!g.unitsGiven) g.units = ref->gradientUnits;
        if (!g.spreadGiven) g.spread = ref->spreadMethod;
    } else {
        // Without a reference the focal point falls back on the centre: cx="30%" and no fx gives
        // 30% for both. This must come after the loop, because cx may be written after other
        // attributes.
        if (!g.given[3]) g.geometry[3] = g.geometry[0];
        if (!g.given[4]) g.geometry[4] = g.geometry[1];
    }
    doc.SetRadialGradient(g.geometry[0], g.geometry[1], g.geometry[2], g.geometry[3], g.geometry[4],
                          g.geometry[5], g.units, g.spread, g.hueNoise, g.lightnessNoise, g.colors, g.filter,
                          g.href.empty() ? nullptr : g.href.c_str());
}

// Opens and closes the stop in one call, since OnEndElement does nothing for it. The offset is
// stored as a fraction, "25%" as 0.25, and is 0 when missing.
void CSvgParser::ParseStop(const char** attrs) {
    CSvgDocument& doc = m_document;
    doc.BeginStop();
    double offset = 0;
    for (int i = 0; attrs[i]; i += 2) {
        if (ParseAttribute(attrs[i], attrs[i + 1], false)) continue;
        if (Is(attrs[i], "offset"))
            offset = ReadSvgNumber(attrs[i + 1]) / (std::strchr(attrs[i + 1], '%') ? 100.0 : 1.0);
    }
    doc.SetStopOffset(offset);
    doc.EndStop();
}

// Goes through the attributes twice. The first pass finds the target, whose kind is needed to
// begin the path; the second applies the presentation attributes on top of the values copied from
// the target.
void CSvgParser::ParseUse(const char** attrs) {
    CSvgDocument& doc = m_document;
    std::string href;
    SvgLength x(0, 0), y(0, 0), w(100, 1), h(100, 1);
    for (int i = 0; attrs[i]; i += 2) {
        const char* name = attrs[i];
        const char* value = attrs[i + 1];
        if (Is(name, "href") || Is(name, "xlink:href"))
            href = ReadHref(value);
        else
            ReadLengthAttribute(name, value, {{"x", &x}, {"y", &y}, {"width", &w}, {"height", &h}});
    }
    int index = doc.FindRecordIndex(href.c_str());
    // The target has to be known to the document already; otherwise the parse ends here.
    if (index < 0) throw agg::exception("parse_use : href element not found");
    int kind = doc.Record(size_t(index)).kind;
    doc.BeginPath(kind);
    // Must come before the second pass, because ParseAttribute compares each name with the flags
    // of the current record.
    doc.ApplyReferenced(index, true, 0, true);
    for (int i = 0; attrs[i]; i += 2) ParseAttribute(attrs[i], attrs[i + 1], true);
    doc.AttachUse(href.c_str(), x, y);
    // The contents of a container are replayed into the path while it is still open; a shape has
    // no contents to replay.
    if (kind != SvgKind::Shape) doc.ReplayUseDescendants(index);
    doc.EndPath(kind);
}

// Used for text and tspan alike. The record stays open so that OnCharacterData can append the
// characters, and the end tag finishes it.
void CSvgParser::ParseText(const char** attrs) {
    CSvgDocument& doc = m_document;
    doc.BeginPath(SvgKind::Shape);
    SvgLength x(0, 0), y(0, 0), dx = kUnsetLength, dy = kUnsetLength, textLength = kUnsetLength;
    int lengthAdjust = 0;
    std::vector<double> rotate;
    for (int i = 0; attrs[i]; i += 2) {
        const char* name = attrs[i];
        const char* value = attrs[i + 1];
        if (ParseAttribute(name, value, false)) continue;
        if (ReadLengthAttribute(name, value,
                                {{"x", &x}, {"y", &y}, {"dx", &dx}, {"dy", &dy}, {"textLength", &textLength}}))
            continue;
        if (Is(name, "lengthAdjust"))
            lengthAdjust = Is(value, "spacingAndGlyphs") ? 1 : 0;
        else if (Is(name, "rotate")) {
            unsigned n = 0;
            rotate.clear();
            // As with the viewBox, one call counts and the next one fills the array. A value
            // without any number leaves the list empty.
            if (std::strpbrk(value, "0123456789+-.eE")) {
                ReadNumberList(value, nullptr, 0, n);
                rotate.resize(n);
                ReadNumberList(value, rotate.data(), n, n);
                // Written in degrees, kept in radians: 90 becomes about 1.571.
                for (double& r : rotate) r = agg::deg2rad(r);
            }
        }
    }
    // Folds dx or dy into the position. Equal units are simply added, 10% and 5% giving 15%. For
    // mixed units the percentage is first turned into user units, as a position if it is the base
    // and as an extent if it is the shift, and the sum has unit 0.
    auto add = [&](SvgLength base, SvgLength delta, bool horizontal) {
        if (delta.IsUnset()) return base;
        if (base.unit == delta.unit) return SvgLength(base.value + delta.value, base.unit);
        if (base.unit == 1)
            return SvgLength((horizontal ? doc.ToUserX(base) : doc.ToUserY(base)) + delta.value, 0);
        return SvgLength(base.value + (horizontal ? doc.ToUserWidth(delta) : doc.ToUserHeight(delta)), 0);
    };
    x = add(x, dx, true);
    y = add(y, dy, false);
    doc.SetTextRecord(x, y, textLength, lengthAdjust, rotate);
}

// The characters that follow are laid along the path named by href. Like text, the record stays
// open until the end tag.
void CSvgParser::ParseTextPath(const char** attrs) {
    CSvgDocument& doc = m_document;
    doc.BeginPath(SvgKind::Shape);
    // Unset rather than 0, so that the document can tell a missing length or offset from a given
    // one.
    SvgLength textLength = kUnsetLength, startOffset = kUnsetLength;
    int lengthAdjust = 0, method = 1;
    std::string href;
    for (int i = 0; attrs[i]; i += 2) {
        const char* name = attrs[i];
        const char* value = attrs[i + 1];
        if (ParseAttribute(name, value, false)) continue;
        if (Is(name, "textLength"))
            textLength = ReadLength(value);
        else if (Is(name, "startOffset"))
            startOffset = ReadLength(value);
        else if (Is(name, "lengthAdjust"))
            lengthAdjust = Is(value, "spacingAndGlyphs") ? 1 : 0;
        else if (Is(name, "method"))
            method = Is(value, "align") ? 0 : 1;
        else if (Is(name, "href"))
            href = ReadHref(value);
    }
    // Only the presence of the name is checked here.
    if (href.empty()) throw agg::exception("parse_text_path : href not set");
    doc.SetTextPathRecord(href.c_str(), textLength, lengthAdjust, method, startOffset);
}

// Opens the filter and sets its region; the primitives inside are added to it until EndFilter at
// the end tag.
void CSvgParser::ParseFilter(const char** attrs) {
    CSvgDocument& doc = m_document;
    doc.BeginFilter();
    int units = 1;
    // The default region reaches 10% beyond the box on each side: for a box from 0 to 100 it runs
    // from -10 to 110.
    SvgLength x(-10, 1), y(-10, 1), w(120, 1), h(120, 1);
    for (int i = 0; attrs[i]; i += 2) {
        const char* name = attrs[i];
        const char* value = attrs[i + 1];
        if (ParseAttribute(name, value, false)) continue;
        if (Is(name, "filterUnits"))
            units = Is(value, "userSpaceOnUse") ? 0 : 1;
        else
            ReadLengthAttribute(name, value, {{"x", &x}, {"y", &y}, {"width", &w}, {"height", &h}});
    }
    doc.SetFilterRegion(units, x, y, w, h);
}

void CSvgParser::ParseGaussianBlur(const char** attrs) {
    double values[20] = {};
    unsigned n = 0;
    for (int i = 0; attrs[i]; i += 2) {
        if (ParseAttribute(attrs[i], attrs[i + 1], false)) continue;
        if (Is(attrs[i], "stdDeviation")) ReadTransformArguments(attrs[i + 1], values, 2, n, false);
    }
    // Without a deviation no primitive is added.
    if (n == 0) return;
    // A single value counts for both axes.
    if (n == 1) values[1] = values[0];
    // The first argument tells the primitives apart, 2 for the blur and 1 for the colour matrix.
    m_document.AddFilterPrimitive(2, 1, values);
}

void CSvgParser::ParseColorMatrix(const char** attrs) {
    double values[20] = {};
    // Sets the diagonal of a matrix of 4 rows and 5 columns to 1: row r has its entry at 5 * r +
    // r, which gives 0, 6, 12 and 18. That is the identity.
    values[0] = values[6] = values[12] = values[18] = 1.0;
    unsigned n = 0;
    int kind = 1;
    for (int i = 0; attrs[i]; i += 2) {
        const char* name = attrs[i];
        const char* value = attrs[i + 1];
        if (ParseAttribute(name, value, false)) continue;
        if (Is(name, "type")) {
            kind = Is(value, "saturate")           ? 2
                   : Is(value, "hueRotate")        ? 3
                   : Is(value, "luminanceToAlpha") ? 4
                                                   : 1;
        } else if (Is(name, "values")) {
            ReadTransformArguments(value, values, 20, n, false);
        }
    }
    // Saturation and hue rotation take a single number.
    if ((kind == 2 || kind == 3) && n > 1)
        throw agg::exception("parse_filter_color_matrix: Invalid number of matrix values");
    // Only luminanceToAlpha works without values; the other kinds add nothing if none were read.
    if (n >= 1 || kind == 4) m_document.AddFilterPrimitive(1, kind, values);
}

// The contents stay open until the end tag, and display none keeps the mask from being drawn as a
// picture of its own.
void CSvgParser::ParseMask(const char** attrs) {
    CSvgDocument& doc = m_document;
    doc.BeginPath(SvgKind::Mask);
    doc.SetDisplayNone();
    // The mask region refers to the object's box by default, but its contents to user space.
    int units = 1, contentUnits = 0;
    SvgLength x(-10, 1), y(-10, 1), w(120, 1), h(120, 1);
    for (int i = 0; attrs[i]; i += 2) {
        const char* name = attrs[i];
        const char* value = attrs[i + 1];
        if (ParseAttribute(name, value, false)) continue;
        if (Is(name, "maskUnits"))
            units = Is(value, "userSpaceOnUse") ? 0 : 1;
        else if (Is(name, "maskContentUnits"))
            contentUnits = Is(value, "objectBoundingBox") ? 1 : 0;
        else
            ReadLengthAttribute(name, value, {{"x", &x}, {"y", &y}, {"width", &w}, {"height", &h}});
    }
    doc.SetMaskRegion(units, contentUnits, x, y, w, h);
}

// Built like ParseMask, but with user space as the default unit and no region of its own.
void CSvgParser::ParseClipPath(const char** attrs) {
    CSvgDocument& doc = m_document;
    doc.BeginPath(SvgKind::ClipPath);
    doc.SetDisplayNone();
    int units = 0, rule = 0;
    for (int i = 0; attrs[i]; i += 2) {
        const char* name = attrs[i];
        const char* value = attrs[i + 1];
        if (ParseAttribute(name, value, false)) continue;
        if (Is(name, "clipPathUnits"))
            units = Is(value, "objectBoundingBox") ? 1 : 0;
        else if (Is(name, "clip-rule"))
            rule = Is(value, "evenodd") ? 1 : 0;
    }
    doc.SetClipPathRecord(units, rule);
}

void CSvgParser::ParseImage(const char** attrs) {
    CSvgDocument& doc = m_document;
    doc.BeginPath(SvgKind::Shape);
    // Centred and without slicing is the default. It is set before the loop so that a
    // preserveAspectRatio attribute can replace it.
    doc.SetAspectRatio(1, 1, false);
    SvgLength x(0, 0), y(0, 0), w(0, 0), h(0, 0);
    std::string href;
    for (int i = 0; attrs[i]; i += 2) {
        const char* name = attrs[i];
        const char* value = attrs[i + 1];
        if (ParseAttribute(name, value, false)) continue;
        if (ReadLengthAttribute(name, value, {{"x", &x}, {"y", &y}, {"width", &w}, {"height", &h}})) continue;
        // Taken in full instead of through ReadHref, whose length limit would cut off embedded
        // picture data.
        if (Is(name, "href") || Is(name, "xlink:href"))
            href = value;
    }
    // A width or height of 0 adds neither outline nor picture, and the sign of the other one is
    // then not checked.
    if (w.value != 0 && h.value != 0) {
        if (w.value < 0) throw agg::exception("parse_image: Invalid width: %f", w.value);
        if (h.value < 0) throw agg::exception("parse_image: Invalid height: %f", h.value);
        // Adds the rectangle and loads the picture. A picture that cannot be loaded does not
        // throw; SetImage hides the element instead and the reading goes on.
        doc.SetImage(href.c_str(), x, y, w, h);
    }
    doc.EndPath(SvgKind::Shape);
}
