/*
 * Drives the colour picker button, its popup and the colour selector field with simulated mouse
 * and key input, then checks the resulting colours, notifications and stored history. The popup
 * runs a modal loop, so a test cannot act on it after the opening call. It creates a PopupWatcher
 * first, whose timer fires inside that loop and runs the test's action, and the action has to
 * close the popup before the opening call can return. CPickerWindow supplies the host dialog and
 * records what the controls send. The popup tests share one settings section and therefore begin
 * with ResetHistory.
 */
#include <gtest/gtest.h>

#include <functional>

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "controls/color_selector_st.h"
#include "controls/colour_picker_xp.h"
#include "controls/colour_popup_xp.h"
#include "controls/dpi_support.h"
#include "controls/edit_ex.h"
#include "platform/registry.h"
#include "ui_support/ui_support.h"

namespace {

constexpr const char* kSection = "Custom colors";
// In the COLORREF layout red is the low byte, so this value is 0x0080FF, while the popup's hex
// field spells the same colour red first, as FF8000.
constexpr COLORREF kOrange = RGB(0xFF, 0x80, 0x00);
// First of five consecutive ids: picker i gets ID_PICKER + i, so the row uses 2001 to 2005.
enum { ID_PICKER = 2001 };

// Runs `action` once a colour popup shows modally (from inside its modal loop).
class PopupWatcher : public wxTimer {
public:
    // The timer repeats every 20 ms until Notify finds a popup, so a watcher may be created well
    // before the popup opens. It has to outlive the modal run it serves.
    explicit PopupWatcher(std::function<void(CColourPopupXP*)> action) : m_action(std::move(action)) {
        Start(20);
    }
    void Notify() override {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* popup = dynamic_cast<CColourPopupXP*>(w);
            if (!popup || !popup->IsShown() || !popup->IsModal()) continue;
            // The timer must stop before events are pumped. Otherwise it could fire again during
            // the pumping or the action and run the action a second time on the same popup.
            Stop();
            PumpEvents(60);
            m_action(popup);
            ran = true;
            // Leaves the loop at once, because the action may have closed the popup and changed
            // the list being walked.
            return;
        }
    }
    // Stays false when no modal popup appeared, which tells a test that its checks inside the
    // action never ran.
    bool ran = false;

private:
    std::function<void(CColourPopupXP*)> m_action;
};

// Shows a top-level window where it was asked to go (the test display has no window manager, and the
// toolkit maps a window at the origin while believing its position).
void ShowPlaced(wxTopLevelWindow* window) {
    const wxPoint at = window->GetPosition();
    window->Show();
    PumpEvents(40);
    // The one-pixel detour makes the second Move a real change of position. A Move straight to the
    // position the toolkit already believes in could be dropped as no change.
    window->Move(at + wxPoint(1, 0));
    window->Move(at);
    window->Raise();
    PumpEvents(40);
}

// Fills each history slot with white and selects edit mode 0, RGB. Later checks rely on the
// filler: 0xFFFFFF in a slot means that nothing was pushed into it.
void ResetHistory() {
    for (int i = 0; i < kPopupHistoryCount; ++i) WriteProfileInt(kSection, HistoryValueName(i), 0xFFFFFF);
    WriteProfileInt(kSection, kColourModeValue, 0);
    CColourPopupXP::SetDefaultSection(kSection);
}

// Hands the key to the window's handler directly, so it needs no keyboard focus and has been
// handled when the call returns. Callers can check the effect on the next line.
void SendKey(wxWindow* target, int key) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key;
    event.SetEventObject(target);
    target->GetEventHandler()->ProcessEvent(event);
}

// A dialog with a row of colour pickers (the states of the screenshots) and a colour field.
struct CPickerWindow {
    wxDialog* dialog = nullptr;
    CColourPickerXP* pickers[5] = {};
    CColorSelectorST* selector = nullptr;
    // Counts button commands of the first picker only; the other four have different ids.
    int commands = 0;
    // Every colour notification in order of arrival, with the colour it carried. Tests clear the
    // list between two openings to count each one separately.
    std::vector<std::pair<wxEventType, COLORREF>> events;

