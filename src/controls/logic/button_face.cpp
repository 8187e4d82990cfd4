/*
 * Works out the colours, frames and theme state of a button face and runs its hover fade, without
 * touching a window. The hover methods share one set of flags: MouseMove and Poll choose a fade
 * direction and raise m_fadeTimer, then FadeTick moves m_fadeStep by one per call until it reaches
 * 0 or 5. KillFocus bypasses that path and resets the step itself.
 */
#include "controls/logic/button_face.h"

#include <algorithm>

ButtonRgb ButtonColourAdd(ButtonRgb c, int n) {
    return {std::clamp(c.r + n, 0, 255), std::clamp(c.g + n, 0, 255), std::clamp(c.b + n, 0, 255)};
}

ButtonRgb ButtonCaptionColourFor(ButtonRgb face) {
    const bool light = face.r >= 143 || face.g >= 112 || face.b >= 250;
    return light ? ButtonRgb{0, 0, 0} : ButtonRgb{255, 255, 255};
}

ButtonRgb ButtonFadeColour(ButtonRgb face, ButtonRgb hover, int step) {
    // The clamp keeps both weights non-negative with a sum of 5, so each channel stays between
    // face and hover. Step 2 from 100 to 200 gives (2 * 200 + 3 * 100) / 5 = 140.
    const int s = std::clamp(step, 0, 5);
    return {(s * hover.r + (5 - s) * face.r) / 5, (s * hover.g + (5 - s) * face.g) / 5,
            (s * hover.b + (5 - s) * face.b) / 5};
}

namespace {

// Per state: outer, middle, inner as (top-left, bottom-right); 0 marks a frame that is not drawn.
constexpr int kFrames[3][3][2] = {
    {{-48, 32}, {48, -64}, {0, 0}},
    {{-64, 48}, {96, -192}, {48, -64}},
    {{-64, 48}, {-128, -128}, {0, 0}},
};

bool Present(const int* frame) {
    return frame[0] != 0 || frame[1] != 0;
}

}  // namespace

ButtonFacePlan ButtonFacePainterPlan(int state, double t) {
    const int s = std::clamp(state, 0, 2);
    ButtonFacePlan plan;
    // Three pixels is the inset when all three frames are drawn; states 0 and 2 lack the inner one
    // and end at 2.
    plan.fillInset = 3;
    // The fill grows outwards over every missing frame, innermost first.
    for (int f = 2; f >= 0 && !Present(kFrames[s][f]); --f) --plan.fillInset;
    for (int f = 0; f < 3; ++f) {
        ButtonFrame& frame = plan.frames[f];
        frame.present = Present(kFrames[s][f]);
        // Presence comes from the hovered row even at t = 0, so the inner frame grows out of
        // offsets 0: at t = 0.5 it has 24 and -32.
        if (s == 1) {
            frame.topLeft = static_cast<int>(kFrames[0][f][0] * (1.0 - t) + kFrames[1][f][0] * t);
            frame.bottomRight = static_cast<int>(kFrames[0][f][1] * (1.0 - t) + kFrames[1][f][1] * t);
        } else {
            frame.topLeft = kFrames[s][f][0];
            frame.bottomRight = kFrames[s][f][1];
        }
    }
    return plan;
}

int ButtonThemeState(bool flat, bool defaultOrFocus, bool hotOrMouseDown, bool pressed, bool disabled) {
    int state = 1;
    if (defaultOrFocus && !flat) state = 5;
    if (hotOrMouseDown) state = 2;
    if (pressed) state = 3;
    if (disabled) state = 4;
    return state;
}

bool CButtonHoverState::MouseMove(bool inside) {
    if (inside && !m_hovered) {
        m_hovered = true;
        m_pollTimer = true;
        m_fadeDirection = 1;
        m_fadeTimer = true;
        return false;
    }
    if (!inside && m_hovered) {
        m_hovered = false;
        m_fadeDirection = -1;
        m_fadeTimer = true;
    }
    return false;
}

bool CButtonHoverState::Poll(bool inside) {
    if (inside) return false;
    m_pollTimer = false;
    if (!m_hovered) return false;
    m_hovered = false;
    m_fadeDirection = -1;
    m_fadeTimer = true;
    return false;
}

bool CButtonHoverState::FadeTick() {
    if (!m_fadeTimer) return false;
    if (m_fadeDirection == 0) {
        m_fadeTimer = false;
        return false;
    }
    // The step carries on from where it stands, so leaving at step 3 fades through 2 and 1 to 0.
    m_fadeStep += m_fadeDirection;
    // Reaching an end stops the timer, but the call still returns true so that the last step gets
    // painted.
    if (m_fadeStep <= 0 || m_fadeStep >= 5) {
        m_fadeStep = std::clamp(m_fadeStep, 0, 5);
        m_fadeTimer = false;
        m_fadeDirection = 0;
    }
    return true;
}

bool CButtonHoverState::KillFocus() {
    if (!m_hovered) return false;
    // No fade here: the face goes back to normal at once.
    m_hovered = false;
    m_fadeStep = 0;
    m_fadeDirection = 0;
    m_fadeTimer = false;
    m_pollTimer = false;
    return true;
}

void CButtonHoverState::LeftUp() {
    m_mouseDown = false;
    m_pollTimer = true;
}
