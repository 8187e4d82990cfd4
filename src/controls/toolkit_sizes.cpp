#include "controls/toolkit_sizes.h"

#include <gtk/gtk.h>
#include <wx/window.h>

wxSize ToolkitMinimumSize(wxWindow* control) {
    GtkWidget* widget = control ? control->GetHandle() : nullptr;
    if (!widget) return wxSize(0, 0);
    int width = 0, height = 0, natural = 0;
    gtk_widget_get_preferred_width(widget, &width, &natural);
    gtk_widget_get_preferred_height(widget, &height, &natural);
    return wxSize(width, height);
}
