#include "controls/toolkit_popups.h"

#include <gtk/gtk.h>
#include <wx/eventfilter.h>
#include <wx/toplevel.h>

namespace {

// The widget that holds a GTK grab of the window group of `window` (a grab on a device or on all of
// them), or null.
GtkWidget* GrabOfGroup(GtkWindow* window) {
    GtkWindowGroup* group = gtk_window_get_group(window);
    if (GtkWidget* grab = gtk_window_group_get_current_grab(group)) return grab;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    if (!seat) return nullptr;
    for (GdkDevice* device : {gdk_seat_get_keyboard(seat), gdk_seat_get_pointer(seat)})
        if (device)
            if (GtkWidget* grab = gtk_window_group_get_current_device_grab(group, device)) return grab;
    return nullptr;
}

// The tool tip windows of this process that are up now.
template <class F>
void ForEachShownToolTip(F&& f) {
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        GtkWindow* window = GTK_WINDOW(w->data);
        if (gtk_window_get_window_type(window) == GTK_WINDOW_POPUP && gtk_widget_get_mapped(GTK_WIDGET(window)) &&
            gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_TOOLTIP)
            f(window);
    }
    g_list_free(windows);
}

void CollectLabelText(GtkWidget* widget, gpointer data) {
    auto* text = static_cast<std::string*>(data);
    if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget)) {
        if (const char* label = gtk_label_get_text(GTK_LABEL(widget))) *text += label;
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), CollectLabelText, data);
    }
}

}  // namespace

void HideToolTip() {
    // The toolkit counts its tip as shown while the tip's window is visible: hidden, it is shown again
    // only when the pointer rests on a control with a tip.
    ForEachShownToolTip([](GtkWindow* window) { gtk_widget_hide(GTK_WIDGET(window)); });
}

std::string ShownToolTipText() {
    std::string text;
    ForEachShownToolTip([&](GtkWindow* window) { CollectLabelText(GTK_WIDGET(window), &text); });
    return text;
}

bool IsToolkitPopupOpen() {
    bool open = false;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w && !open; w = w->next) {
        GtkWindow* window = GTK_WINDOW(w->data);
        if (gtk_window_get_window_type(window) != GTK_WINDOW_POPUP ||
            !gtk_widget_get_mapped(GTK_WIDGET(window)))
            continue;
        // A menu (the menu bar's, a context menu, a combo box's list in menu form) lives in a popup window of
        // its own; a combo box's list in list form is a popup window that holds the grab. Tool tips are
        // popup windows too, but neither.
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
        GtkWidget* grab = GrabOfGroup(window);
        open = (child && GTK_IS_MENU(child)) ||
               (grab && (grab == GTK_WIDGET(window) || gtk_widget_is_ancestor(grab, GTK_WIDGET(window))));
    }
    g_list_free(windows);
    return open;
}

namespace {

class CToolTipOnShowFilter final : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_SHOW && static_cast<wxShowEvent&>(event).IsShown() &&
            wxDynamicCast(event.GetEventObject(), wxTopLevelWindow))
            HideToolTip();
        return Event_Skip;
    }
};

}  // namespace

void InstallToolTipHiding() {
    static CToolTipOnShowFilter* filter = nullptr;
    if (filter) return;
    filter = new CToolTipOnShowFilter;
    wxEvtHandler::AddFilter(filter);
}
