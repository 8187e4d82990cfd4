/*
 * Slims GTK 3 controls through CSS: one style sheet goes onto the default screen, and two
 * functions tag single widgets with the class that its special rules match. FitEntryHeights
 * instead raises the minimum heights of existing fields to what GTK reports for them. Without GTK
 * 3 the functions do nothing.
 */
#include "controls/control_style.h"

#include <string>

#include <wx/defs.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

void InstallCompactControlStyle() {
#ifdef __WXGTK3__
    // Built on the first call only; the reference is kept, so the pointer stays valid for later
    // calls.
    static GtkCssProvider* const css = [] {
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(
            provider,
            "button { padding: 0.1em 0.5em; min-height: 0; min-width: 0; }"
            "button.image-button { padding: 0.1em; }"
            "entry { min-height: 1.5em; padding-top: 0; padding-bottom: 0; padding-left: 0.25em;"
            " padding-right: 0.25em; }"
            "button.lumivex-icon-button { padding: 0; }"
            "combobox button.combo { padding: 0 0.3em; min-height: 0; }"
            "combobox entry { min-height: 0; }"
            "spinbutton button { padding: 0; min-width: 0; min-height: 0; }"
            "spinbutton.lumivex-updown button { padding: 0 0.3em; min-width: 1em; }"
            "checkbutton, radiobutton { padding: 0; min-height: 0; }"
            "checkbutton check, radiobutton radio { margin: 0 0.3em 0 0; }",
            -1, nullptr);
        return provider;
    }();
    GdkScreen* screen = gdk_screen_get_default();
    static const char* const kKey = "lumivex-compact-controls";
    // The mark sits on the screen itself, so a repeated call adds no second provider. Without a
    // screen nothing is marked, and a later call can still install the style.
    if (!screen || g_object_get_data(G_OBJECT(screen), kKey)) return;
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_set_data(G_OBJECT(screen), kKey, css);
    // The theme draws check and radio marks at a fixed 14 pixels; above 96 DPI they grow with the text.
    const double dpi = gdk_screen_get_resolution(screen);
    // An unset resolution is reported as -1 and fails this test too. At 120 DPI the side is 14 *
    // 120 / 96 = 17.5, rounded to 18.
    if (dpi > 96.0) {
        const int side = static_cast<int>(14.0 * dpi / 96.0 + 0.5);
        const std::string rule = "check, radio { min-width: " + std::to_string(side) + "px; min-height: " +
                                 std::to_string(side) + "px; }";
        GtkCssProvider* marks = gtk_css_provider_new();
        gtk_css_provider_load_from_data(marks, rule.c_str(), -1, nullptr);
        gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(marks),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        // The screen holds its own reference to the provider, so the rules stay in force.
        g_object_unref(marks);
    }
#endif
}

void UseIconButtonStyle(wxWindow* button) {
#ifdef __WXGTK3__
    if (auto* widget = button ? static_cast<GtkWidget*>(button->GetHandle()) : nullptr)
        gtk_style_context_add_class(gtk_widget_get_style_context(widget), "lumivex-icon-button");
#endif
}

void UseUpDownButtonStyle(wxWindow* spin) {
#ifdef __WXGTK3__
    if (auto* widget = spin ? static_cast<GtkWidget*>(spin->GetHandle()) : nullptr) {
        gtk_style_context_add_class(gtk_widget_get_style_context(widget), "lumivex-updown");
        // The class widens the buttons, so a best size cached before it no longer fits.
        spin->InvalidateBestSize();
    }
#endif
}

void FitEntryHeights(wxWindow* parent) {
#ifdef __WXGTK3__
    if (!parent) return;
    for (wxWindow* child : parent->GetChildren()) {
        FitEntryHeights(child);
        auto* edit = dynamic_cast<wxTextCtrl*>(child);
        if (!edit || edit->IsMultiLine()) continue;
        auto* widget = static_cast<GtkWidget*>(edit->GetHandle());
        if (!widget) continue;
        int minimum = 0, natural = 0;
        gtk_widget_get_preferred_height(widget, &minimum, &natural);
        const wxSize min = edit->GetMinSize();
        // Heights are only ever raised. An unset minimum width (-1) is replaced by the present
        // width: a field 80 wide that needs 26 gets 80 x 26.
        if (minimum > min.y) edit->SetMinSize(wxSize(min.x > 0 ? min.x : edit->GetSize().x, minimum));
    }
#else
    (void)parent;
#endif
}
