// The account of what could not be loaded for the project being drawn. Every place that loads something
// a project names (a picture of a side, a texture slot or the background, a model and its textures, the
// characters its fonts must draw) adds an entry here instead of drawing a stand-in without a word: the
// batch fails a file whose account holds anything and names each entry, and the window shows the
// account in its one box after a project has been read. The project reader notes there, too, the values
// of the project text that it cannot use.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "imaging/image_files.h"

struct CLoadFailure {
    enum EKind {
        kPicture,       // a side picture or a texture slot's picture
        kTextTexture,   // a picture the text's colour table uses as texture
        kBackground,    // the background picture
        kModel,         // an imported model file
        kModelTexture,  // a picture a model's material names
        kModelPart,     // what else a model names or holds that cannot be used (its material library, lines)
        kGlyphs,        // characters that no installed font can draw
        kText,          // characters of a text that the text's own form leaves undrawn
        kValue,         // a value of the project text that cannot be used ("Section/Key")
    };
    EKind m_kind = kPicture;
    // The file, or the characters.
    std::string m_subject;
    // Why, in a few words ("not found", "Permission denied", "damaged", "not a regular file", ...).
    std::string m_reason;

    bool operator==(const CLoadFailure&) const = default;
};

class CLoadAccount {
public:
    // Adds an entry; the same entry twice is kept once.
    void Add(CLoadFailure::EKind kind, const std::string& subject, const std::string& reason);
    void Clear() { m_entries.clear(); }
    bool Empty() const { return m_entries.empty(); }
    const std::vector<CLoadFailure>& Entries() const { return m_entries; }
    // Whether an entry of `kind` names `subject`.
    bool Holds(CLoadFailure::EKind kind, const std::string& subject) const;
    // The entries added since `mark` (a size of Entries() taken before).
    std::vector<CLoadFailure> Since(std::size_t mark) const;
    // Adds a picture that did not load, with the reason the image loader gave.
    void AddPicture(CLoadFailure::EKind kind, const std::string& path, EImageLoadFailure why);
    // Adds characters of a text that no installed font can draw (named as "X (U+XXXX)").
    void AddGlyphs(const std::u32string& characters);

private:
    std::vector<CLoadFailure> m_entries;
};

// Adds the characters of a text object that are never drawn because no line end follows them (the
// text is drawn line by line, each line at its "\par" or "\line"); `rtf` tells a text that is not RTF.
void AddUndrawnText(CLoadAccount& account, const std::string& characters, bool rtf);
// Adds the id of an inline texture the letters of a text use while the text object has no such texture.
void AddMissingTextTexture(CLoadAccount& account, int id);
// Adds a colour number the letters of a text use that the text's colour table does not hold.
void AddMissingTextColour(CLoadAccount& account, int number);
// Adds a component of a text's colour table outside 0..255 ("\red300"), with the number of its entry.
void AddTextColourComponent(CLoadAccount& account, int entry, const std::string& word);
// Adds a code a text holds as a letter that is no character ("U+0000", "U+D800", or "\'81" for a byte
// of a double-byte font that forms none).
void AddTextNonCharacter(CLoadAccount& account, const std::string& code);
// Adds the characters that follow the end of an RTF text (its closing brace), which are not drawn.
void AddTextAfterEnd(CLoadAccount& account, const std::string& characters);
// Adds that a text holds a picture (or an object shown by one), which is not drawn.
void AddTextPicture(CLoadAccount& account);
// Adds that a text holds binary data outside any picture, which is not drawn.
void AddTextBinaryData(CLoadAccount& account);
// Adds a character escape of a text that is not followed by two hexadecimal digits ("\'zz").
void AddTextBadEscape(CLoadAccount& account, const std::string& escape);
// Adds a letter size word of 0 or less ("\fs-20") that letters of a text are drawn in.
void AddTextBadSize(CLoadAccount& account, const std::string& word);
// Adds the code page of a text ("\ansicpg") the program does not know, when letters are written in it.
void AddTextUnknownCodePage(CLoadAccount& account, int codePage);
// Adds a font number the letters of a text use that the text's font table does not hold.
void AddMissingTextFont(CLoadAccount& account, int number);

// The account of the project being read or drawn: cleared when a project is opened (and by the batch
// before each file), filled by the loaders. Only the user-interface thread loads what a project names.
extern CLoadAccount g_LoadAccount;

// The reason of a picture that did not load, in the user's language ("not found", "Permission denied",
// "damaged", "not a regular file", "too large", "missing from the archive").
std::string ImageLoadFailureText(EImageLoadFailure why);

// The reason of a picture at `path` that did not load (`why` kNone: judged from the file); an SVG
// picture, which no texture reader takes, says so instead of "damaged".
std::string PictureFailureText(const std::string& path, EImageLoadFailure why);
// Whether the bytes begin as an SVG picture does (an XML prolog or an "svg" element, after blanks).
bool LooksLikeSvg(const unsigned char* data, std::size_t size);
// A reason the model readers give in English ("not found", "damaged", "too large", ...) in the user's
// language; any other text as it is.
std::string TranslatedLoadReason(const std::string& reason);

// The line that names an entry: "subject: reason".
std::string LoadFailureLine(const CLoadFailure& entry);

// The text of the one box that shows the account after a project has been read: the values of the
// project text that cannot be used, the models with their
// reasons, then the pictures (of sides, texture slots, the text and the background), what models name
// or hold that cannot be used, the models' textures and the characters no font draws, each under its
// heading. Empty for an empty account.
std::string LoadAccountBoxText(const CLoadAccount& account);
