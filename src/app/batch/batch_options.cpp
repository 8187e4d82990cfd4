#include "app/batch/batch_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <functional>

#include "document/static_gl_view.h"
#include "foundation/language.h"
#include "foundation/path_parts.h"
#include "foundation/string_conversions.h"
#include "output/format_tables.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The "_N" suffix of an element: position of the last underscore (at 1 or later) when the element ends
// with a digit, else npos.
size_t SuffixPosition(const std::string& element) {
    if (element.empty() || !IsDigit(element.back())) return std::string::npos;
    const size_t pos = element.rfind('_');
    if (pos == std::string::npos || pos < 1) return std::string::npos;
    return pos;
}

// The suffix number; values too large for an int read as INT_MAX (so they are out of range, not wrapped).
long long SuffixNumber(const std::string& element, size_t pos) {
    const std::string digits = element.substr(pos + 1);
    long long n = 0;
    for (char c : digits) {
        if (!IsDigit(c)) break;
        n = std::min<long long>(n * 10 + (c - '0'), INT_MAX);
    }
    return n;
}

// Hexadecimal RRGGBB (an optional "0x" is accepted by the conversion), made opaque.
std::uint32_t ParseHexColour(const std::string& value) {
    const unsigned long v = std::strtoul(value.c_str(), nullptr, 16);
    return 0xFF000000u | static_cast<std::uint32_t>(v & 0xFFFFFFu);
}

// A whole decimal number and nothing else: an optional sign, then digits. Values beyond the int range
// read as the nearest end of a wider range, so they are out of range, never wrapped.
bool ParseWholeDecimal(const std::string& text, long long& out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    long long n = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) return false;
        n = std::min<long long>(n * 10 + (text[i] - '0'), 1LL << 40);
    }
    out = negative ? -n : n;
    return true;
}

// A decimal number and nothing else: an optional sign, digits with an optional fraction (no exponent,
// no "inf" or "nan", no hexadecimal).
bool ParseDecimal(const std::string& text, double& out) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    size_t digits = 0;
    bool point = false;
    for (size_t j = i; j < text.size(); ++j) {
        if (IsDigit(text[j])) {
            ++digits;
        } else if (text[j] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    const char* begin = text.c_str() + (text[0] == '+' ? 1 : 0);
    double d = 0.0;
    const auto result = std::from_chars(begin, text.c_str() + text.size(), d);
    if (result.ec != std::errc() || result.ptr != text.c_str() + text.size()) return false;
    out = d;
    return true;
}

std::string OptionText(const char* key, const char* text) {
    return g_Language.Translate("Messages", key, text);
}

}  // namespace

std::string FillValues(const std::string& text, std::initializer_list<std::string> values) {
    std::string out;
    auto value = values.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's' && value != values.end()) {
            out += *value++;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {

// Automatic base: "0x" hexadecimal, a leading "0" octal, else decimal. `whole` asks that nothing follows.
bool ParseAutoBase(const std::string& text, long long& out, bool whole) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (end == text.c_str() || errno == ERANGE) return false;
    if (whole && *end != '\0') return false;
    out = v;
    return true;
}

int OnOff(const std::string& value) {
    const std::string v = LowerAscii(value);
    return (v == "on" || v == "1") ? 1 : 0;
}

}  // namespace

int ParseLeadingInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long n = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) n = std::min<long long>(n * 10 + (text[i] - '0'), 1LL << 32);
    if (negative) n = -n;
    return static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
}

const std::string& BatchOptions::SideImage(int slot, int object) const {
    static const std::string empty;
    if (slot < 0 || slot >= kSideImageSlots) return empty;
    const auto& values = sideImages[static_cast<size_t>(slot)];
    if (object < 0 || object >= static_cast<int>(values.size())) return empty;
    return values[static_cast<size_t>(object)];
}

