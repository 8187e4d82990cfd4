/*
 * Collects what could not be loaded or drawn as entries of kind, subject and reason, and turns
 * them into the text of a message box. The reporting functions end in CLoadAccount::Add, which
 * holds back repeats, so callers may report the same failure many times. Their wording goes
 * through the language table when the failure is reported, so entries hold finished text; group
 * headings are looked up later, when LoadAccountBoxText builds the box. Picture failures may first
 * be worked out from the file itself, and English reasons that arrive as plain strings are matched
 * back to translatable ones.
 */
#include "engine/load_account.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "foundation/language.h"
#include "foundation/string_conversions.h"

CLoadAccount g_LoadAccount;

// An entry equal to one already held is dropped, so the list keeps the order of first reports and
// the count does not grow on a repeat.
void CLoadAccount::Add(CLoadFailure::EKind kind, const std::string& subject, const std::string& reason) {
    CLoadFailure entry{kind, subject, reason};
    if (std::find(m_entries.begin(), m_entries.end(), entry) == m_entries.end())
        m_entries.push_back(std::move(entry));
}

// The reason is left out of the comparison: one subject may be held several times with different
// reasons, and any of them counts.
bool CLoadAccount::Holds(CLoadFailure::EKind kind, const std::string& subject) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const CLoadFailure& e) { return e.m_kind == kind && e.m_subject == subject; });
}

// The mark is an entry count taken earlier. With 5 entries and mark 3 the copies of entries 3 and
// 4 come back; a mark at or past the end gives an empty list. A failure reported again after the
// mark does not appear, because Add stored nothing for it.
std::vector<CLoadFailure> CLoadAccount::Since(std::size_t mark) const {
    if (mark >= m_entries.size()) return {};
    return {m_entries.begin() + static_cast<std::ptrdiff_t>(mark), m_entries.end()};
}

// With kNone as the cause, PictureFailureText determines it from the path.
void CLoadAccount::AddPicture(CLoadFailure::EKind kind, const std::string& path, EImageLoadFailure why) {
    Add(kind, path, PictureFailureText(path, why));
}

namespace {

std::string Text(const char* key, const char* english) {
    return g_Language.TranslateText("Messages", key, english);
}

// The text with each "%s" replaced by the next number, in order.
std::string FormatCount(std::string text, std::initializer_list<unsigned long> numbers) {
    std::size_t from = 0;
    for (const unsigned long number : numbers) {
        const std::size_t at = text.find("%s", from);
        // A translation with fewer marks than numbers loses the surplus numbers; surplus marks
        // stay in the text as they are.
        if (at == std::string::npos) break;
        const std::string digits = std::to_string(number);
        text.replace(at, 2, digits);
        from = at + digits.size();
    }
    return text;
}

// A translated subject with the number in the place of its "%s" ("Texture id 3").
std::string Numbered(const char* key, const char* english, int number) {
    return FormatStringInText(Text(key, english), std::to_string(number));
}

}  // namespace

// The whole set becomes one entry, so the same characters in another order count as a different
// subject. "A" followed by U+1F600 lists as "A (U+0041), " and then the second character with
// "(U+1F600)"; four digits are the minimum, not the limit.
void CLoadAccount::AddGlyphs(const std::u32string& characters) {
    std::string subject;
    for (const char32_t c : characters) {
        if (!subject.empty()) subject += ", ";
        // A surrogate half on its own is no character to print.
        if (c < 0xD800 || c > 0xDFFF) AppendUtf8(subject, c);
        // The longest result fits: 4 characters of " (U+", at most 8 hex digits, the bracket and
        // the terminator make 14.
        char code[16];
        std::snprintf(code, sizeof code, " (U+%04X)", static_cast<unsigned>(c));
        subject += code;
    }
    Add(CLoadFailure::kGlyphs, subject, Text("glyphsnofont", "no installed font can draw them"));
}

void AddUndrawnText(CLoadAccount& account, const std::string& characters, bool rtf) {
    account.Add(CLoadFailure::kText, "\"" + characters + "\"",
                rtf ? Text("textnolineend", "the text's last line has no line end, so it is not drawn")
                    : Text("textnotrtf", "the text is not RTF and has no line end, so nothing of it is drawn"));
}

// The kind is kTextTexture rather than kText, which puts the entry under the images heading of the
// box.
void AddMissingTextTexture(CLoadAccount& account, int id) {
    account.Add(CLoadFailure::kTextTexture, Numbered("textureid", "Texture id %s", id),
                Text("texturenotinproject", "the text's colours name it, but the project has no such texture"));
}

