#include "engine/texture_slot.h"

#include <GL/osmesa.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

#include "engine/color_token.h"
#include "engine/engine_globals.h"
#include "engine/load_account.h"
#include "foundation/data_folder.h"
#include "foundation/language.h"
#include "imaging/dib.h"
#include "imaging/image_files.h"
#include "imaging/svg/svg_dib.h"

namespace {

int g_MaxTextureOverride = 0;

// Rendered gradients that some slot still holds, by their text and size: the sides of a box that show
// one gradient share its pixels instead of rendering it once per side. The pixels of a slot never
// change once uploaded, and the gradient's noise is seeded, so a shared image is the one a new render
// would give.
std::mutex g_GradientLock;
std::map<std::pair<std::string, int>, std::weak_ptr<const CDib>> g_GradientImages;

// The gradients used last stay rendered after their slots let them go, newest first: a batch loads
// the same projects again and again, and reloading or undoing a change brings the same gradients back.
// Bounded by count and by bytes; the newest always stays.
constexpr std::size_t kRecentGradients = 4;
constexpr std::size_t kRecentGradientBytes = std::size_t(48) << 20;
std::deque<std::shared_ptr<const CDib>> g_RecentGradients;

// With g_GradientLock held.
void KeepRecent(const std::shared_ptr<const CDib>& image) {
    std::erase(g_RecentGradients, image);
    g_RecentGradients.push_front(image);
    auto bytes = [](const std::shared_ptr<const CDib>& d) {
        return static_cast<std::size_t>(d->GetStride()) * static_cast<std::size_t>(d->GetHeight()) * 4;
    };
    std::size_t total = 0;
    for (const auto& d : g_RecentGradients) total += bytes(d);
    while (g_RecentGradients.size() > 1 &&
           (g_RecentGradients.size() > kRecentGradients || total > kRecentGradientBytes)) {
        total -= bytes(g_RecentGradients.back());
        g_RecentGradients.pop_back();
    }
}

std::shared_ptr<const CDib> HeldGradient(const std::string& text, int size) {
    std::lock_guard lock(g_GradientLock);
    const auto found = g_GradientImages.find({text, size});
    std::shared_ptr<const CDib> image = found == g_GradientImages.end() ? nullptr : found->second.lock();
    if (image) KeepRecent(image);
    return image;
}

void RememberGradient(const std::string& text, int size, const std::shared_ptr<const CDib>& image) {
    std::lock_guard lock(g_GradientLock);
    KeepRecent(image);
    std::erase_if(g_GradientImages, [](const auto& entry) { return entry.second.expired(); });
    g_GradientImages[{text, size}] = image;
}

// Gradient textures shared by the slots of one GL context that show one rendered picture with the same
// wrap modes (the sides of a box): one upload instead of one per side. An entry lives while a slot
// uses its texture.
struct CSharedTextureKey {
    const void* context;
    const CDib* image;
    int wrapS, wrapT;
    auto operator<=>(const CSharedTextureKey&) const = default;
};
struct CSharedTexture {
    GLuint texture = 0;
    int users = 0;
    std::shared_ptr<const CDib> image;  // keeps the key's picture from being another one later
};
std::mutex g_SharedTextureLock;
std::map<CSharedTextureKey, CSharedTexture> g_SharedTextures;

void DrainGlErrors() {
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

bool IsDecimal(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// "left,top,right,bottom" with four integers.
bool ParseRect(const std::string& s, RECT& out) {
    long v[4];
    const char* p = s.c_str();
    for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        v[i] = std::strtol(p, &end, 10);
        if (end == p) return false;
        p = end;
        while (*p == ' ') ++p;
        if (i < 3) {
            if (*p != ',') return false;
            ++p;
        }
    }
    if (*p != '\0') return false;
    out = RECT{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
    return true;
}

// Resamples `image` to w x h when it has another size.
bool ResizeTo(CDib& image, int w, int h) {
    if (image.GetWidth() == w && image.GetHeight() == h) return true;
    CDib scaled;
    if (!scaled.Create(w, h, true)) return false;
    image.StretchFiltered(&scaled, RECT{0, 0, w, h}, RECT{0, 0, image.GetWidth(), image.GetHeight()}, 0.7, 3);
    return scaled.CopyTo(&image);
}

// A new image holding `rect` of `source` (parts outside the source stay transparent).
bool CutOut(const CDib& source, const RECT& rect, CDib& out) {
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0 || !out.Create(w, h, true)) return false;
    out.CopyFrom(&source, -rect.left, -rect.top);
    return true;
}

}  // namespace

void ForgetSharedTextures(const void* context) {
    std::lock_guard lock(g_SharedTextureLock);
    std::erase_if(g_SharedTextures, [context](const auto& entry) { return entry.first.context == context; });
}

int GetMaxTextureSize() {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    if (size <= 0) size = 4096;
    if (g_MaxTextureOverride > 0) size = std::min(size, g_MaxTextureOverride);
    return size;
}

void SetMaxTextureSizeOverride(int size) {
    g_MaxTextureOverride = size;
}

void BeginImageCache() {
    g_ImageCacheName.assign(1, '?');
    g_ImageCacheDib.Destroy();
}

void EndImageCache() {
    g_ImageCacheName.clear();
    g_ImageCacheDib.Destroy();
}

bool IsSafeDataRelativeName(const std::string& name) {
    if (name.empty()) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (name.size() > 1 && name[1] == ':') return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = name.find_first_of("/\\|", start);
        const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

// ---- the slot record --------------------------------------------------------------------------------

void CTextureSlot::ReleaseTexture() {
    if (m_texture != 0 && m_sharedTexture) {
        std::lock_guard lock(g_SharedTextureLock);
        for (auto it = g_SharedTextures.begin(); it != g_SharedTextures.end(); ++it) {
            if (it->second.texture != m_texture || it->first.context != OSMesaGetCurrentContext()) continue;
            if (--it->second.users <= 0) {
                glDeleteTextures(1, &it->second.texture);
                g_SharedTextures.erase(it);
            }
            break;
        }
    } else if (m_texture != 0 && OwnsTexture()) {
        glDeleteTextures(1, &m_texture);
    }
    m_texture = 0;
    m_sharedTexture = false;
}

bool CTextureSlot::UseSharedTexture(const std::shared_ptr<const CDib>& image) {
    ReleaseTexture();
    const CSharedTextureKey key{OSMesaGetCurrentContext(), image.get(), m_wrapS, m_wrapT};
    {
        std::lock_guard lock(g_SharedTextureLock);
        if (auto found = g_SharedTextures.find(key); found != g_SharedTextures.end()) {
            ++found->second.users;
            m_texture = found->second.texture;
            m_sharedTexture = true;
            return true;
        }
    }
    if (!UploadPixels(*image, GL_NEAREST, GL_NEAREST)) return false;
    std::lock_guard lock(g_SharedTextureLock);
    g_SharedTextures[key] = CSharedTexture{m_texture, 1, image};
    m_sharedTexture = true;
    return true;
}

void CTextureSlot::ClearContent() {
    ReleaseTexture();
    m_kind = kKindNone;
    m_spec.clear();
    m_width = m_height = 0;
    m_mainColor = 0;
    m_image.reset();
}

void CTextureSlot::Clear(int withFlags) {
    ClearContent();
    m_modelTextureName.clear();
    if (withFlags) {
        m_flags = 0;
        m_cropRect = RECT{0, 0, 0, 0};
    }
}

bool CTextureSlot::HasDefaultSpec(int checkSpec) const {
    if (m_modelTextureName.empty()) return false;
    return !checkSpec || (!m_spec.empty() && m_spec[0] == '*');
}

bool CTextureSlot::UploadPixels(const CDib& image, int magFilter, int minFilter) {
    // A shared texture is other slots' too: new pixels go into a texture of the slot's own.
    if (m_sharedTexture) ReleaseTexture();
    if (m_texture == 0) glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    DrainGlErrors();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, m_wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, m_wrapT);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, image.GetStride());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, image.GetWidth(), image.GetHeight(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 image.GetPixels());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (glGetError() != GL_NO_ERROR) {
        DrainGlErrors();
        return false;
    }
    return true;
}