    CPickerWindow() {
        auto px = [](int v) { return ScaleX(nullptr, v); };
        dialog = new wxDialog(nullptr, wxID_ANY, "Colour pickers", wxPoint(px(40), px(40)), wxSize(px(520), px(300)));
        dialog->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
        const char* const names[5] = {"Normal", "Hot", "Pressed", "Focused", "Disabled"};
        const COLORREF colours[5] = {RGB(200, 30, 30), RGB(30, 160, 60), RGB(40, 80, 220), RGB(250, 200, 0),
                                     RGB(120, 120, 120)};
        for (int i = 0; i < 5; ++i) {
            // Columns are 100 units apart and pickers 90 wide, so the last one spans 410 to 500
            // inside the 520-unit dialog. All measures pass through px, which keeps the
            // proportions at other scales.
            new wxStaticText(dialog, wxID_ANY, names[i], wxPoint(px(10 + i * 100), px(10)));
            pickers[i] = new CColourPickerXP(dialog, ID_PICKER + i, wxPoint(px(10 + i * 100), px(30)),
                                             wxSize(px(90), px(26)));
            pickers[i]->SetColor(colours[i]);
        }
        selector = new CColorSelectorST(dialog, 2100, wxPoint(px(10), px(80)), wxSize(px(300), px(200)));
        selector->SetOrientation(0, false);
        CColorHsl colour;
        colour.SetHls(200, 0.4, 0.8);
        selector->SetColorHsl(colour, false);
        dialog->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
            if (e.GetId() == ID_PICKER) ++commands;
        });
        for (const auto* type : {&EVT_COLOUR_SELCHANGE, &EVT_COLOUR_DROPDOWN, &EVT_COLOUR_CLOSEUP,
                                 &EVT_COLOUR_SELENDOK, &EVT_COLOUR_SELENDCANCEL})
            dialog->Bind(*type, [this](wxCommandEvent& e) {
                // The notifications carry their colour in the event's extra long.
                events.emplace_back(e.GetEventType(), static_cast<COLORREF>(e.GetExtraLong()));
            });
        ShowPlaced(dialog);
    }
    ~CPickerWindow() {
        // Destroy only schedules the deletion of a top-level window. Pumping events here lets it
        // happen while the members that the bound handlers reach through this still exist.
        dialog->Destroy();
        PumpEvents(20);
    }
    int Count(wxEventType type) const {
        return static_cast<int>(std::count_if(events.begin(), events.end(), [type](auto& e) { return e.first == type; }));
    }
    // Puts pickers 1 to 4 into their states at the same time and leaves picker 0 normal. The hover
    // and the press are events sent straight to the controls, since one real pointer could not
    // produce both at once.
    void ShowStates() {
        wxMouseEvent enter(wxEVT_ENTER_WINDOW);
        pickers[1]->GetEventHandler()->ProcessEvent(enter);
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        pickers[2]->GetEventHandler()->ProcessEvent(down);
        pickers[3]->SetFocus();
        pickers[4]->Disable();
        PumpEvents(50);
    }
    void EndStates() {
        wxMouseCaptureLostEvent lost;
        pickers[2]->GetEventHandler()->ProcessEvent(lost);
        // The capture-lost event was only simulated, so the control may still hold the real
        // capture. wxWidgets does not allow a window to be destroyed with the capture, nor a
        // release without it, hence the check.
        if (pickers[2]->HasCapture()) pickers[2]->ReleaseMouse();
    }
};

// Moves the real pointer, in screen coordinates, and pumps events before clicking so that the
// window below has seen the pointer arrive.
void ClickAt(const wxPoint& screen, int button = wxMOUSE_BTN_LEFT) {
    wxUIActionSimulator sim;
    sim.MouseMove(screen);
    PumpEvents(40);
    sim.MouseClick(button);
    PumpEvents(60);
}

}  // namespace