std::vector<std::string> BatchArgsFromCommandLine(const std::vector<std::string>& afterB) {
    std::vector<std::string> out;
    size_t i = 0;
    if (!afterB.empty() && afterB[0] == "--") {
        if (afterB.size() < 2 || afterB[1].empty()) return out;
        out.push_back(afterB[1]);
        i = 2;
    }
    for (; i < afterB.size(); ++i) {
        const std::string& a = afterB[i];
        if (a.empty()) break;
        out.push_back(a[0] == '-' ? LowerAscii(a) : a);
    }
    return out;
}

BatchOptions ParseBatchOptions(const std::vector<std::string>& args) {
    BatchOptions o;
    const size_t n = args.size();

    // Pass 1: the object count is the largest "_N" suffix, at most 1000.
    long long count = 1;
    for (size_t i = 1; i < n; ++i) {
        const std::string& e = args[i];
        if (e.empty() || e[0] != '-') continue;
        const size_t pos = SuffixPosition(e);
        if (pos != std::string::npos) count = std::max(count, SuffixNumber(e, pos));
    }
    o.objectCount = static_cast<int>(std::min<long long>(count, BatchOptions::kMaxObjects));
    const size_t objects = static_cast<size_t>(o.objectCount);
    o.texts.assign(objects, "");
    o.findTexts.assign(objects, "");
    o.colorModes.assign(objects, 0);
    o.colors.assign(objects, 0);
    o.modelParams.assign(objects, {});
    for (auto& slot : o.sideImages) slot.assign(objects, "");

    // Pass 2: the options.
    using Handler = std::function<void(const std::vector<std::string>& values, int object)>;
    struct Option {
        std::vector<const char*> names;
        int values;
        bool perObject;
        Handler apply;
    };
    auto flag = [](bool& field) { return [&field](const std::vector<std::string>&, int) { field = true; }; };
    // Numbers are whole decimal numbers within their range; anything else (a unit, a fraction, an
    // exponent, hexadecimal, blanks) is refused like a value out of range, and the setting stays as it
    // was. Sizes, margins and the DPI are thus checked before any arithmetic.
    auto refuseNumber = [&o](const char* option, const std::string& text, long long low, long long high,
                             bool isNumber) {
        o.refusals.push_back(FillValues(
            isNumber ? OptionText("batchoutofrange", "Refused %s %s: out of range %s to %s")
                     : OptionText("batchnotwholenumber", "Refused %s %s: not a whole number from %s to %s"),
            {option, text, std::to_string(low), std::to_string(high)}));
    };
    auto bounded = [&refuseNumber](std::vector<int*> fields, int low, int high, const char* option) {
        return [refuseNumber, fields, low, high, option](const std::vector<std::string>& v, int) {
            long long value = 0;
            const bool isNumber = ParseWholeDecimal(v[0], value);
            if (!isNumber || value < low || value > high) {
                refuseNumber(option, v[0], low, high, isNumber);
                return;
            }
            for (int* field : fields) *field = static_cast<int>(value);
        };
    };
    constexpr int kMargin = CStaticGLView::kMaxImageMargin;
    // With "-imagesizeincludemargin" a size holds the margins too; whether its inner part fits is known
    // only with the margins of each project (and the order of the options does not matter), so the size
    // is read up to the largest inner size plus two margins here and checked later.
    constexpr int kSizeWithMargins = kMaxInnerImageSide + 2 * kMargin;
    std::string widthText, heightText;
    auto size = [&refuseNumber](int& field, std::string& text, const char* option) {
        return [&field, &text, refuseNumber, option](const std::vector<std::string>& v, int) {
            long long value = 0;
            const bool isNumber = ParseWholeDecimal(v[0], value);
            if (!isNumber || value < 0 || value > kSizeWithMargins) {
                refuseNumber(option, v[0], 0, kMaxInnerImageSide, isNumber);
                return;
            }
            field = static_cast<int>(value);
            text = v[0];
        };
    };
    auto setSide = [&o](int slot) {
        return [&o, slot](const std::vector<std::string>& v, int object) {
            o.sideImages[static_cast<size_t>(slot)][static_cast<size_t>(object)] = v[0];
            if (v[0].find('*') != std::string::npos) {
                o.wildcardSlot = slot;
                o.wildcardObject = object;
            }
        };
    };
    auto breaks = [](std::string text) {
        ReplaceAll(text, "{_LUMIVEX_BR_}", "\r\n");
        return text;
    };

    const std::vector<Option> table = {
        {{"-r"}, 0, false, flag(o.recursive)},
        {{"-notrenderpreview", "-nrp"}, 0, false, flag(o.noPreviewRender)},
        {{"-ignoresideimages", "-isi"}, 0, false, flag(o.ignoreSideImages)},
        {{"-samesideimages", "-ssi"}, 0, false, flag(o.sameSideImages)},
        {{"-fittosideimages", "-fsi"}, 0, false, flag(o.fitToSideImages)},
        {{"-text", "-t"}, 1, true,
         [&](const std::vector<std::string>& v, int obj) { o.texts[static_cast<size_t>(obj)] = breaks(v[0]); }},
        {{"-find", "-f"}, 1, true,
         [&](const std::vector<std::string>& v, int obj) { o.findTexts[static_cast<size_t>(obj)] = breaks(v[0]); }},
        // "-prm" + number: handled below, at this place of the table.
        {{"-color", "-c"}, 1, true,
         [&](const std::vector<std::string>& v, int obj) {
             const std::string value = LowerAscii(v[0]);
             const size_t i = static_cast<size_t>(obj);
             if (value == "auto") {
                 o.colorModes[i] = 2;
             } else if (value == "auto2") {
                 o.colorModes[i] = 3;
             } else {
                 o.colorModes[i] = 1;
                 o.colors[i] = ParseHexColour(value);
             }
         }},
        {{"-result", "-res"}, 1, false,
         [&](const std::vector<std::string>& v, int) {
             o.resultPath = v[0];
             if (o.formatExtension.empty()) o.formatExtension = LowerAscii(CPathParts(v[0]).GetExtension());
         }},
        {{"-zoom", "-z"}, 1, false,
         [&](const std::vector<std::string>& v, int) {
             double zoom = 0.0;
             const bool isNumber = ParseDecimal(v[0], zoom);
             if (!isNumber || zoom < 0.0 || zoom > kMaxBatchZoom) {
                 o.refusals.push_back(FillValues(
                     isNumber ? OptionText("batchoutofrange", "Refused %s %s: out of range %s to %s")
                              : OptionText("batchnotnumber", "Refused %s %s: not a number from %s to %s"),
                     {"-zoom", v[0], "0", std::to_string(kMaxBatchZoom)}));
                 return;
             }
             o.zoom = zoom;
         }},
        {{"-previewsize"}, 0, false, flag(o.previewSize)},
        {{"-shadow", "-sh"}, 1, false,
         [&](const std::vector<std::string>& v, int) { o.shadow = LowerAscii(v[0]) == "on" ? 1 : 0; }},
        {{"-reflection", "-rf"}, 1, false,
         [&](const std::vector<std::string>& v, int) { o.reflection = LowerAscii(v[0]) == "on" ? 1 : 0; }},
        {{"-background", "-bg"}, 1, false,
         [&](const std::vector<std::string>& v, int) {
             o.backgroundGiven = true;
             o.background = v[0] == "transp" ? 0u : ParseHexColour(v[0]);
         }},
        {{"-imagekeepprop", "-ikp"}, 1, false,
         [&](const std::vector<std::string>& v, int) { o.keepProportion = OnOff(v[0]); }},
        {{"-ikpfms"}, 0, false, [&](const std::vector<std::string>&, int) { o.keepProportionFromContent = 1; }},
        {{"-imagekeepsizemarginprop", "-iksmp"}, 0, false, flag(o.keepSizeMarginProportion)},
        {{"-imagesizeincludemargin", "-sizeincludemargin", "-is"}, 0, false, flag(o.sizeIncludesMargin)},
        {{"-imagewidth", "-iw"}, 1, false, size(o.width, widthText, "-imagewidth")},
        {{"-imageheight", "-ih"}, 1, false, size(o.height, heightText, "-imageheight")},
        {{"-imagemargin", "-im"}, 1, false,
         bounded({&o.marginX1, &o.marginY1, &o.marginX2, &o.marginY2}, 0, kMargin, "-imagemargin")},
        {{"-imagemarginx", "-imx"}, 1, false,
         bounded({&o.marginX1, &o.marginX2}, 0, kMargin, "-imagemarginx")},
        {{"-imagemarginy", "-imy"}, 1, false,
         bounded({&o.marginY1, &o.marginY2}, 0, kMargin, "-imagemarginy")},
        {{"-imagemarginx1", "-imx1"}, 1, false, bounded({&o.marginX1}, 0, kMargin, "-imagemarginx1")},
        {{"-imagemarginy1", "-imy1"}, 1, false, bounded({&o.marginY1}, 0, kMargin, "-imagemarginy1")},
        {{"-imagemarginx2", "-imx2"}, 1, false, bounded({&o.marginX2}, 0, kMargin, "-imagemarginx2")},
        {{"-imagemarginy2", "-imy2"}, 1, false, bounded({&o.marginY2}, 0, kMargin, "-imagemarginy2")},
        {{"-imagedpi", "-id"}, 1, false, bounded({&o.dpi}, 0, CStaticGLView::kMaxImageDpi, "-imagedpi")},
        {{"-imageformat", "-if"}, 1, false,
         [&](const std::vector<std::string>& v, int) {
             std::string ext = LowerAscii(v[0]);
             if (ext.empty() || ext[0] != '.') ext = "." + ext;
             if (ext == ".jpeg") ext = ".jpg";
             o.formatExtension = ext;
         }},
        {{"-imagequality", "-iq"}, 1, false, bounded({&o.quality}, 1, 100, "-imagequality")},
        {{"-imagecenterscene", "-ics"}, 1, false,
         [&](const std::vector<std::string>& v, int) { o.centerScene = OnOff(v[0]); }},
        {{"-savetemplates"}, 1, false, [&](const std::vector<std::string>& v, int) { o.templateIniPath = v[0]; }},
        {{"-savetemplatesimage"}, 0, false, flag(o.saveTemplateImages)},
        {{"-savetemplatesonly"}, 0, false, flag(o.saveTemplatesOnly)},
        {{"-savetemplatesimagetoini"}, 2, false,
         [&](const std::vector<std::string>& v, int) {
             o.templateImageIniPath = v[0];
             o.templateImageKey = v[1];
         }},
        {{"-front"}, 1, true, setSide(0)},
        {{"-top"}, 1, true, setSide(1)},
        {{"-left"}, 1, true, setSide(2)},
        {{"-right"}, 1, true, setSide(3)},
        {{"-back"}, 1, true, setSide(4)},
        {{"-bottom"}, 1, true, setSide(5)},
        {{"-screen"}, 1, true, setSide(6)},
        {{"-disc"}, 1, true, setSide(7)},
    };

    size_t i = 1;
    while (i < n) {
        const std::string& element = args[i];
        std::string name = element;
        long long objectNumber = 1;
        bool hasSuffix = false;
        if (const size_t pos = SuffixPosition(element); pos != std::string::npos) {
            objectNumber = SuffixNumber(element, pos);
            name = element.substr(0, pos);
            hasSuffix = true;
        }
        const bool objectInRange = objectNumber >= 1 && objectNumber <= BatchOptions::kMaxObjects;
        const int object = objectInRange ? static_cast<int>(objectNumber - 1) : -1;

        // Find the option: the table's exact names, then the numbered forms "-prm<k>" and "-s<k>".
        const Option* found = nullptr;
        for (const Option& option : table) {
            if (std::any_of(option.names.begin(), option.names.end(), [&](const char* s) { return name == s; })) {
                found = &option;
                break;
            }
        }
        Option numbered;
        if (!found && name.size() > 4 && name.compare(0, 4, "-prm") == 0) {
            long long k = 0;
            if (ParseAutoBase(name.substr(4), k, true)) {
                numbered = {{}, 1, true, [&o, k, element](const std::vector<std::string>& v, int obj) {
                                if (k < 1 || k > 100000) {
                                    o.refusals.push_back(
                                        FillValues(OptionText("batchparameternumber",
                                                              "Refused %s: parameter numbers start at 1"),
                                                   {element}));
                                    return;
                                }
                                // A whole number (automatic base) and a percent sign, nothing else.
                                const std::string& value = v[0];
                                long long percent = 0;
                                if (value.size() < 2 || value.back() != '%' ||
                                    std::isspace(static_cast<unsigned char>(value[0])) ||
                                    !ParseAutoBase(value.substr(0, value.size() - 1), percent, true) ||
                                    percent < INT_MIN || percent > INT_MAX) {
                                    o.refusals.push_back(FillValues(
                                        OptionText("batchnotpercent",
                                                   "Refused %s %s: not a whole number and a percent sign"),
                                        {element, value}));
                                    return;
                                }
                                o.modelParams[static_cast<size_t>(obj)][static_cast<int>(k - 1)] =
                                    static_cast<int>(percent);
                            }};
                found = &numbered;
            }
        }
        if (!found && name.size() >= 3 && name.size() <= 4 && name[0] == '-' && name[1] == 's' &&
            std::all_of(name.begin() + 2, name.end(), IsDigit)) {
            const int k = std::stoi(name.substr(2));
            if (k >= 0 && k < BatchOptions::kSideImageSlots) {
                numbered = {{}, 1, true, setSide(k)};
                found = &numbered;
            }
        }
        if (!found) {
            // A mistyped option would leave its value to be skipped and the picture made without it.
            if (!element.empty() && element[0] == '-') o.unknownOptions.push_back(element);
            ++i;
            continue;
        }
        if (i + static_cast<size_t>(found->values) >= n) {
            // Its value lies beyond the list.
            o.refusals.push_back(FillValues(OptionText("batchnovalue", "Refused %s: no value"), {element}));
            break;
        }
        const std::vector<std::string> values(args.begin() + static_cast<long>(i) + 1,
                                              args.begin() + static_cast<long>(i) + 1 + found->values);
        i += 1 + static_cast<size_t>(found->values);
        if (found->perObject && hasSuffix && !objectInRange) {
            o.refusals.push_back(
                FillValues(OptionText("batchobjectnumber", "Refused %s: objects are numbered from 1 to %s"),
                           {element, std::to_string(BatchOptions::kMaxObjects)}));
            continue;
        }
        found->apply(values, found->perObject ? object : 0);
    }

    // Without "-imagesizeincludemargin" a size is the inner size itself.
    if (!o.sizeIncludesMargin) {
        if (o.width > kMaxInnerImageSide) {
            refuseNumber("-imagewidth", widthText, 0, kMaxInnerImageSide, true);
            o.width = 0;
        }
        if (o.height > kMaxInnerImageSide) {
            refuseNumber("-imageheight", heightText, 0, kMaxInnerImageSide, true);
            o.height = 0;
        }
    }

    if (!o.formatExtension.empty()) {
        const int row = ImageFormatRowFromExtension(o.formatExtension);
        if (row >= 0) o.formatId = ImageFormatList[static_cast<size_t>(row)].formatId;
    }
    return o;
}