bool CTextureSlot::Upload(const CDib& image, const std::string& spec, int kind, int applyCrop, int clearOnFailure) {
    if (image.GetWidth() <= 0 || image.GetHeight() <= 0) return false;
    auto work = std::make_shared<CDib>();
    bool ok = false;
    const bool crop = applyCrop && (m_flags & kFlagCrop);
    m_cropSourceWidth = crop ? image.GetWidth() : 0;
    m_cropSourceHeight = crop ? image.GetHeight() : 0;
    if (crop)
        ok = CutOut(image, m_cropRect, *work);
    else
        ok = image.CopyTo(work.get());
    if (!ok || !work->IsValid()) {
        if (clearOnFailure) ClearContent();
        return false;
    }

    const int limit = GetMaxTextureSize();
    const int w = std::min(work->GetWidth(), limit), h = std::min(work->GetHeight(), limit);
    if ((w != work->GetWidth() || h != work->GetHeight()) && !ResizeTo(*work, w, h)) {
        if (clearOnFailure) ClearContent();
        return false;
    }
    if (m_flags & kFlagRotate90Cw) work->Rotate(0);
    else if (m_flags & kFlagRotate90Ccw) work->Rotate(1);
    else if (m_flags & kFlagRotate180) work->Rotate(2);
    if (m_flags & kFlagMirrorX) work->MirrorHorizontal();
    if (m_flags & kFlagFlipY) work->FlipVertical();

    m_kind = kind;
    m_spec = spec;
    m_width = work->GetWidth();
    m_height = work->GetHeight();
    m_mainColor = m_width > 0 && m_height > 0 ? work->GetPixel(0, 0) : 0;
    const int mag = kind == kKindImage ? m_magFilter : GL_NEAREST;
    const int min = kind == kKindImage ? m_minFilter : GL_NEAREST;
    if (!UploadPixels(*work, mag, min)) {
        ClearContent();
        return false;
    }
    m_image = std::move(work);
    return true;
}

