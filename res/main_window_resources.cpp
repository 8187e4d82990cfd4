/*
 * Holds the fixed tables the main window is made from: menus, accelerators, control rectangles,
 * icon files, button icons and tab captions. A menu is a flat list of lines in which a popup line
 * opens a level and an end line closes it, so nesting depends purely on order. The tables refer to
 * one another through command ids, control ids and icon names, and a change to one of these has to
 * be carried through every table using it. Each public table is built on its first call, kept in a
 * function-local static and returned by const reference, so later calls cost nothing and the
 * reference stays valid until exit.
 */
#include "res/main_window_resources.h"

#include "res/resource_ids.h"

namespace res {
namespace {

using L = SMenuLine;
// Makes a command line. In the text, & marks the mnemonic letter and a tab sets off the shortcut.
// The shortcut is only text here: the key itself is bound in MainAccelerators, so the two have to
// be changed together.
constexpr L Item(int id, const char* text, unsigned flags = 0) {
    return {L::kItem, id, text, flags};
}
constexpr L Sep() {
    return {L::kSeparator, 0, "", 0};
}
// Opens a submenu: the lines that follow belong to it until the matching End. It carries id 0,
// since it opens a level and sends no command of its own.
constexpr L Popup(const char* text) {
    return {L::kPopup, 0, text, 0};
}
// Closes the innermost open popup. Each Popup needs exactly one End; with one missing, the menus
// that follow would nest inside the open one.
constexpr L End() {
    return {L::kEnd, 0, "", 0};
}

// Lines that stand in two menus: the object commands (Edit menu and object menu) and the texture views
// (View > Textures and Texture > View).
std::vector<SMenuLine> ObjectCommandLines() {
    // Holds no Popup or End of its own, so the caller has to open the menu before these lines and
    // close it after them.
    return {
        Item(ID_OBJECT_ADD, "&Add"),          Item(ID_OBJECT_DUPLICATE, "D&uplicate"),
        Item(ID_OBJECT_DELETE, "&Delete"),    Sep(),
        Item(ID_OBJECT_RENAME, "Re&name..."), Item(ID_OBJECT_UP, "Move &Up"),
        Item(ID_OBJECT_DOWN, "Move Do&wn"),
    };
}

// Like the object commands, a bare run of lines without Popup or End. Both menus receive the same
// ids, so a command looks the same whichever of them it was chosen from.
std::vector<SMenuLine> TextureViewLines() {
    return {
        Item(32891, "&Details", kCheckable),          Item(32892, "&Icons", kCheckable),
        Item(32893, "&Small Thumbnails", kCheckable), Item(32894, "&Medium Thumbnails", kCheckable),
        Item(32895, "&Large Thumbnails", kCheckable),
    };
}

// The parts one after the other, so that a table reads in menu order.
std::vector<SMenuLine> Join(std::initializer_list<std::vector<SMenuLine>> parts) {
    // Copies the lines, because the elements of an initializer list are const and can't be moved
    // from. Popups may open in one part and close in a later one; nothing here checks the balance.
    std::vector<SMenuLine> menu;
    for (const auto& part : parts) menu.insert(menu.end(), part.begin(), part.end());
    return menu;
}

// Assembles the menu bar in four steps: the start up to the Edit menu's first separator, the
// joined middle, the numbered language lines and the tail. The steps cut through open popups, so
// their order matters and only the finished list is balanced.
std::vector<SMenuLine> BuildMainMenu() {
    // Ends with Edit still open: the object commands joined next belong to it, and the End after
    // them closes it.
    std::vector<SMenuLine> m = {
        Popup("&File"),
        Item(ID_NEW_PROJECT, "&New Project...\tCtrl+N"),
        Item(ID_OPEN_PROJECT, "&Open Project...\tCtrl+O"),
        Item(ID_SAVE_PROJECT, "&Save Project\tCtrl+S"),
        Item(ID_SAVE_PROJECT_AS, "Save Project &As...\tCtrl+Shift+S"),
        Sep(),
        Item(ID_SAVE_IMAGE, "Save &Image...\tF5"),
        Item(ID_SAVE_ANIMATION, "Save A&nimation...\tF6"),
        Item(ID_OPEN_LAST_SAVED, "Open &Last Saved\tF7"),
        Sep(),
        Popup("Recent &Folders"),
        Item(ID_RECENT_FOLDER_FIRST, "Empty 0", kGrayed),
        End(),
        Sep(),
        Item(ID_APP_EXIT, "E&xit\tAlt+F4"),
        End(),

        Popup("&Edit"),
        Item(ID_EDIT_UNDO, "&Undo\tCtrl+Z"),
        Item(ID_EDIT_REDO, "&Redo\tCtrl+Y"),
        Sep(),
    };
    // Using m as both source and target works because the braced list copies it before the result
    // is assigned. The last part stops inside Options > Language, leaving two popups open for the
    // lines appended below. The degree signs are written as their two UTF-8 bytes.
    m = Join({m,
              ObjectCommandLines(),
              {
                  End(),

                  Popup("&View"),
                  Popup("&Objects"),
                  Item(ID_OBJECTS_VIEW_LIST, "&List", kCheckable),
                  Item(ID_OBJECTS_VIEW_ICONS, "&Icons", kCheckable),
                  End(),
                  Popup("&Models"),
                  Item(ID_MODELS_EXPAND, "&Expand"),
                  Sep(),
                  Item(ID_MODELS_VIEW_LIST, "&List", kCheckable),
                  Item(ID_MODELS_VIEW_ICONS, "&Icons", kCheckable),
                  End(),
                  Popup("&Textures"),
              },
              TextureViewLines(),
              {
                  End(),
                  Sep(),
                  Item(ID_RENDER_PREVIEW, "&Render Preview\tF4"),
                  Item(ID_AUTO_PREVIEW, "&Auto Preview", kCheckable),
                  Sep(),
                  Item(ID_ZOOM_IN, "Zoom &In\tCtrl+="),
                  Item(ID_ZOOM_OUT, "Zoom &Out\tCtrl+-"),
                  End(),

                  Popup("&Texture"),
                  Popup("&View"),
              },
              TextureViewLines(),
              {
                  End(),
                  Sep(),
                  Popup("Recent &Images"),
                  Item(ID_TEXTURE_RECENT_IMAGE_FIRST, "Empty", kGrayed),
                  End(),
                  Popup("Recent &Folders"),
                  Item(ID_TEXTURE_RECENT_FOLDER_FIRST, "Empty", kGrayed),
                  End(),
                  Sep(),
                  Item(ID_TEXTURE_IMAGE, "&Image..."),
                  Item(32897, "&Reload"),
                  Item(32898, "C&lear"),
                  Sep(),
                  Item(ID_TEXTURE_COLOR, "C&olor..."),
                  Item(32931, "&Gradient..."),
                  Sep(),
                  Item(32929, "&Crop..."),
                  Item(32923, "Rotate 90\xC2\xB0 CW"),
                  Item(32924, "Rotate 90\xC2\xB0 CCW"),
                  Item(32925, "Rotate 180\xC2\xB0"),
                  Item(32926, "Flip &Horizontal"),
                  Item(32927, "Flip &Vertical"),
                  Item(32928, "Reset &Effects"),
                  Sep(),
                  Item(32932, "&Save As..."),
                  Item(ID_TEXTURE_RECOMMENDED_SIZE, "Recommended &size..."),
                  End(),

                  Popup("T&ools"),
                  Item(ID_RECOMMENDED_TEXTURE_SIZES, "&Recommended Texture Sizes..."),
                  Item(ID_BATCH_PROCESSING, "&Batch Processing..."),
                  End(),

                  Popup("O&ptions"),
                  Item(ID_CHECK_UPDATE_AT_STARTUP, "&Check Update at Startup", kCheckable),
                  Sep(),
                  Popup("&Language"),
                  Item(ID_LANGUAGE_FIRST, "English", kChecked | kGrayed),
              }});
    // The placeholders "2" .. "40" that the language menu replaces by the installed languages.
    static const std::vector<std::string> numbers = [] {
        // The strings live in a static vector so that the c_str() pointers given to Item below
        // remain valid after this function returns. A local vector would free them while the menu
        // is still in use.
        std::vector<std::string> n;
        for (int i = 2; i <= 40; ++i) n.push_back(std::to_string(i));
        return n;
    }();
    // English already holds ID_LANGUAGE_FIRST, so number i gets the id i - 1 above it: "2" is
    // numbers[0] with ID_LANGUAGE_FIRST + 1, and "40" is numbers[38] with ID_LANGUAGE_FIRST + 39.
    // These 40 consecutive ids must stay free of other commands.
    for (int i = 2; i <= 40; ++i)
        m.push_back(Item(ID_LANGUAGE_FIRST + i - 1, numbers[i - 2].c_str(), kCheckable));
    // Starts inside the Language popup that is still open: the first End closes Language, the
    // second closes Options, and only then does Help begin at the top level.
    const std::vector<SMenuLine> tail = {
        Sep(),
        Item(ID_MORE_LANGUAGES, "&More languages (Internet)..."),
        End(),
        End(),

        Popup("&Help"),
        Item(ID_HELP_INDEX, "&Index..."),
        Item(ID_INTERACTIVE_TOUR, "Interactive &Tour..."),
        Item(ID_WELCOME_SCREEN, "&Welcome Screen..."),
        Sep(),
        Item(ID_HOMEPAGE, "&Homepage (Internet)..."),
        Item(ID_SUPPORT, "Technical &Support (Internet)..."),
        Item(ID_CHECK_UPDATE, "Check for &Update..."),
        Sep(),
        Item(ID_CREDITS, "&Credits..."),
        Item(ID_APP_ABOUT, "&About...\tAlt+F1"),
        End(),
    };
    m.insert(m.end(), tail.begin(), tail.end());
    return m;
}

}  // namespace

// The static is initialized once, even if several threads make the first call together.
const std::vector<SMenuLine>& MainMenu() {
    static const std::vector<SMenuLine> menu = BuildMainMenu();
    return menu;
}

// Everything sits inside one outer popup, "OBJECT", which the single End in the last part closes.
// The object commands follow the View submenu and its separator.
const std::vector<SMenuLine>& ObjectMenu() {
    static const std::vector<SMenuLine> menu = Join({{
                                                         Popup("OBJECT"),
                                                         Popup("&View"),
                                                         Item(ID_OBJECTS_VIEW_LIST, "&List", kCheckable),
                                                         Item(ID_OBJECTS_VIEW_ICONS, "&Icons", kCheckable),
                                                         End(),
                                                         Sep(),
                                                     },
                                                     ObjectCommandLines(),
                                                     {End()}});
    return menu;
}

// Each row gives the modifiers, the key and the command id it sends. Several commands have two
// rows, such as redo with Ctrl+Y and Ctrl+Shift+Z. Function keys count from F1, so the offset is
// one less than the key's number: kKeyF1 + 2 is F3.
const std::vector<SAccelerator>& MainAccelerators() {
    static const std::vector<SAccelerator> table = [] {
        std::vector<SAccelerator> t = {
            {kCtrl, 'Z', ID_EDIT_UNDO},
            {kCtrl | kShift, 'Z', ID_EDIT_REDO},
            {kCtrl, 'Y', ID_EDIT_REDO},
            {kCtrl, 'N', ID_NEW_PROJECT},
            {kCtrl, 'O', ID_OPEN_PROJECT},
            {0, kKeyF1 + 2, ID_OPEN_PROJECT},
            {kCtrl, 'S', ID_SAVE_PROJECT},
            {0, kKeyF1 + 1, ID_SAVE_PROJECT},
            {kCtrl | kShift, 'S', ID_SAVE_PROJECT_AS},
            {kAlt, kKeyF1, ID_APP_ABOUT},
            {0, kKeyF1 + 3, ID_RENDER_PREVIEW},
            {kCtrl, '=', ID_ZOOM_IN},
            {kCtrl, '-', ID_ZOOM_OUT},
            {0, kKeyF1 + 6, ID_OPEN_LAST_SAVED},
            {0, kKeyF1 + 4, ID_SAVE_IMAGE},
            {0, kKeyF1 + 5, ID_SAVE_ANIMATION},
        };
        // Alt+1 to Alt+9 select objects by position: n = 1 gives '1' with ID_SELECT_OBJECT_FIRST,
        // n = 9 gives '9' with that id plus 8. The nine ids must therefore be consecutive.
        for (int n = 1; n <= 9; ++n) t.push_back({kAlt, '0' + n, ID_SELECT_OBJECT_FIRST + n - 1});
        return t;
    }();
    return table;
}

// Template 102: a row of 36 x 34 buttons on top (six on the left, three at the start of the preview
// column, the progress bar, three at the right edge); below it the left pane (list buttons, object
// list, horizontal splitter, tabs), the vertical splitter and the preview.
const std::vector<SControlRect>& MainDialogControls() {
    // Rectangles are x, y, width and height in dialog units; DluToPixelsX and DluToPixelsY turn
    // such units into pixels.
    static const std::vector<SControlRect> controls = [] {
        // kPane is where the left pane ends and the vertical splitter starts. The middle buttons,
        // progress bar, list, tabs and preview are all placed from it, so changing it moves them
        // together.
        constexpr int kButton = 36, kButtonH = 34, kPane = 222;
        std::vector<SControlRect> c;
        const int left[] = {IDC_NEW_PROJECT, IDC_OPEN_PROJECT, IDC_SAVE_PROJECT,
                            IDC_UNDO,        IDC_REDO,         IDC_HOMEPAGE};
        // Buttons touch without a gap: x runs 2, 38, 74 and so on to 182, and the last ends at
        // 218, just short of kPane at 222.
        for (int i = 0; i < 6; ++i) c.push_back({left[i], 2 + i * kButton, 1, kButton, kButtonH});
        const int middle[] = {IDC_SAVE_IMAGE, IDC_SAVE_ANIMATION, IDC_OPEN_LAST_SAVED};
        for (int i = 0; i < 3; ++i) c.push_back({middle[i], kPane + 4 + i * kButton, 1, kButton, kButtonH});
        // Placed from the right edge: the three start 110, 74 and 38 units before the dialog's
        // width, so the last one ends 2 units inside it.
        const int right[] = {IDC_RENDER_PREVIEW, IDC_ZOOM_IN, IDC_ZOOM_OUT};
        for (int i = 0; i < 3; ++i)
            c.push_back({right[i], kMainDialogWidthDlu - 2 - (3 - i) * kButton, 1, kButton, kButtonH});
        // Starts 6 units after the middle buttons: 222 + 4 + 108 + 6 = 340. The bar's width is
        // what remains up to 6 units before the right buttons, kMainDialogWidthDlu - 456, so the
        // dialog has to be wider than 456 units. At y 14 and 8 high, the bar is centred on the
        // button row.
        const int progressX = kPane + 4 + 3 * kButton + 6;
        c.push_back({IDC_PROGRESS, progressX, 14, kMainDialogWidthDlu - 2 - 3 * kButton - 6 - progressX, 8});
        // The list buttons sit above the list; the first fixes the row's height and gap.
        const int listButtons[] = {IDC_OBJECT_ADD,    IDC_OBJECT_DUPLICATE, IDC_OBJECT_DELETE,
                                   IDC_OBJECT_RENAME, IDC_OBJECT_UP,        IDC_OBJECT_DOWN};
        // A step of 20 with a width of 19 leaves a gap of 1 unit. The row ends at y 56, 2 units
        // above the list.
        for (int i = 0; i < 6; ++i) c.push_back({listButtons[i], 2 + i * 20, 38, 19, 18});
        // The list, splitter and tabs stack without gaps: 58 + 96 = 154 and 154 + 4 = 158. A new
        // height for one means moving those below it, and the 160 in the tabs' height, which
        // leaves 2 units at the bottom.
        c.push_back({IDC_OBJECT_LIST, 2, 58, kPane - 2, 96});
        c.push_back({IDC_SPLITTER_HORZ, 2, 154, kPane - 2, 4});
        c.push_back({IDC_TABS, 2, 158, kPane - 2, kMainDialogHeightDlu - 160});
        c.push_back({IDC_SPLITTER_VERT, kPane, 38, 3, kMainDialogHeightDlu - 40});
        // Begins where the 3 unit splitter ends, at 225. The 5 taken off the width is the splitter
        // plus a right margin of 2, and the height ends level with the tabs.
        c.push_back({IDC_PREVIEW, kPane + 3, 38, kMainDialogWidthDlu - kPane - 5, kMainDialogHeightDlu - 40});
        return c;
    }();
    return controls;
}

// A horizontal dialog unit is a quarter of the font's average character width, taken here as 6
// pixels. Adding 2 before dividing by 4 rounds to the nearest pixel for values from zero up: 36
// gives 218 / 4 = 54, and 1 gives 2. Position and width converted apart can differ by a pixel from
// a converted right edge: 1 and 1 give 2 + 2, while 2 gives 3.
int DluToPixelsX(int dlu) {
    return (dlu * 6 + 2) / 4;
}
// A vertical unit is an eighth of the character height, here 13 pixels; adding 4 rounds to
// nearest. 34 gives 446 / 8 = 55.
int DluToPixelsY(int dlu) {
    return (dlu * 13 + 4) / 8;
}

// Maps the icon names used in the button tables to picture files. A file name can't be derived
// from its icon name: T_RENDER is t_preview.svg and T_ZOOM_IN is t_zoomin.svg.
const std::vector<SIconFile>& MainIconFiles() {
    static const std::vector<SIconFile> icons = {
        {"T_WIZARD", "t_wizard.svg"},
        {"T_OPEN", "t_open.svg"},
        {"T_SAVE_PROJECT", "t_save_project.svg"},
        {"T_UNDO", "t_undo.svg"},
        {"T_REDO", "t_redo.svg"},
        {"T_SUPPORT", "t_support.svg"},
        {"T_HELP", "t_help.svg"},
        {"T_HOMEPAGE", "t_homepage.svg"},
        {"T_OPEN_LAST", "t_open_last.svg"},
        {"T_WEB_SEARCH", "t_web_search.svg"},
        {"T_SAVE_IMAGE", "t_save_image.svg"},
        {"T_SAVE_ANI", "t_save_ani.svg"},
        {"T_OPEN_LAST_IMAGE", "t_open_last_image.svg"},
        {"T_RENDER", "t_preview.svg"},
        {"T_ZOOM_IN", "t_zoomin.svg"},
        {"T_ZOOM_OUT", "t_zoomout.svg"},
        {"ADD_24", "add_24.svg"},
        {"DELETE_24", "delete_24.svg"},
        {"DUPLICATE_24", "duplicate_24.svg"},
        {"RENAME_24", "rename_24.svg"},
        {"UP_24", "up_24.svg"},
        {"DOWN_24", "down_24.svg"},
        {"BROWSE_24", "browse_24.svg"},
        {"COPY_TO_CLIP_24", "copy_to_clip_24.svg"},
        {"CROP_24", "crop_24.svg"},
        {"GRADIENT_24", "gradient_24.svg"},
        {"RELOAD_24", "reload_24.svg"},
        {"MENU_24", "menu_24.svg"},
        {"TIP_32", "tip_32.svg"},
        {"IMAGE_48", "image_48.svg"},
        {"I_WIZARD", "i_wizard_lumivex.svg"},
    };
    return icons;
}

// The middle string has to match a name in MainIconFiles exactly; it is plain text, so the
// compiler won't notice a misspelling.
const std::vector<SButtonIcon>& ListButtonIcons() {
    static const std::vector<SButtonIcon> buttons = {
        {IDC_OBJECT_ADD, "ADD_24", "Add"},          {IDC_OBJECT_DUPLICATE, "DUPLICATE_24", "Duplicate"},
        {IDC_OBJECT_DELETE, "DELETE_24", "Delete"}, {IDC_OBJECT_RENAME, "RENAME_24", "Rename"},
        {IDC_OBJECT_UP, "UP_24", "Move Up"},        {IDC_OBJECT_DOWN, "DOWN_24", "Move Down"},
    };
    return buttons;
}

// Covers the twelve buttons of the top row, leaving out the progress bar. The shortcuts in the
// texts repeat the keys of MainAccelerators by hand. T_OPEN_LAST_IMAGE and T_OPEN_LAST are
// separate icons, and this table uses the first.
const std::vector<SButtonIcon>& ToolbarButtonIcons() {
    static const std::vector<SButtonIcon> buttons = {
        {IDC_NEW_PROJECT, "T_WIZARD", "New Project (Ctrl+N)"},
        {IDC_OPEN_PROJECT, "T_OPEN", "Open Project (Ctrl+O)"},
        {IDC_SAVE_PROJECT, "T_SAVE_PROJECT", "Save Project (Ctrl+S)"},
        {IDC_UNDO, "T_UNDO", "Undo (Ctrl+Z)"},
        {IDC_REDO, "T_REDO", "Redo (Ctrl+Y)"},
        {IDC_HOMEPAGE, "T_HOMEPAGE", "Homepage"},
        {IDC_SAVE_IMAGE, "T_SAVE_IMAGE", "Save Image (F5)"},
        {IDC_SAVE_ANIMATION, "T_SAVE_ANI", "Save Animation (F6)"},
        {IDC_OPEN_LAST_SAVED, "T_OPEN_LAST_IMAGE", "Open Last Saved (F7)"},
        {IDC_RENDER_PREVIEW, "T_RENDER", "Render Preview (F4)"},
        {IDC_ZOOM_IN, "T_ZOOM_IN", "Zoom In (Ctrl+Plus)"},
        {IDC_ZOOM_OUT, "T_ZOOM_OUT", "Zoom Out (Ctrl+Minus)"},
    };
    return buttons;
}

// The two strings of a pair are not interchangeable: they agree in five rows, but the third pairs
// "Model" with "Camera".
const std::vector<STabCaption>& TabCaptions() {
    static const std::vector<STabCaption> tabs = {
        {"Design", "Design"}, {"Transformation", "Transformation"}, {"Model", "Camera"}, {"Light", "Light"},
        {"Shadow", "Shadow"}, {"Reflection", "Reflection"},
    };
    return tabs;
}

}  // namespace res