TEST(ColourPickerXP, ShotsOfTheStates) {
    CPickerWindow w;
    w.ShowStates();
    EXPECT_TRUE(w.pickers[1]->IsHot());
    EXPECT_TRUE(w.pickers[2]->IsPressed());
    SaveShot(w.dialog, "colour_picker_states");
    w.EndStates();
    EXPECT_FALSE(w.pickers[2]->IsPressed()) << "capture loss ends the press";
}

// Draws the same five states for the picture only, without checking the flags again.
TEST(ColourPickerXP, ShotsOfTheStates_Dpi144) {
    CPickerWindow w;
    w.ShowStates();
    SaveShot(w.dialog, "colour_picker_states");
    w.EndStates();
}

TEST(ColourPickerXP, HexEntryGivesOrangeFirstInTheHistoryAndEscapeLaterChangesNothing) {
    ResetHistory();
    CPickerWindow w;
    CColourPickerXP* picker = w.pickers[0];
    const wxRect pickerRect = picker->GetScreenRect();
    wxRect popupRect;
    bool wasPressed = false;
    {
        // Has to exist before the click: the popup's modal loop runs inside the event pumping that
        // follows it, and nothing else would close the popup.
        PopupWatcher watcher([&](CColourPopupXP* popup) {
            popupRect = popup->GetScreenRect();
            wasPressed = picker->IsPopupOpen();
            SaveShot(popup, "colour_popup");
            auto* hex = dynamic_cast<CEditEx*>(popup->FindWindow(IDC_COLOUR_HEX));
            ASSERT_NE(hex, nullptr);
            hex->SetFocus();
            hex->SelectAll();
            PumpEvents(40);
            wxUIActionSimulator sim;
            sim.Text("FF8000");
            PumpEvents(80);
            if (hex->GetText() != "FF8000") {  // no keyboard focus on this display: type through the control
                // ChangeValue empties the field without a text event, so the popup reacts only to
                // the text written next.
                hex->ChangeValue("");
                hex->WriteText("FF8000");
            }
            // The selector must follow the typed text before Return is sent; accepting comes after
            // that.
            EXPECT_EQ(popup->GetSelectorColor(), kOrange);
            SendKey(popup, WXK_RETURN);
        });
        ClickAt(pickerRect.GetPosition() + wxPoint(pickerRect.width / 3, pickerRect.height / 2));
        PumpEvents(100);
        EXPECT_TRUE(watcher.ran);
    }
    EXPECT_TRUE(wasPressed);
    EXPECT_GE(popupRect.y, pickerRect.GetBottom()) << "the popup drops below its button";
    EXPECT_EQ(popupRect.x, pickerRect.x);
    EXPECT_FALSE(picker->IsPopupOpen());
    EXPECT_EQ(picker->GetColor(), kOrange);
    EXPECT_EQ(CColourPopupXP::History()[0], kOrange);
    EXPECT_EQ(static_cast<COLORREF>(GetProfileInt(kSection, "HISTORY_COLOR_0", 0)), kOrange);
    EXPECT_EQ(w.Count(EVT_COLOUR_DROPDOWN), 1);
    EXPECT_EQ(w.Count(EVT_COLOUR_SELENDOK), 1);
    // Leaves time for a second command to arrive, so that the count of 1 below means something.
    PumpEvents(50);
    EXPECT_EQ(w.commands, 1) << "a new colour ends with one button command and no new popup";

    // The next opening: Escape changes nothing.
    w.events.clear();
    {
        PopupWatcher watcher([&](CColourPopupXP* popup) {
            EXPECT_EQ(popup->GetCurrentItem(), 0) << "orange is the first history swatch";
            SendKey(popup, WXK_ESCAPE);
        });
        // Returns only after the popup has closed, so the results can be checked directly
        // afterwards.
        picker->OpenPopup();
        EXPECT_TRUE(watcher.ran);
    }
    EXPECT_EQ(picker->GetColor(), kOrange);
    EXPECT_EQ(CColourPopupXP::History()[0], kOrange);
    EXPECT_EQ(CColourPopupXP::History()[1], 0xFFFFFFu);
    EXPECT_EQ(w.Count(EVT_COLOUR_SELENDCANCEL), 1);
    EXPECT_EQ(w.Count(EVT_COLOUR_SELENDOK), 0);
    // Unlike the event list, this counter was not cleared: 1 is still the command from the first
    // opening.
    EXPECT_EQ(w.commands, 1);
}

