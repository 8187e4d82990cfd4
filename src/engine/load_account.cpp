#include "engine/load_account.h"

#include <algorithm>
#include <cstdio>

#include "foundation/language.h"
#include "foundation/string_conversions.h"

CLoadAccount g_LoadAccount;

void CLoadAccount::Add(CLoadFailure::EKind kind, const std::string& subject, const std::string& reason) {
    CLoadFailure entry{kind, subject, reason};
    if (std::find(m_entries.begin(), m_entries.end(), entry) == m_entries.end())
        m_entries.push_back(std::move(entry));
}

bool CLoadAccount::Holds(CLoadFailure::EKind kind, const std::string& subject) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const CLoadFailure& e) { return e.m_kind == kind && e.m_subject == subject; });
}

std::vector<CLoadFailure> CLoadAccount::Since(std::size_t mark) const {
    if (mark >= m_entries.size()) return {};
    return {m_entries.begin() + static_cast<std::ptrdiff_t>(mark), m_entries.end()};
}

void CLoadAccount::AddPicture(CLoadFailure::EKind kind, const std::string& path, EImageLoadFailure why) {
    Add(kind, path, ImageLoadFailureText(why == EImageLoadFailure::kNone ? ImageLoadFailureOf(path) : why));
}

namespace {

std::string Text(const char* key, const char* english) {
    return g_Language.TranslateText("Messages", key, english);
}

}  // namespace

void CLoadAccount::AddGlyphs(const std::u32string& characters) {
    std::string subject;
    for (const char32_t c : characters) {
        if (!subject.empty()) subject += ", ";
        // A surrogate half on its own is no character to print.
        if (c < 0xD800 || c > 0xDFFF) AppendUtf8(subject, c);
        char code[16];
        std::snprintf(code, sizeof code, " (U+%04X)", static_cast<unsigned>(c));
        subject += code;
    }
    Add(CLoadFailure::kGlyphs, subject, Text("glyphsnofont", "no installed font can draw them"));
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
        case EImageLoadFailure::kNone:
        case EImageLoadFailure::kDamaged:
            break;
    }
    return Text("loaddamaged", "damaged");
}

std::string LoadFailureLine(const CLoadFailure& entry) {
    return entry.m_reason.empty() ? entry.m_subject : entry.m_subject + ": " + entry.m_reason;
}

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
        {{CLoadFailure::kModelTexture},
         "modeltexturesnotloaded",
         "Some textures of a model cannot be loaded:"},
        {{CLoadFailure::kGlyphs}, "glyphsnotdrawn", "No installed font can draw these characters:"},
    };
    std::string text;
    for (const Group& group : groups) {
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
