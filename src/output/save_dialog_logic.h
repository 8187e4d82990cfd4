// The arithmetic of the Save Image and Save Animation dialogs, kept apart from the windows: the size
// and margin rules, the print size, the frame the preview shows around the saved area, and the coupling
// of duration, frame rate and number of frames.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win_types.h"

struct CImageSaveJob;

// ---- Save Image ---------------------------------------------------------------------------------------

// Largest margin the margin fields take.
inline constexpr int kMaxMarginField = 1000;

// The text of a margin field reduced to its digits, a minus sign kept only as the first character.
std::string FilterMarginText(const std::string& text);
// The value of a cleaned margin text moved by `step`, at most kMaxMarginField.
int MarginFieldValue(const std::string& cleanText, int step);

// Keeps width and height (margins included) in the proportion of the source rectangle when the custom
// size and keep proportion are on: the driving dimension decides, the longer side of the source is
// capped first, and no inner side exceeds kMaxOutputSide. Otherwise the inner sides are only capped.
// propHeight(w) / propWidth(h) give the other side for a source of that aspect.
void ApplyKeepProportion(CImageSaveJob& job, RECT src, const std::function<int(int)>& propHeight,
                         const std::function<int(int)>& propWidth);

// "10.00 x 5.00 inches, 25.40 x 12.70 cm" for a whole size at a DPI, the decimals after
// `decimalSeparator`; empty for DPI 0.
std::string PrintSizeText(int width, int height, int dpi, const std::string& inches, const std::string& cm,
                          const std::string& decimalSeparator = ".");

// The rectangle of the render buffer the preview frames while the Save Image dialog is open: the source
// rectangle widened by the margins, or with a custom size the inner size fitted around the source at
// the scale that holds it, plus the margins at that scale. An inner size of 0 or below frames the
// source and its margins as they are.
RECT PreviewFrameRect(const CImageSaveJob& job, RECT src);

// Where a dialog of width x height opens while the preview frames `area` (both in screen pixels, on the
// work area `screen`), so that the dialog leaves the framed area in sight: right of it, else left, else
// below, else above, `gap` pixels away, centred on the area along that side and held on the screen.
// When no side has the room, the place that covers the least of the area. Returns the top-left corner.
POINT PlaceBesideArea(int width, int height, RECT area, RECT screen, int gap);

// Why a Save Image setting cannot be saved: 0 fine, 1 an inner size of 0 or below, 2 a negative margin.
int CheckImageSaveSizes(const CImageSaveJob& job);

// ---- the file name and the format (both dialogs) ------------------------------------------------------

// The row a save writes and the name it writes under.
struct CSaveTarget {
    int row = -1;
    std::string fileName;
    // The extension the user typed (".tiff") when it is one that no row writes; the save is refused then.
    std::string unoffered;
};

// The file name and the chosen format row agree, so that a file never holds another format's data under
// its name: an extension (any letter case, ".jpeg" read as ".jpg") that a row of the dialog's table has
// chooses that row, the chosen row itself when it has that extension too; an extension no row has (a dot
// and up to five letters or digits, one a letter: ".tiff") is named in `unoffered` and the name kept;
// a name without one ("logo", "report.2024") keeps the row and gets the row's extension appended. An
// empty name, and the row -1 with a name that chooses no row, come back unchanged.
CSaveTarget ImageSaveTarget(int row, const std::string& fileName);
CSaveTarget AnimationSaveTarget(int row, const std::string& fileName);

// The extensions the dialogs write, for the box that refuses another one: ".png, .webp, ...".
std::string OfferedImageExtensions();
std::string OfferedAnimationExtensions();

// ---- numbers shown to the user ------------------------------------------------------------------------

// The decimal point of a number text (as printf writes it) replaced by the language's separator.
std::string WithDecimalSeparator(std::string text, const std::string& separator);
// A number as the user may type it, with the language's separator or a point, back in the point form
// that the program's number reading takes. Only the first separator counts as the decimal one.
std::string WithDecimalPoint(std::string text, const std::string& separator);

// ---- Save Animation -----------------------------------------------------------------------------------

// Frames for a duration at a frame rate, the nearest whole number (halves away from zero).
int FramesForDuration(double duration, double frameRate);
// Duration of `frames` at a frame rate in seconds with two decimals; false (and nothing computed) for a
// frame rate of 0 or below, which cannot be divided by.
bool DurationForFrames(int frames, double frameRate, double& duration);

// The files of an HTML page export to `target` that exist now and would be replaced (`exists` asks):
// the page, its one PNG strip or every per-frame picture; more than four are shown by the first two,
// "..." and the last.
std::vector<std::string> ExistingHtmlExportFiles(const std::string& target, bool singlePngFile, int frames,
                                                 const std::function<bool(const std::string&)>& exists);
