#include "app/controls/DropDownWidth.h"

#include <wx/combobox.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

void LetDropDownFitEntries(wxComboBox &combo) {
#ifdef __WXGTK__
    // GTK then sizes the list to its entries' natural width: the widest text, the cells' padding, the
    // list's edges and its scroll bar; never narrower than the box.
    if (GtkWidget *widget = combo.GetHandle(); widget && GTK_IS_COMBO_BOX(widget))
        gtk_combo_box_set_popup_fixed_width(GTK_COMBO_BOX(widget), FALSE);
#else
    (void)combo;
#endif
}
