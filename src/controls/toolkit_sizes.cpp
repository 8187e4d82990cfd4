#include "controls/toolkit_sizes.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <wx/window.h>

#include <string>

wxSize ToolkitMinimumSize(wxWindow* control) {
    GtkWidget* widget = control ? control->GetHandle() : nullptr;
    if (!widget || !gtk_widget_get_visible(widget)) return wxDefaultSize;
    // The toolkit's own minimum, not the size this program asked for (which GTK reports as the minimum
    // while it is requested).
    int requestedWidth = -1, requestedHeight = -1;
    gtk_widget_get_size_request(widget, &requestedWidth, &requestedHeight);
    gtk_widget_set_size_request(widget, -1, -1);
    int width = 0, height = 0, natural = 0;
    gtk_widget_get_preferred_width(widget, &width, &natural);
    gtk_widget_get_preferred_height(widget, &height, &natural);
    gtk_widget_set_size_request(widget, requestedWidth, requestedHeight);
    return wxSize(width, height);
}

bool HasWindowManager() {
#ifdef GDK_WINDOWING_X11
    GdkScreen* screen = gdk_screen_get_default();
    if (screen && GDK_IS_X11_SCREEN(screen))
        return std::string(gdk_x11_screen_get_window_manager_name(screen)) != "unknown";
#endif
    return true;
}
