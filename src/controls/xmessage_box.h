// XMessageBox: the program's message box. Buttons come from the style word (the Windows message-box
// bits plus the program's own), captions are translated (section "XMessageBox"), an optional check box
// ("Don't ask me again", ...) lets the user silence a question, and a silenced answer is remembered in
// the settings store ("XMessageBox" section) and returned at once next time without showing anything.
#pragma once

#include <wx/bitmap.h>

#include <string>

class CLanguage;
enum class EMessageIcon;
class wxWindow;

// The picture of a box of that kind, to show at size x size logical pixels, made for the screen's pixels.
wxBitmap MessageIcon(EMessageIcon icon, int size);

// Returns the id of the pressed button (IDOK, IDYES, ...) OR-ed with the check-box bit when the box was
// ticked, or a remembered answer. `owner` null means the active window. `checkBoxText` (when not null)
// replaces the three check-box captions.
int XMessageBox(wxWindow* owner, const std::string& text, const std::string& caption, unsigned style,
                CLanguage* language, const std::string& answerKey = std::string(), int answerKeyNumber = 0,
                const std::string* checkBoxText = nullptr);
