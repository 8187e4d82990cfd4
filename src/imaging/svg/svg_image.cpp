// The `image` element: its rectangle outline and its picture, embedded as a PNG data URI or linked
// from the picture's own folder or archive.
#include "imaging/svg/svg_image.h"
#include "imaging/svg/svg_document.h"

#include "imaging/dib.h"
#include "imaging/image_files.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

// Standard Base64: line breaks and blanks inside the data are skipped, as MIME decoders do; the rest
// must be a multiple of 4 long, otherwise nothing is decoded; a trailing "=" and one before it each
// shorten the result by one byte. Other characters outside the alphabet make the whole text invalid
// (empty result).
std::vector<uint8_t> DecodeSvgBase64(const std::string& data)
{
    std::string text;
    text.reserve(data.size());
    for (char c : data)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f')
            text.push_back(c);
    std::vector<uint8_t> out;
    const size_t n = text.size();
    if (n == 0 || n % 4 != 0)
        return out;
    size_t pad = 0;
    if (text[n - 1] == '=') {
        ++pad;
        if (text[n - 2] == '=')
            ++pad;
    }
    out.reserve(n / 4 * 3);
    for (size_t i = 0; i < n; i += 4) {
        int v[4];
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=' && i + 4 == n && k >= 4 - int(pad)) {
                v[k] = 0;
                continue;
            }
            v[k] = Base64Value(c);
            if (v[k] < 0)
                return {};
        }
        const uint32_t triple = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
        out.push_back(uint8_t(triple >> 16));
        out.push_back(uint8_t(triple >> 8));
        out.push_back(uint8_t(triple));
    }
    out.resize(out.size() - pad);
    return out;
}

// A linked image name resolved against the picture's own folder (or its archive entry's folder).
// Absolute names, names with a ".." component, URLs and pictures without a known source are refused
// (empty result), so a picture can never make the program read files elsewhere.
std::string ResolveSvgLinkedImage(const std::string& sourceName, const std::string& href)
{
    if (href.empty() || sourceName.empty())
        return {};
    std::string name = href;
    for (char& c : name)
        if (c == '\\')
            c = '/';
    if (name[0] == '/' || name.find(':') != std::string::npos || name.find('|') != std::string::npos ||
        name.find('#') != std::string::npos)
        return {};
    size_t pos = 0;
    while (pos <= name.size()) {
        const size_t slash = name.find('/', pos);
        const std::string part = name.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (part == "..")
            return {};
        if (slash == std::string::npos)
            break;
        pos = slash + 1;
    }
    // Archive source: "archive|entry" -> "archive|folder-of-entry/name".
    const size_t bar = sourceName.find('|');
    if (bar != std::string::npos && bar > 0) {
        const std::string entry = sourceName.substr(bar + 1);
        const size_t slash = entry.find_last_of("/\\");
        const std::string folder = slash == std::string::npos ? std::string() : entry.substr(0, slash + 1);
        return sourceName.substr(0, bar + 1) + folder + name;
    }
    const size_t slash = sourceName.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : sourceName.substr(0, slash + 1);
    return folder + name;
}

void CSvgDocument::SetImage(const char* href, SvgLength x, SvgLength y, SvgLength width, SvgLength height)
{
    SvgAttributes& r = CurrentAttributes();
    const double X = ToUserX(x), Y = ToUserY(y), W = ToUserWidth(width), H = ToUserHeight(height);
    MoveTo(X, Y);
    LineTo(X + W, Y);
    LineTo(X + W, Y + H);
    LineTo(X, Y + H);
    ClosePath();
    r.geometry[0] = x;
    r.geometry[1] = y;
    r.geometry[2] = width;
    r.geometry[3] = height;

    auto image = std::make_shared<CDib>();
    const std::string value = href ? href : "";
    static const char kPngPrefix[] = "data:image/png;base64,";
    bool loaded = false;
    if (value.compare(0, sizeof kPngPrefix - 1, kPngPrefix) == 0) {
        const std::vector<uint8_t> bytes = DecodeSvgBase64(value.substr(sizeof kPngPrefix - 1));
        if (!bytes.empty())
            loaded = ReadPngMemory(*image, bytes.data(), bytes.size(), false) > 0;
    } else if (value.compare(0, 5, "data:") != 0) {
        const std::string path = ResolveSvgLinkedImage(SourceName(), value);
        if (!path.empty())
            loaded = image->Load(path) > 0;
    }
    if (loaded && image->IsValid()) {
        CurrentAttributes().imageIndex = AddImage(image);
    } else {
        CurrentAttributes().display = 0;
    }
}