void AddMissingTextColour(CLoadAccount& account, int number) {
    account.Add(CLoadFailure::kText, Numbered("textcolournumber", "Colour %s", number),
                Text("textcolournotintable", "the text's letters use it, but its colour table has no such colour"));
}

// The offending word goes into the reason, the table entry into the subject: word "300" gives "300
// is outside 0..255".
void AddTextColourComponent(CLoadAccount& account, int entry, const std::string& word) {
    account.Add(CLoadFailure::kText, Numbered("textcolourentry", "Colour table entry %s", entry),
                FormatStringInText(Text("textcolourcomponent", "%s is outside 0..255"), word));
}

void AddTextNonCharacter(CLoadAccount& account, const std::string& code) {
    account.Add(CLoadFailure::kText, code, Text("textnotcharacter", "not a character, so nothing can be drawn for it"));
}

void AddTextAfterEnd(CLoadAccount& account, const std::string& characters) {
    account.Add(CLoadFailure::kText, "\"" + characters + "\"",
                Text("textafterend", "it follows the end of the RTF text, so it is not drawn"));
}

// Subject and reason are fixed texts, so several pictures reported in one language share a single
// entry.
void AddTextPicture(CLoadAccount& account) {
    account.Add(CLoadFailure::kText, Text("textpicture", "A picture"),
                Text("textpicturenotdrawn", "pictures inside a text are not drawn"));
}

void AddTextBinaryData(CLoadAccount& account) {
    account.Add(CLoadFailure::kText, Text("textbinarydata", "Binary data"),
                Text("textdatanotdrawn", "data inside a text is not drawn"));
}

void AddTextBadEscape(CLoadAccount& account, const std::string& escape) {
    account.Add(CLoadFailure::kText, escape,
                Text("textbadescape", "a character escape needs two hexadecimal digits"));
}

void AddTextBadSize(CLoadAccount& account, const std::string& word) {
    account.Add(CLoadFailure::kText, word, Text("textsizenotpositive", "a letter size of 0 or less leaves nothing to draw"));
}

void AddTextUnknownCodePage(CLoadAccount& account, int codePage) {
    account.Add(CLoadFailure::kText, Numbered("textcodepage", "Code page %s", codePage),
                Text("textcodepageunknown", "the text's letters are written in it, but it is not known"));
}

void AddMissingTextFont(CLoadAccount& account, int number) {
    account.Add(CLoadFailure::kText, Numbered("textfontnumber", "Font %s", number),
                Text("textfontnotintable", "the text's letters use it, but its font table has no such font"));
}

std::string ImageLoadFailureText(EImageLoadFailure why) {
    switch (why) {
        case EImageLoadFailure::kNotFound:
            return Text("notfoundimage", "not found");
        case EImageLoadFailure::kPermissionDenied:
            return Text("loadpermissiondenied", "Permission denied");
        case EImageLoadFailure::kNotRegularFile:
            return Text("loadnotregularfile", "not a regular file");
        case EImageLoadFailure::kTooLarge:
            return Text("loadtoolarge", "too large");
        case EImageLoadFailure::kNotInArchive:
            return Text("loadnotinarchive", "missing from the archive");
        // These two share the general wording after the switch. Without a default label, a
        // compiler can warn when a new enumerator is not handled here.
        case EImageLoadFailure::kNone:
        case EImageLoadFailure::kDamaged:
            break;
    }
    return Text("loaddamaged", "damaged");
}

// Size 0 returns false before any byte is read, so the data may then be uninitialised.
bool LooksLikeSvg(const unsigned char* data, std::size_t size) {
    std::size_t at = 0;
    // Skips a UTF-8 byte order mark, which would otherwise hide the opening "<".
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) at = 3;
    while (at < size && (data[at] == ' ' || data[at] == '\t' || data[at] == '\r' || data[at] == '\n')) ++at;
    if (at >= size || data[at] != '<') return false;
    // Markup whose first kilobyte opens an "svg" element.
    const std::string head(reinterpret_cast<const char*>(data) + at, std::min<std::size_t>(size - at, 1024));
    return head.find("<svg") != std::string::npos;
}