// A press on another window of the program cancels the popup like Escape: the picker gets its initial
// colour back after a hovered swatch previewed another, the history stays, and the edit mode is written.
TEST(ColourPickerXP, PressOutsideThePopupCancelsIt) {
    ResetHistory();
    WriteProfileInt(kSection, "HISTORY_COLOR_0", static_cast<int>(kOrange));
    WriteProfileInt(kSection, kColourModeValue, 7);  // not a mode: the popup writes its own back
    CPickerWindow w;
    CColourPickerXP* picker = w.pickers[0];
    // Makes the picker take over the hovered colour while the popup is open; the preview and its
    // undoing depend on it.
    picker->SetTrackSelection(true);
    const COLORREF initial = picker->GetColor();
    COLORREF previewed = kColourInvalid;
    bool pressedOutside = false;
    bool closedByThePress = false;
    {
        PopupWatcher watcher([&](CColourPopupXP* popup) {
            // Hover a standard swatch: the picker previews it.
            popup->SetHotItem(kPopupHistoryCount + 3);
            PumpEvents(30);
            previewed = picker->GetColor();
            // A point of the picker window that the popup does not cover.
            const wxRect popupRect = popup->GetScreenRect();
            // Shrinking by 8 pixels moves the corners off the window's edge, so the press lands
            // inside the dialog.
            const wxRect window = w.dialog->GetScreenRect().Deflate(8);
            for (const wxPoint& p : {window.GetTopRight(), window.GetBottomRight(), window.GetBottomLeft(),
                                     window.GetTopLeft()}) {
                // Takes the first corner that the popup leaves free and presses once there. A
                // press on the popup itself would not test the cancelling.
                if (popupRect.Contains(p)) continue;
                pressedOutside = true;
                ClickAt(p);
                break;
            }
            // The popup ends its modal run on the press itself (it is destroyed only after that run).
            closedByThePress = pressedOutside && PumpUntil([&] { return !popup->IsModal(); }, 10000);
            // When the press did not close it, the test does not stay in the popup.
            if (!closedByThePress && popup->IsShown() && !popup->IsBeingDeleted()) SendKey(popup, WXK_ESCAPE);
        });
        picker->OpenPopup();
        EXPECT_TRUE(watcher.ran);
    }
    ASSERT_TRUE(pressedOutside) << "the popup covers the whole test window";
    EXPECT_TRUE(closedByThePress) << "the press outside left the popup open";
    EXPECT_NE(previewed, initial) << "hovering a swatch previews it";
    EXPECT_EQ(w.Count(EVT_COLOUR_SELENDCANCEL), 1) << "the press outside did not cancel the popup";
    EXPECT_EQ(w.Count(EVT_COLOUR_SELENDOK), 0);
    EXPECT_EQ(picker->GetColor(), initial);
    EXPECT_FALSE(picker->IsPopupOpen());
    EXPECT_EQ(CColourPopupXP::History()[0], kOrange);
    EXPECT_EQ(CColourPopupXP::History()[1], 0xFFFFFFu);
    EXPECT_EQ(static_cast<COLORREF>(GetProfileInt(kSection, "HISTORY_COLOR_0", 0)), kOrange);
    // The invalid mode 7 has been replaced by 0, so the popup fell back to RGB and stored that
    // even though it was cancelled.
    EXPECT_EQ(GetProfileInt(kSection, kColourModeValue, -1), 0);
    EXPECT_EQ(w.commands, 0);
}

