// Window, menu, command and accelerator ids of the main window. The numbers are kept as the program has
// always used them: language files and the tour key their texts and steps by them.
#pragma once

namespace res {

// Windows.
inline constexpr int IDD_PELLANOR_DIALOG = 102;  // the main window; also its accelerator table
inline constexpr int IDR_MAINMENU = 4;
inline constexpr int IDR_OBJECT_MENU = 297;

// Controls of the main window.
inline constexpr int IDC_PREVIEW = 1000;
inline constexpr int IDC_TABS = 1001;
inline constexpr int IDC_PROGRESS = 1113;
inline constexpr int IDC_RENDER_PREVIEW = 1114;
inline constexpr int IDC_SAVE_IMAGE = 1115;
inline constexpr int IDC_SAVE_ANIMATION = 1116;
inline constexpr int IDC_ZOOM_IN = 1117;
inline constexpr int IDC_ZOOM_OUT = 1118;
inline constexpr int IDC_OPEN_LAST_SAVED = 1119;
// The IDC_ ids of the buttons and the ID_ ids of the commands are separate numbers even where the
// names match: this one is 1196, ID_NEW_PROJECT is 32773. Code that turns a click into a command
// has to map one to the other.
inline constexpr int IDC_NEW_PROJECT = 1196;
inline constexpr int IDC_OPEN_PROJECT = 1197;
inline constexpr int IDC_SAVE_PROJECT = 1198;
// Control ids need to be unique only within their own window. CAboutDlg has an IDC_HOMEPAGE of its
// own, 1123, and its IDC_STARTUP is 1209, the number of IDC_OBJECT_DOWN here.
inline constexpr int IDC_HOMEPAGE = 1199;
inline constexpr int IDC_OBJECT_ADD = 1205;
inline constexpr int IDC_OBJECT_DELETE = 1206;
inline constexpr int IDC_OBJECT_LIST = 1207;
inline constexpr int IDC_OBJECT_UP = 1208;
inline constexpr int IDC_OBJECT_DOWN = 1209;
inline constexpr int IDC_OBJECT_RENAME = 1210;
inline constexpr int IDC_OBJECT_DUPLICATE = 1211;
inline constexpr int IDC_SPLITTER_HORZ = 1263;
inline constexpr int IDC_SPLITTER_VERT = 1264;
inline constexpr int IDC_UNDO = 1285;
inline constexpr int IDC_REDO = 1286;

// Page templates.
inline constexpr int IDD_PROJECT_PAGE = 9;
inline constexpr int IDD_CAMERA_PAGE = 131;
inline constexpr int IDD_SHADOW_PAGE = 136;
inline constexpr int IDD_REFLECTION_PAGE = 137;
inline constexpr int IDD_DESIGN_PAGE = 138;
inline constexpr int IDD_LIGHT_PAGE = 139;
inline constexpr int IDD_TRANSFORMATION_PAGE = 198;

// Commands.
inline constexpr int ID_APP_ABOUT = 32771;
inline constexpr int ID_APP_EXIT = 32772;
inline constexpr int ID_NEW_PROJECT = 32773;
inline constexpr int ID_OPEN_PROJECT = 32774;
inline constexpr int ID_SAVE_PROJECT = 32775;
inline constexpr int ID_SAVE_PROJECT_AS = 32776;
inline constexpr int ID_HOMEPAGE = 32778;
inline constexpr int ID_SAVE_IMAGE = 32782;
// Ten consecutive ids. 32782 just below is ID_SAVE_IMAGE, so the block cannot grow downwards.
inline constexpr int ID_RECENT_PROJECT_FIRST = 32783;  // .. 32792
// Room for 40 languages (32834 - 32795 + 1). Only 32835 is free before ID_SUPPORT.
inline constexpr int ID_LANGUAGE_FIRST = 32795;        // .. 32834
inline constexpr int ID_LANGUAGE_LAST = 32834;
inline constexpr int ID_SUPPORT = 32836;
inline constexpr int ID_TUTORIALS = 32840;  // no menu item: the welcome screen sends it
inline constexpr int ID_WELCOME_SCREEN = 32841;
inline constexpr int ID_RENDER_PREVIEW = 32851;
inline constexpr int ID_AUTO_PREVIEW = 32853;
inline constexpr int ID_SAVE_ANIMATION = 32858;
inline constexpr int ID_COMMAND_LINE_HELP = 32859;  // no menu item
inline constexpr int ID_ZOOM_IN = 32866;
inline constexpr int ID_ZOOM_OUT = 32868;
inline constexpr int ID_CHECK_UPDATE = 32871;
inline constexpr int ID_CHECK_UPDATE_AT_STARTUP = 32872;
// Alt+n is this id plus n - 1, so Alt+9 gives 32883. The next number is ID_OBJECT_ADD, which
// leaves no room for a tenth.
inline constexpr int ID_SELECT_OBJECT_FIRST = 32875;  // Alt+1 .. Alt+9
inline constexpr int ID_SELECT_OBJECT_LAST = 32883;
inline constexpr int ID_OBJECT_ADD = 32884;
inline constexpr int ID_OBJECT_DELETE = 32885;
inline constexpr int ID_OBJECT_RENAME = 32886;
inline constexpr int ID_OBJECT_UP = 32887;
inline constexpr int ID_OBJECT_DOWN = 32888;
inline constexpr int ID_OBJECT_DUPLICATE = 32889;
// The other ID_TEXTURE_ ids lie inside this range of 54, so a range test catches them too.
// ID_OBJECT_DUPLICATE and ID_OBJECTS_VIEW_LIST border it directly: a new texture command needs a
// free number within.
inline constexpr int ID_TEXTURE_FIRST = 32890;  // .. 32943, handled by the Design page
inline constexpr int ID_TEXTURE_VIEW_DETAILS = 32891;
inline constexpr int ID_TEXTURE_IMAGE = 32896;
// At most 12 folders fit before the recent images begin at 32911.
inline constexpr int ID_TEXTURE_RECENT_FOLDER_FIRST = 32899;
// At most 19 images fit before ID_TEXTURE_COLOR at 32930.
inline constexpr int ID_TEXTURE_RECENT_IMAGE_FIRST = 32911;
inline constexpr int ID_TEXTURE_COLOR = 32930;
inline constexpr int ID_TEXTURE_RECOMMENDED_SIZE = 32933;
inline constexpr int ID_TEXTURE_LAST = 32943;
inline constexpr int ID_OBJECTS_VIEW_LIST = 32944;
inline constexpr int ID_OBJECTS_VIEW_ICONS = 32945;
inline constexpr int ID_MODELS_EXPAND = 32946;
inline constexpr int ID_MODELS_VIEW_LIST = 32947;
inline constexpr int ID_MODELS_VIEW_ICONS = 32948;
inline constexpr int ID_OPEN_LAST_SAVED = 32949;
inline constexpr int ID_MORE_LANGUAGES = 32950;
inline constexpr int ID_RECOMMENDED_TEXTURE_SIZES = 32951;
inline constexpr int ID_BATCH_PROCESSING = 32952;
inline constexpr int ID_CREDITS = 32964;
// Sixteen ids; ID_INTERACTIVE_TOUR follows at once, so a seventeenth folder would start the tour.
inline constexpr int ID_RECENT_FOLDER_FIRST = 32965;  // .. 32980
inline constexpr int ID_INTERACTIVE_TOUR = 32981;
// Undo, redo and help index carry MFC's standard command numbers, far above the block that starts
// at 32771.
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_EDIT_REDO = 57644;
inline constexpr int ID_HELP_INDEX = 57666;

}  // namespace res
