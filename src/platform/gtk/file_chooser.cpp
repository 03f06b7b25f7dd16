// The chooser behind the page's file inputs. WebKit's own opens on no folder, so GTK starts it on its recent
// files; a location typed there (a path, then Enter) reaches the location entry while that entry and the
// header around it are unrealized: GTK reports "gtk_widget_event: assertion 'WIDGET_REALIZED_FOR_EVENT'
// failed", and at times the Enter is lost and the chooser stays open. Opened on the home folder, it starts
// browsing there and takes a typed location at once.
#include <vector>

#include "src/platform/gtk/backend.hpp"

namespace vek_lib::platform::gtk {
namespace {

void on_chooser_response(GtkNativeDialog* chooser, gint response, gpointer data) {
    GObjectPtr<WebKitFileChooserRequest> request(static_cast<WebKitFileChooserRequest*>(data));
    GSList* names =
        response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser)) : nullptr;
    if (names) {
        std::vector<const gchar*> files;
        for (GSList* name = names; name; name = name->next)
            files.push_back(static_cast<const gchar*>(name->data));
        files.push_back(nullptr);
        webkit_file_chooser_request_select_files(request.get(), files.data());
        g_slist_free_full(names, g_free);
    } else {
        webkit_file_chooser_request_cancel(request.get());
    }
    g_object_unref(chooser);
}

gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    GtkWindow* parent = gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
    const bool multiple = webkit_file_chooser_request_get_select_multiple(request);
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        multiple ? "Select Files" : "Select File", parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), parent != nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple);
    if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request))
        gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), filter);
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), g_get_home_dir());
    if (const gchar* const* selected = webkit_file_chooser_request_get_selected_files(request);
        selected && selected[0])
        gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), selected[0]);
    g_signal_connect(chooser, "response", G_CALLBACK(on_chooser_response), g_object_ref(request));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    return TRUE;
}

}  // namespace

void attach_file_chooser(WebKitWebView* view) {
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), nullptr);
}

}  // namespace vek_lib::platform::gtk