void CTextureSlot::SetColor(std::uint32_t color, CDib* target) {
    if (target) {
        if (target->Create(8, 8, true)) target->FillRectCopy(0, 0, 7, 7, color);
        return;
    }
    if (color == 0) color = 0xFFFFFFFFu;
    m_flags = 0;
    m_cropRect = RECT{0, 0, 0, 0};
    auto image = std::make_shared<CDib>();
    if (!image->Create(8, 8, true)) return;
    image->FillRectCopy(0, 0, 7, 7, color);
    m_kind = kKindSolidColor;
    m_spec = FormatColorToken(color);
    m_width = m_height = 8;
    m_mainColor = color;
    if (UploadPixels(*image, GL_NEAREST, GL_NEAREST))
        m_image = std::move(image);
    else
        ClearContent();
}

void CTextureSlot::LoadGradient(const std::string& text, CDib* target) {
    m_gradientScale = 100.0;
    m_gradientHueNoise = m_gradientLightnessNoise = m_gradientAngle = 0.0;
    m_gradientColors = 0;
    m_gradientStops.clear();
    ParseGradientString(text, m_gradientStops, &m_gradientAngle, &m_gradientScale, &m_gradientHueNoise,
                        &m_gradientLightnessNoise, &m_gradientColors);
    int n = (m_gradientScale < 10.0 || m_gradientLightnessNoise > 0.0 || m_gradientHueNoise > 0.0 ||
             m_gradientColors >= 1)
                ? 2048
                : 1024;
    n = std::min(n, GetMaxTextureSize());
    // Without stops there is nothing to draw; the callers that load specs have named such a text.
    if (m_gradientStops.empty()) return;
    std::shared_ptr<const CDib> image = target ? nullptr : HeldGradient(text, n);
    if (!image) {
        CSvgDib canvas;
        if (!canvas.CreateCanvas(n, n)) return;
        canvas.SetGradient(m_gradientStops, m_gradientAngle, 0.5, 0.5, m_gradientScale, m_gradientHueNoise,
                           m_gradientLightnessNoise, m_gradientColors, "grd");
        canvas.RenderFilledRect(0, 0, n, n, "grd");
        if (target) {
            if (target->Create(n, n, true)) target->CopyFrom(&canvas, 0, 0);
            return;
        }
        auto rendered = std::make_shared<CDib>();
        if (!rendered->Create(n, n, true)) return;
        rendered->CopyFrom(&canvas, 0, 0);
        image = std::move(rendered);
        RememberGradient(text, n, image);
    }
    m_flags = 0;
    m_cropRect = RECT{0, 0, 0, 0};
    m_mainColor = image->GetPixel(0, 0);
    m_kind = kKindGradient;
    m_spec = text;
    m_width = m_height = n;
    if (UseSharedTexture(image))
        m_image = std::move(image);
    else
        ClearContent();
}

