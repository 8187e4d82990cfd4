// The toolkit-free part of the owner-drawn command button: colour arithmetic, the caption colour that
// reads on a face, the hover fade, the frames of its own face painter, the visual-style state table, and
// the hover/fade state machine driven by mouse moves and two timers.
#pragma once

#include <array>

struct ButtonRgb {
    int r = 0;
    int g = 0;
    int b = 0;
    friend constexpr bool operator==(const ButtonRgb&, const ButtonRgb&) = default;
};

// Adds n to each channel, clamped to 0..255.
ButtonRgb ButtonColourAdd(ButtonRgb c, int n);
// Black on light faces (red >= 143, green >= 112 or blue >= 250), white otherwise.
ButtonRgb ButtonCaptionColourFor(ButtonRgb face);
// The face colour at fade step 0..5 (0 = face, 5 = hover).
ButtonRgb ButtonFadeColour(ButtonRgb face, ButtonRgb hover, int step);

// One frame of the face painter: a one-pixel three-dimensional rectangle whose top-left and bottom-right
// colours are offsets from a reference colour (the outer-frame base for the outer frame, the face colour
// for the others).
struct ButtonFrame {
    bool present = false;
    int topLeft = 0;
    int bottomRight = 0;
};

struct ButtonFacePlan {
    int fillInset = 0;                  // the fill rectangle is the button rectangle shrunk by this
    std::array<ButtonFrame, 3> frames;  // outer, middle, inner
};

// The frames and fill of the face painter for state 0 normal, 1 hovered (blended by t from the normal
// frames), 2 pressed; other states are clamped.
ButtonFacePlan ButtonFacePainterPlan(int state, double t);

// The visual-style state (1 normal, 2 hot, 3 pressed, 4 disabled, 5 default) of a "BUTTON" or flat
// "TOOLBAR" face; later conditions win.
int ButtonThemeState(bool flat, bool defaultOrFocus, bool hotOrMouseDown, bool pressed, bool disabled);

// Hover tracking with its polling timer and the fade with its own timer. The window keeps its real
// timers in step with m_pollTimer and m_fadeTimer after each call.
struct CButtonHoverState {
    bool m_hovered = false;
    bool m_mouseDown = false;
    int m_fadeStep = 0;       // 0..5
    int m_fadeDirection = 0;  // -1, 0, +1
    bool m_pollTimer = false;
    bool m_fadeTimer = false;

    // A mouse move, inside the client area or not. True when the face must be redrawn.
    bool MouseMove(bool inside);
    // The polling timer fired with the cursor inside the client area or not.
    bool Poll(bool inside);
    // The fade timer fired. True when the face must be redrawn.
    bool FadeTick();
    // Focus left the button: hovering ends at once, without a fade.
    bool KillFocus();
    void LeftDown() { m_mouseDown = true; }
    // The left button came up: polling starts again.
    void LeftUp();
};