TEST(ColourPickerXP, KeysOpenThePopupAndAcceptingTheSameColourSendsNoCommand) {
    ResetHistory();
    CPickerWindow w;
    CColourPickerXP* picker = w.pickers[0];
    picker->SetColor(RGB(0xFF, 0, 0));
    picker->SetFocus();
    PumpEvents(30);
    int opened = 0;
    for (const int key : {WXK_DOWN, WXK_F4, WXK_UP}) {
        // Each key needs a new watcher, because a watcher stops for good after its first popup.
        // For Up it simply finds none, and opened stays as it was.
        PopupWatcher watcher([&](CColourPopupXP* popup) {
            ++opened;
            // Red is a standard swatch: Enter on it accepts the same colour.
            popup->SetHotItem(24 + 16);
            SendKey(popup, WXK_RETURN);
        });
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key;
        picker->GetEventHandler()->ProcessEvent(event);
        PumpEvents(30);
    }
    EXPECT_EQ(opened, 2) << "Down and F4 open the popup, Up does nothing";
    PumpEvents(40);
    // Accepting is reported both times, although the colour is unchanged; only the button command
    // depends on a real change.
    EXPECT_EQ(w.Count(EVT_COLOUR_SELENDOK), 2);
    EXPECT_EQ(w.Count(EVT_COLOUR_CLOSEUP), 2);
    EXPECT_EQ(w.commands, 0);
    EXPECT_EQ(CColourPopupXP::History()[0], 0xFFFFFFu) << "a standard colour stays out of the history";
}

TEST(ColourPopupXP, ArrowKeysHistoryModeAndPlacementAboveStaysOnScreen) {
    ResetHistory();
    CPickerWindow w;
    // Asked to open at the bottom of the screen: it goes above its owner and stays on the screen.
    const wxRect work = GetMonitorWorkArea(w.dialog);
    // The owner ends one row above the last row of the work area. With rows 0 to 599 it covers 579
    // to 598 and the popup is asked to open at 599. There is no room below, so its last row must
    // become 578.
    const wxRect owner(work.x + 10, work.GetBottom() - 20, 50, 20);
    auto* popup = new CColourPopupXP(wxPoint(owner.x, owner.GetBottom() + 1), RGB(1, 2, 3), RGB(0, 0, 0),
                                     w.pickers[0], "Automatic", "More Colors...", "History", kSection, owner);
    const wxRect rect = popup->GetScreenRect();
    EXPECT_EQ(rect.GetBottom() + 1, owner.y);
    EXPECT_GE(rect.y, work.y);
    PopupWatcher watcher([&](CColourPopupXP* p) {
        // RGB(1, 2, 3) matches none of the swatches, so the popup starts on its preview item.
        EXPECT_EQ(p->GetCurrentItem(), kItemPreview);
        SendKey(p, WXK_DOWN);  // from the preview item (nothing hot) to the automatic item
        EXPECT_EQ(p->GetHotItem(), kItemAutomatic);
        // Two more steps lead from the automatic item to swatch 0, so one further stop lies
        // between them. Right then moves along the row from 0 to 1.
        SendKey(p, WXK_DOWN);
        SendKey(p, WXK_DOWN);
        EXPECT_EQ(p->GetHotItem(), 0);
        SendKey(p, WXK_RIGHT);
        EXPECT_EQ(p->GetHotItem(), 1);
        // The mode button switches the edits to HSL.
        wxCommandEvent click(wxEVT_BUTTON, IDC_COLOUR_MODE);
        p->GetEventHandler()->ProcessEvent(click);
        EXPECT_TRUE(p->IsHslMode());
        // The button names the mode it would switch to, so it reads RGB while the edits show HSL.
        EXPECT_EQ(p->FindWindow(IDC_COLOUR_MODE)->GetLabel(), "RGB");
        EXPECT_EQ(p->FindWindow(IDC_COLOUR_LETTER2)->GetLabel(), "L");
        // A typed HSL value moves the selector.
        auto* hue = dynamic_cast<CEditEx*>(p->FindWindow(IDC_COLOUR_COMPONENT1));
        auto* light = dynamic_cast<CEditEx*>(p->FindWindow(IDC_COLOUR_COMPONENT2));
        auto* sat = dynamic_cast<CEditEx*>(p->FindWindow(IDC_COLOUR_COMPONENT3));
        // The fields stand in the order hue, lightness, saturation. Hue 240 at lightness 50 and
        // full saturation is pure blue, which gives RGB(0, 0, 255) and the hex text 0000FF.
        light->SetValue("50");
        sat->SetValue("100");
        hue->SetValue("240");
        EXPECT_EQ(p->GetSelectorColor(), RGB(0, 0, 255));
        EXPECT_EQ(dynamic_cast<CEditEx*>(p->FindWindow(IDC_COLOUR_HEX))->GetText(), "0000FF");
        SaveShot(p, "colour_popup_hsl");
        SendKey(p, WXK_ESCAPE);
    });
    EXPECT_EQ(popup->RunModal(), kColourInvalid);
    EXPECT_EQ(GetProfileInt(kSection, kColourModeValue, 0), 1) << "the mode is stored also on cancel";
    EXPECT_EQ(GetProfileInt(kSection, "HISTORY_COLOR_0", 0), 0xFFFFFF);
    // Returns the shared section to RGB mode, since this popup has just stored HSL.
    WriteProfileInt(kSection, kColourModeValue, 0);
}