namespace {

std::string Text(const char* key, const char* english) {
    return g_Language.TranslateText("Messages", key, english);
}

void NoteFailure(CTextureSlot& slot, const std::string& subject, const std::string& reason) {
    CLoadFailure entry{CLoadFailure::kPicture, subject, reason};
    if (std::find(slot.m_failures.begin(), slot.m_failures.end(), entry) == slot.m_failures.end())
        slot.m_failures.push_back(std::move(entry));
}

// A colour or gradient token that does not say which colours it means is named rather than drawn as
// whatever its unreadable digits come to; answers whether the token is sound.
bool NoteMalformedToken(CTextureSlot& slot, const std::string& token) {
    if (IsColorToken(token)) {
        if (IsWellFormedColorToken(token)) return true;
        NoteFailure(slot, token, Text("badcolortoken", "not a colour: six hexadecimal digits are expected"));
        return false;
    }
    if (IsWellFormedGradientString(token)) return true;
    NoteFailure(slot, token,
                Text("badgradienttext", "not a readable gradient: each of its stops needs a colour and a position"));
    return false;
}

// A picture file that did not load, with the loader's reason (judged from the file when it gave none).
void NotePicture(CTextureSlot& slot, const std::string& file, EImageLoadFailure why) {
    NoteFailure(slot, file, PictureFailureText(file, why));
}

// Loads a picture through the one-entry cache and uploads it into the slot under `spec`.
int LoadPicture(CTextureSlot& slot, const std::string& file, const std::string& spec, int clearOnFailure) {
    const bool cacheOn = !g_ImageCacheName.empty();
    if (!(cacheOn && g_ImageCacheName == file && g_ImageCacheDib.IsValid())) {
        EImageLoadFailure why = EImageLoadFailure::kNone;
        if (LoadImageFile(g_ImageCacheDib, file, true, &why) == 0) {
            NotePicture(slot, file, why);
            if (clearOnFailure) slot.Clear(0);
            if (cacheOn) BeginImageCache();
            return 0;
        }
        if (cacheOn) g_ImageCacheName = file;
    }
    const bool ok = slot.Upload(g_ImageCacheDib, spec, CTextureSlot::kKindImage, 1, clearOnFailure);
    if (!cacheOn) EndImageCache();
    if (!ok) NotePicture(slot, file, EImageLoadFailure::kNone);
    return ok ? 1 : 0;
}

// Loads the overlay or mask `name` of a composed picture from the data folder; false (with the reason
// noted in the slot) when it cannot be used.
bool LoadDataPicture(CTextureSlot& slot, const std::string& name, const std::string& spec, CDib& image) {
    if (name.empty()) {
        NoteFailure(slot, spec, Text("composedemptypart", "the composed picture names no overlay or mask picture"));
        return false;
    }
    if (!IsSafeDataRelativeName(name)) {
        NoteFailure(slot, name, Text("outsidedatafolder", "overlay and mask pictures must lie in the data folder"));
        return false;
    }
    EImageLoadFailure why = EImageLoadFailure::kNone;
    if (LoadImageFile(image, g_DataFolder + name, true, &why) == 0 || !image.IsValid()) {
        NotePicture(slot, g_DataFolder + name, why);
        return false;
    }
    return true;
}

}  // namespace

bool CTextureSlot::ReportFailures(CLoadFailure::EKind kind) const {
    for (const CLoadFailure& entry : m_failures) g_LoadAccount.Add(kind, entry.m_subject, entry.m_reason);
    return !m_failures.empty();
}

int CTextureSlot::LoadImageSpec(const std::string& spec, int clearOnFailure) {
    m_failures.clear();
    m_cropSourceWidth = m_cropSourceHeight = 0;
    if (spec.empty()) {
        Clear(0);
        return 1;
    }
    if (!FileExists(spec)) {
        const std::size_t first = spec.find(';');
        if (first != std::string::npos) {
            const std::size_t second = spec.find(';', first + 1);
            const std::string base = spec.substr(0, first);
            const std::string overlay =
                second == std::string::npos ? std::string() : spec.substr(first + 1, second - first - 1);
            const std::string mask = spec.substr((second == std::string::npos ? first : second) + 1);
            // "file;flags;crop": the effect flags and crop rectangle travel with the file name.
            const std::string flagsField =
                second == std::string::npos ? spec.substr(first + 1) : overlay;
            const std::string cropField = second == std::string::npos ? std::string() : mask;
            RECT crop{0, 0, 0, 0};
            if (IsDecimal(flagsField) && (cropField.empty() || ParseRect(cropField, crop))) {
                m_flags = std::atoi(flagsField.c_str());
                if (!cropField.empty()) m_cropRect = crop;
                if (IsColorToken(base) || IsGradientString(base)) return LoadImageSpec(base, clearOnFailure);
                return LoadPicture(*this, base, spec, clearOnFailure);
            }
            return LoadComposedImage(base, overlay, mask, clearOnFailure);
        }
    }
    if (IsColorToken(spec) || IsGradientString(spec)) {
        if (!NoteMalformedToken(*this, spec)) {
            if (clearOnFailure) Clear(0);
            return 0;
        }
        if (IsColorToken(spec)) {
            SetColor(ParseColorToken(spec), nullptr);
            return m_kind == kKindSolidColor ? 1 : 0;
        }
        LoadGradient(spec, nullptr);
        return 1;
    }
    return LoadPicture(*this, spec, spec, clearOnFailure);
}