// A cause still kNone after the lookup ends up as "damaged", without the SVG check.
std::string PictureFailureText(const std::string& path, EImageLoadFailure why) {
    if (why == EImageLoadFailure::kNone) why = ImageLoadFailureOf(path);
    if (why == EImageLoadFailure::kDamaged) {
        // Only a plain file is looked into; its first bytes tell an SVG picture.
        unsigned char head[1024];
        // Stays 0 when the file cannot be opened, which keeps LooksLikeSvg away from the unfilled
        // buffer.
        std::size_t got = 0;
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            got = std::fread(head, 1, sizeof head, file);
            std::fclose(file);
        }
        if (LooksLikeSvg(head, got)) return Text("svgnotsupported", "SVG pictures are not supported here");
    }
    return ImageLoadFailureText(why);
}

// The comparisons are exact, so these English strings must stay identical to the ones the reasons
// are made with; anything unrecognised is returned unchanged.
std::string TranslatedLoadReason(const std::string& reason) {
    if (reason == "not found") return ImageLoadFailureText(EImageLoadFailure::kNotFound);
    if (reason == "Permission denied") return ImageLoadFailureText(EImageLoadFailure::kPermissionDenied);
    if (reason == "not a regular file") return ImageLoadFailureText(EImageLoadFailure::kNotRegularFile);
    if (reason == "too large") return ImageLoadFailureText(EImageLoadFailure::kTooLarge);
    if (reason == "damaged") return ImageLoadFailureText(EImageLoadFailure::kDamaged);
    if (reason == "missing from the archive") return ImageLoadFailureText(EImageLoadFailure::kNotInArchive);
    if (reason == "SVG pictures are not supported here")
        return Text("svgnotsupported", "SVG pictures are not supported here");
    // The lines of an OBJ file the importer could not use: "line 7 is no ..." or "line 7 and 2 more ...".
    unsigned long line = 0, more = 0;
    int used = 0;
    if (std::sscanf(reason.c_str(), "line %lu is no OBJ statement the reader can use%n", &line, &used) == 1 &&
        used == static_cast<int>(reason.size()))
        return FormatCount(Text("objline", "line %s is no OBJ statement the reader can use"), {line});
    // The first attempt may have set it, when its sentence matched but more text followed.
    used = 0;
    if (std::sscanf(reason.c_str(), "line %lu and %lu more are no OBJ statements the reader can use%n", &line,
                    &more, &used) == 2 &&
        used == static_cast<int>(reason.size()))
        return FormatCount(
            Text("objlines", "line %s and %s more are no OBJ statements the reader can use"), {line, more});
    return reason;
}

std::string LoadFailureLine(const CLoadFailure& entry) {
    return entry.m_reason.empty() ? entry.m_subject : entry.m_subject + ": " + entry.m_reason;
}

// Groups come in table order, entries within a group in the order they were added. A kind named in
// no group would not be shown, so a new kind needs a place in the table. Without entries the
// result is empty.
std::string LoadAccountBoxText(const CLoadAccount& account) {
    struct Group {
        std::vector<CLoadFailure::EKind> kinds;
        const char* key;
        const char* heading;
    };
    const Group groups[] = {
        {{CLoadFailure::kValue}, "valuesnotread", "Some values of the project cannot be used:"},
        {{CLoadFailure::kModel}, "modelnotloaded", "Custom model not loaded!"},
        {{CLoadFailure::kPicture, CLoadFailure::kTextTexture, CLoadFailure::kBackground},
         "imagesnotloaded",
         "Some images cannot be loaded. May be you moved they to another folder?"},
        {{CLoadFailure::kModelPart}, "modelpartsnotread", "Some models cannot be read whole:"},
        {{CLoadFailure::kModelTexture},
         "modeltexturesnotloaded",
         "Some textures of a model cannot be loaded:"},
        {{CLoadFailure::kGlyphs}, "glyphsnotdrawn", "No installed font can draw these characters:"},
        {{CLoadFailure::kText}, "textnotdrawn", "A text cannot be drawn as it is written:"},
    };
    std::string text;
    for (const Group& group : groups) {
        // Each line brings its own leading line break; with the one after the heading this leaves
        // a blank line between heading and first entry.
        std::string lines;
        for (const CLoadFailure& entry : account.Entries())
            if (std::find(group.kinds.begin(), group.kinds.end(), entry.m_kind) != group.kinds.end())
                lines += "\n" + LoadFailureLine(entry);
        if (lines.empty()) continue;
        if (!text.empty()) text += "\n\n";
        text += Text(group.key, group.heading) + "\n" + lines;
    }
    return text;
}