TEST(ColourPopupXP, Shot_Dpi144) {
    ResetHistory();
    CPickerWindow w;
    const wxRect r = w.pickers[0]->GetScreenRect();
    auto* popup = new CColourPopupXP(wxPoint(r.x, r.GetBottom() + 1), RGB(0xFF, 0x68, 0x20), RGB(0, 0, 0),
                                     w.pickers[0], "Automatic", "More Colors...", "History", kSection, r);
    PopupWatcher watcher([&](CColourPopupXP* p) {
        // Highlights a swatch so that the picture shows the hot state. Escape then closes the
        // popup without accepting it.
        p->SetHotItem(24 + 3);
        SaveShot(p, "colour_popup");
        SendKey(p, WXK_ESCAPE);
    });
    popup->RunModal();
    EXPECT_TRUE(watcher.ran);
}

TEST(ColourPopupXP, EyedropperReadsTheScreenAndEscapeOrRightButtonRestore) {
    ResetHistory();
    // A window filled with one colour, beside the popup.
    auto* frame = new wxDialog(nullptr, wxID_ANY, "Fill", wxPoint(700, 500), wxSize(300, 300));
    // As the only child of a top-level window, the panel is stretched over the whole client area,
    // so any point inside has the fill colour.
    auto* fill = new wxPanel(frame);
    fill->SetBackgroundColour(wxColour(12, 34, 56));
    ShowPlaced(frame);
    // Has to be computed after ShowPlaced, when the window is at its final place on the screen.
    const wxPoint over = fill->GetScreenRect().GetPosition() + wxPoint(60, 50);
    // Differs from the fill colour, so a restored start colour cannot be mistaken for a picked
    // one.
    const COLORREF start = RGB(200, 100, 50);

    auto openPopup = [&] {
        return new CColourPopupXP(wxPoint(600, 100), start, RGB(0, 0, 0), frame, "Automatic", "More Colors...",
                                  "History", kSection, wxRect(600, 80, 60, 20));
    };
    // Escape and the right button give back the starting colour and leave the popup open.
    {
        CColourPopupXP* popup = openPopup();
        PopupWatcher watcher([&](CColourPopupXP* p) {
            const wxRect eye = p->GetItemRect(kItemEyedropper);
            ClickAt(p->ClientToScreen(eye.GetPosition() + wxPoint(eye.width / 2, eye.height / 3)));
            ASSERT_TRUE(p->IsPicking());
            wxUIActionSimulator sim;
            sim.MouseMove(over);
            PumpEvents(80);
            EXPECT_EQ(p->GetSelectorColor(), RGB(12, 34, 56));
            // While picking, Escape ends only the pick. The popup stays open and a further Escape
            // is needed to close it.
            SendKey(p, WXK_ESCAPE);
            EXPECT_FALSE(p->IsPicking());
            EXPECT_EQ(p->GetSelectorColor(), start);
            EXPECT_TRUE(p->IsShown());

            ClickAt(p->ClientToScreen(eye.GetPosition() + wxPoint(eye.width / 2, eye.height / 3)));
            ASSERT_TRUE(p->IsPicking());
            sim.MouseMove(over);
            PumpEvents(80);
            EXPECT_EQ(p->GetSelectorColor(), RGB(12, 34, 56));
            // The pointer is over the other window at this moment, yet the click has to reach the
            // popup and cancel the pick.
            sim.MouseClick(wxMOUSE_BTN_RIGHT);
            PumpEvents(60);
            EXPECT_FALSE(p->IsPicking());
            EXPECT_EQ(p->GetSelectorColor(), start);
            SendKey(p, WXK_ESCAPE);
        });
        EXPECT_EQ(popup->RunModal(), kColourInvalid);
        EXPECT_TRUE(watcher.ran);
    }
    // A left click over the window ends the pick with its colour and closes the popup.
    {
        CColourPopupXP* popup = openPopup();
        PopupWatcher watcher([&](CColourPopupXP* p) {
            // Starts the pick without going through the button. The action sends no closing key,
            // because the left click itself must accept the colour and end the modal run.
            p->StartEyedropper();
            wxUIActionSimulator sim;
            sim.MouseMove(over);
            PumpEvents(80);
            sim.MouseClick();
            PumpEvents(60);
        });
        EXPECT_EQ(popup->RunModal(), RGB(12, 34, 56));
        EXPECT_TRUE(watcher.ran);
    }
    EXPECT_EQ(CColourPopupXP::History()[0], RGB(12, 34, 56));
    frame->Destroy();
    PumpEvents(20);
}