int CTextureSlot::LoadComposedImage(const std::string& base, const std::string& overlay, const std::string& mask,
                                    int clearOnFailure) {
    std::string composed = base;
    composed.append(";").append(overlay).append(";").append(mask);
    CDib work;
    int kind = kKindImage;
    if ((IsColorToken(base) || IsGradientString(base)) && !NoteMalformedToken(*this, base)) {
        // The base is named; the overlay is still drawn over nothing, as for a picture that does not load.
    } else if (IsColorToken(base)) {
        if (work.Create(8, 8, true)) work.FillRectCopy(0, 0, 7, 7, ParseColorToken(base));
        kind = kKindSolidColor;
    } else if (IsGradientString(base)) {
        LoadGradient(base, &work);
        kind = kKindGradient;
    } else if (!base.empty()) {
        // The overlay is still drawn over a base that does not load, but the picture is not the one
        // asked for: the base is named as a failure.
        EImageLoadFailure why = EImageLoadFailure::kNone;
        if (LoadImageFile(work, base, true, &why) == 0 || !work.IsValid()) NotePicture(*this, base, why);
    }
    if ((m_flags & kFlagCrop) && work.IsValid()) {
        CDib cut;
        if (CutOut(work, m_cropRect, cut)) cut.CopyTo(&work);
    }

    // Overlay and mask pictures come from the data folder only; each one that cannot be used is named.
    CDib layer, maskImage;
    const bool layerLoaded = LoadDataPicture(*this, overlay, composed, layer);
    const bool maskLoaded = LoadDataPicture(*this, mask, composed, maskImage);
    if (!layerLoaded || !maskLoaded) {
        if (clearOnFailure) Clear(0);
        return 0;
    }
    const int limit = GetMaxTextureSize();
    const int w = std::min(std::max(work.GetWidth(), layer.GetWidth()), limit);
    const int h = std::min(std::max(work.GetHeight(), layer.GetHeight()), limit);
    ResizeTo(layer, w, h);
    if (work.IsValid()) {
        ResizeTo(work, w, h);
        ResizeTo(maskImage, w, h);
        layer.BlendWithMask(&work, &maskImage);
    }
    if (Upload(layer, composed, kind, 0, clearOnFailure)) return 1;
    NoteFailure(*this, composed, ImageLoadFailureText(EImageLoadFailure::kDamaged));
    return 0;
}

// ---- template strips and inline textures -----------------------------------------------------------

bool LoadTemplateImages(const std::string& name, CDib& strip, int& cellSize, int& fallbackResource) {
    const bool isPath = name.find('.', 1) != std::string::npos;
    std::string path = g_DataFolder;
    if (isPath) path.append(name);
    else path.append("templates.dat|templates_").append(name).append(".png");
    if (LoadImageFile(strip, path, false) != 0 && strip.GetHeight() > 0) {
        cellSize = strip.GetHeight();
        fallbackResource = -1;
        return true;
    }
    strip.Destroy();
    cellSize = 128;
    fallbackResource = std::atoi(name.c_str()) + 252;
    return false;
}

void LoadInlineTexture(CTextureSlot& slot, const std::string& spec) {
    const int loaded = slot.LoadImageSpec(spec, 0);
    // What did not load is named, also when a composed picture shows its overlay without its base.
    if (!slot.ReportFailures(CLoadFailure::kTextTexture) && !loaded)
        g_LoadAccount.AddPicture(CLoadFailure::kTextTexture, spec, EImageLoadFailure::kNone);
    if (loaded) return;
    // The letters that use it are drawn black: the picture the text asks for is not in the picture.
    CDib black;
    if (!black.Create(8, 8, true)) return;
    black.FillRectCopy(0, 0, 7, 7, 0xFF000000u);
    slot.Upload(black, spec, CTextureSlot::kKindImage, 0, 0);
}
ModelTextureLoaderFn g_ModelTextureLoader = nullptr;
