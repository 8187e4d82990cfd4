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

// A colour is exactly six hexadecimal digits RRGGBB, as the manual and the Batch dialog write it (no
// "#" or "0x": a colour name or a short form would otherwise be read as some other colour). Made opaque.
bool ParseHexColour(const std::string& value, std::uint32_t& out) {
    if (value.size() != 6 || !std::all_of(value.begin(), value.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        }))
        return false;
    out = 0xFF000000u | static_cast<std::uint32_t>(std::stoul(value, nullptr, 16));
    return true;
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

// The picture formats the manual lists, as extensions with their dot ("jpeg" is "jpg").
bool IsListedFormat(const std::string& extension) {
    return extension == ".png" || extension == ".jpg" || extension == ".gif" || extension == ".bmp" ||
           extension == ".webp";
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
    } else if (!afterB.empty() && afterB[0].empty()) {
        return out;
    }
    // Empty arguments at the end close the list; one with more after it stays, so that the parser
    // refuses it in its place instead of the rest being dropped unseen.
    size_t end = afterB.size();
    while (end > i && afterB[end - 1].empty()) --end;
    out.insert(out.end(), afterB.begin() + static_cast<long>(i), afterB.begin() + static_cast<long>(end));
    return out;
}

BatchOptions ParseBatchOptions(const std::vector<std::string>& args) {
    BatchOptions o;
    const size_t n = args.size();

    using Handler = std::function<void(const std::vector<std::string>& values, int object)>;
    struct Option {
        std::vector<const char*> names;
        int values;
        bool perObject;
        Handler apply;
    };
    // The element being applied, as its handler names it in a refusal (lower case, with its suffix).
    std::string current;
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
    // Words and colours have a fixed set of forms; any other value is refused, never read as some
    // default that looks like a choice (black, off, the result's format).
    auto refuseWord = [&o](const std::string& option, const std::string& text, const char* forms) {
        o.refusals.push_back(
            FillValues(OptionText("batchnotoneof", "Refused %s %s: not one of %s"), {option, text, forms}));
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
    auto onOff = [&refuseWord](int& field, const char* option, std::initializer_list<const char*> onWords,
                               const char* forms) {
        const std::vector<const char*> words(onWords);
        return [&field, refuseWord, option, words, forms](const std::vector<std::string>& v, int) {
            const std::string value = LowerAscii(v[0]);
            if (value == "off" || value == "0") {
                field = 0;
            } else if (std::any_of(words.begin(), words.end(), [&](const char* w) { return value == w; })) {
                field = 1;
            } else {
                refuseWord(option, v[0], forms);
            }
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
    // The format option is the caller's explicit choice: it wins over the result's extension whichever
    // comes first; each of them on its own follows the last occurrence.
    std::string formatOption, resultExtension;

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
             std::uint32_t colour = 0;
             if (value == "auto") {
                 o.colorModes[i] = 2;
             } else if (value == "auto2") {
                 o.colorModes[i] = 3;
             } else if (ParseHexColour(value, colour)) {
                 o.colorModes[i] = 1;
                 o.colors[i] = colour;
             } else {
                 refuseWord(current, v[0], "RRGGBB|auto|auto2");
             }
         }},
        {{"-result", "-res"}, 1, false,
         [&](const std::vector<std::string>& v, int) {
             o.resultPath = v[0];
             resultExtension = LowerAscii(CPathParts(v[0]).GetExtension());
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
             o.zoomText = v[0];
         }},
        {{"-previewsize"}, 0, false, flag(o.previewSize)},
        {{"-shadow", "-sh"}, 1, false, onOff(o.shadow, "-shadow", {"on"}, "on|off|0")},
        {{"-reflection", "-rf"}, 1, false, onOff(o.reflection, "-reflection", {"on"}, "on|off|0")},
        {{"-background", "-bg"}, 1, false,
         [&](const std::vector<std::string>& v, int) {
             // "transp" is compared with its letter case; "TRANSP" is no colour either.
             std::uint32_t colour = 0;
             if (v[0] == "transp") {
                 colour = 0;
             } else if (!ParseHexColour(v[0], colour)) {
                 refuseWord("-background", v[0], "RRGGBB|transp");
                 return;
             }
             o.backgroundGiven = true;
             o.background = colour;
         }},
        {{"-imagekeepprop", "-ikp"}, 1, false,
         onOff(o.keepProportion, "-imagekeepprop", {"on", "1"}, "on|1|off|0")},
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
             if (!IsListedFormat(ext)) {
                 refuseWord("-imageformat", v[0], "png|jpg|jpeg|gif|bmp|webp");
                 return;
             }
             formatOption = ext;
         }},
        {{"-imagequality", "-iq"}, 1, false, bounded({&o.quality}, 1, 100, "-imagequality")},
        {{"-imagecenterscene", "-ics"}, 1, false,
         onOff(o.centerScene, "-imagecenterscene", {"on", "1"}, "on|1|off|0")},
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

    // The option that an element in the place of an option names (already lower-cased, its suffix cut
    // off): the table's exact names, then the numbered forms "-prm<k>" and "-s<k>", whose handler is
    // made in `numbered`. nullptr when it names none.
    auto lookup = [&](const std::string& name, const std::string& element,
                      Option& numbered) -> const Option* {
        for (const Option& option : table) {
            const auto& names = option.names;
            if (std::any_of(names.begin(), names.end(), [&](const char* s) { return name == s; }))
                return &option;
        }
        long long k = 0;
        // The parameter number and its value are whole decimal numbers: "010" is ten, not eight.
        if (name.size() > 4 && name.compare(0, 4, "-prm") == 0 && ParseWholeDecimal(name.substr(4), k)) {
            numbered = {{}, 1, true, [&o, k, element](const std::vector<std::string>& v, int obj) {
                            if (k < 1 || k > 100000) {
                                o.refusals.push_back(
                                    FillValues(OptionText("batchparameternumber",
                                                          "Refused %s: parameter numbers start at 1"),
                                               {element}));
                                return;
                            }
                            const std::string& value = v[0];
                            long long percent = 0;
                            if (value.size() < 2 || value.back() != '%' ||
                                !ParseWholeDecimal(value.substr(0, value.size() - 1), percent) ||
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
            return &numbered;
        }
        if (name.size() >= 3 && name.size() <= 4 && name[0] == '-' && name[1] == 's' &&
            std::all_of(name.begin() + 2, name.end(), IsDigit)) {
            const int slot = std::stoi(name.substr(2));
            if (slot >= 0 && slot < BatchOptions::kSideImageSlots) {
                numbered = {{}, 1, true, setSide(slot)};
                return &numbered;
            }
        }
        return nullptr;
    };

    // Walks the elements in the places of options: `visit` gets the lower-cased element, its option
    // (nullptr for none) and the position of its first value. Only these elements are option names; a
    // value is taken exactly as typed, whatever it begins with.
    auto walk = [&](const std::function<void(const std::string&, const Option*, size_t)>& visit) {
        size_t i = 1;
        Option numbered;
        while (i < n) {
            const std::string element = LowerAscii(args[i]);
            const size_t pos = SuffixPosition(element);
            const std::string name = pos == std::string::npos ? element : element.substr(0, pos);
            const Option* found = lookup(name, element, numbered);
            visit(element, found, i + 1);
            i += 1 + (found ? static_cast<size_t>(found->values) : 0);
        }
    };

    // Pass 1: the object count is the largest "_N" suffix of an element in the place of an option, at
    // most 1000 (a value such as a text "-Name_500" addresses nothing).
    long long count = 1;
    walk([&](const std::string& element, const Option*, size_t) {
        if (element.empty() || element[0] != '-') return;
        const size_t pos = SuffixPosition(element);
        if (pos != std::string::npos) count = std::max(count, SuffixNumber(element, pos));
    });
    o.objectCount = static_cast<int>(std::min<long long>(count, BatchOptions::kMaxObjects));
    const size_t objects = static_cast<size_t>(o.objectCount);
    o.texts.assign(objects, "");
    o.findTexts.assign(objects, "");
    o.colorModes.assign(objects, 0);
    o.colors.assign(objects, 0);
    o.modelParams.assign(objects, {});
    for (auto& slot : o.sideImages) slot.assign(objects, "");

    // Pass 2: the options.
    walk([&](const std::string& element, const Option* found, size_t at) {
        if (!found) {
            // A mistyped option would leave its value to be skipped and the picture made without it; an
            // empty argument with more after it would end the list early and drop them unseen.
            if (element.empty())
                o.unknownOptions.push_back("\"\"");
            else if (element[0] == '-')
                o.unknownOptions.push_back(args[at - 1]);
            return;
        }
        const size_t end = at + static_cast<size_t>(found->values);
        // Its value lies beyond the list, or is empty (from the command line: an empty argument, which
        // would have ended the list; no option has an empty value that means something).
        const auto first = args.begin() + static_cast<long>(at);
        const auto isEmpty = [](const std::string& v) { return v.empty(); };
        if (end > n || std::any_of(first, first + found->values, isEmpty)) {
            o.refusals.push_back(FillValues(OptionText("batchnovalue", "Refused %s: no value"), {element}));
            return;
        }
        const size_t pos = SuffixPosition(element);
        const long long objectNumber = pos == std::string::npos ? 1 : SuffixNumber(element, pos);
        if (found->perObject && (objectNumber < 1 || objectNumber > BatchOptions::kMaxObjects)) {
            o.refusals.push_back(
                FillValues(OptionText("batchobjectnumber", "Refused %s: objects are numbered from 1 to %s"),
                           {element, std::to_string(BatchOptions::kMaxObjects)}));
            return;
        }
        current = element;
        const std::vector<std::string> values(args.begin() + static_cast<long>(at),
                                              args.begin() + static_cast<long>(end));
        found->apply(values, found->perObject ? static_cast<int>(objectNumber - 1) : 0);
    });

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

    o.formatExtension = formatOption.empty() ? resultExtension : formatOption;
    if (!o.formatExtension.empty()) {
        const int row = ImageFormatRowFromExtension(o.formatExtension);
        if (row >= 0) o.formatId = ImageFormatList[static_cast<size_t>(row)].formatId;
    }
    return o;
}