TEST(ColorSelectorST, DragInThePlaneAndTheStripNotifies) {
    CPickerWindow w;
    int notices = 0;
    // Handlers bound later are called first, and this one does not skip the event, so the counter
    // in CPickerWindow no longer sees button commands.
    w.dialog->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) {
        if (e.GetId() == 2100) ++notices;
    });
    CColorSelectorST* s = w.selector;
    // Starts from black, whose lightness of 0 would hide any hue or saturation chosen in the
    // plane.
    s->SetColor(0, true);
    const wxSize client = s->GetClientSize();
    wxUIActionSimulator sim;
    const wxPoint origin = s->GetScreenPosition();
    sim.MouseMove(origin + wxPoint(20, 20));
    PumpEvents(30);
    sim.MouseDown();
    PumpEvents(30);
    // The position is clamped to the top left corner, which stands for hue 0 and saturation 1.
    // With the lightness raised from 0 to 0.5 the result is pure red.
    sim.MouseMove(origin + wxPoint(-50, -50));  // beyond the edge: the plane's corner
    PumpEvents(30);
    sim.MouseUp();
    PumpEvents(40);
    // At least one notice for the press and one for the move.
    EXPECT_GE(notices, 2);
    CColorHsl picked = s->GetColorHsl();
    EXPECT_NEAR(picked.GetHue(), 0.0, 1e-9);
    EXPECT_NEAR(picked.GetSaturation(), 1.0, 1e-9);
    EXPECT_NEAR(picked.GetLightness(), 0.5, 1e-9) << "black becomes a visible colour";
    EXPECT_EQ(s->GetDragPart(), -1);
    // The strip changes only the lightness.
    const int stripX = client.x - s->GetStripWidth() / 2;
    // Aims at the middle of the strip along the right edge, 3 pixels above the bottom, where the
    // lightness is close to 0.
    sim.MouseMove(origin + wxPoint(stripX, client.y - 3));
    PumpEvents(30);
    sim.MouseClick();
    PumpEvents(40);
    picked = s->GetColorHsl();
    EXPECT_NEAR(picked.GetHue(), 0.0, 1e-9);
    EXPECT_LT(picked.GetLightness(), 0.05);
    // A lost capture ends the drag.
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetPosition(wxPoint(30, 30));
    s->GetEventHandler()->ProcessEvent(down);
    // Part 0 is the plane; -1 means that no drag is running.
    EXPECT_EQ(s->GetDragPart(), 0);
    wxMouseCaptureLostEvent lost;
    s->GetEventHandler()->ProcessEvent(lost);
    EXPECT_EQ(s->GetDragPart(), -1);
    if (s->HasCapture()) s->ReleaseMouse();
}
