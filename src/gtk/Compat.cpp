#include "gtk/Compat.h"

namespace vantu::gtkui {

#define VANTU_HAS_ALERT_DIALOG ADW_CHECK_VERSION(1, 5, 0)

void loadStyleSheet(GtkCssProvider* provider, const std::string& css) {
#if GTK_CHECK_VERSION(4, 12, 0)
    gtk_css_provider_load_from_string(provider, css.c_str());
#else
    gtk_css_provider_load_from_data(provider, css.c_str(), -1);
#endif
}

namespace AlertDialog {

#if VANTU_HAS_ALERT_DIALOG
#define VANTU_ALERT(dialog) ADW_ALERT_DIALOG(dialog)

GtkWidget* create(const std::string& heading, const std::string& body) {
    return GTK_WIDGET(adw_alert_dialog_new(heading.c_str(), body.c_str()));
}
void addResponse(GtkWidget* d, const char* id, const std::string& label) {
    adw_alert_dialog_add_response(VANTU_ALERT(d), id, label.c_str());
}
void setDefaultResponse(GtkWidget* d, const char* id) { adw_alert_dialog_set_default_response(VANTU_ALERT(d), id); }
void setSuggested(GtkWidget* d, const char* id) {
    adw_alert_dialog_set_response_appearance(VANTU_ALERT(d), id, ADW_RESPONSE_SUGGESTED);
}
void setCloseResponse(GtkWidget* d, const char* id) { adw_alert_dialog_set_close_response(VANTU_ALERT(d), id); }
void setExtraChild(GtkWidget* d, GtkWidget* child) { adw_alert_dialog_set_extra_child(VANTU_ALERT(d), child); }
GtkWidget* extraChild(GtkWidget* d) { return adw_alert_dialog_get_extra_child(VANTU_ALERT(d)); }
std::string heading(GtkWidget* d) { return text(adw_alert_dialog_get_heading(VANTU_ALERT(d))); }
std::string body(GtkWidget* d) { return text(adw_alert_dialog_get_body(VANTU_ALERT(d))); }
GtkWindow* parent(GtkWidget* d) {
    GtkRoot* root = gtk_widget_get_root(d);
    return root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}
void present(GtkWidget* d, GtkWindow* parent) { adw_dialog_present(ADW_DIALOG(d), parent ? GTK_WIDGET(parent) : nullptr); }
void close(GtkWidget* d) { adw_dialog_force_close(ADW_DIALOG(d)); }
void respond(GtkWidget* d, const char* id) {
    g_signal_emit_by_name(d, "response", id);
    adw_dialog_force_close(ADW_DIALOG(d));
}
std::vector<GtkWidget*> shown() {
    std::vector<GtkWidget*> dialogs;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        if (ADW_IS_APPLICATION_WINDOW(window))
            if (AdwDialog* dialog = adw_application_window_get_visible_dialog(ADW_APPLICATION_WINDOW(window));
                dialog && ADW_IS_ALERT_DIALOG(dialog))
                dialogs.push_back(GTK_WIDGET(dialog));
        g_object_unref(window);
    }
    return dialogs;
}

#else
#define VANTU_ALERT(dialog) ADW_MESSAGE_DIALOG(dialog)

GtkWidget* create(const std::string& heading, const std::string& body) {
    GtkWidget* dialog = adw_message_dialog_new(nullptr, heading.c_str(), body.c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    return dialog;
}
void addResponse(GtkWidget* d, const char* id, const std::string& label) {
    adw_message_dialog_add_response(VANTU_ALERT(d), id, label.c_str());
}
void setDefaultResponse(GtkWidget* d, const char* id) { adw_message_dialog_set_default_response(VANTU_ALERT(d), id); }
void setSuggested(GtkWidget* d, const char* id) {
    adw_message_dialog_set_response_appearance(VANTU_ALERT(d), id, ADW_RESPONSE_SUGGESTED);
}
void setCloseResponse(GtkWidget* d, const char* id) { adw_message_dialog_set_close_response(VANTU_ALERT(d), id); }
void setExtraChild(GtkWidget* d, GtkWidget* child) { adw_message_dialog_set_extra_child(VANTU_ALERT(d), child); }
GtkWidget* extraChild(GtkWidget* d) { return adw_message_dialog_get_extra_child(VANTU_ALERT(d)); }
std::string heading(GtkWidget* d) { return text(adw_message_dialog_get_heading(VANTU_ALERT(d))); }
std::string body(GtkWidget* d) { return text(adw_message_dialog_get_body(VANTU_ALERT(d))); }
GtkWindow* parent(GtkWidget* d) { return gtk_window_get_transient_for(GTK_WINDOW(d)); }
void present(GtkWidget* d, GtkWindow* parent) {
    gtk_window_set_transient_for(GTK_WINDOW(d), parent);
    gtk_window_present(GTK_WINDOW(d));
}
void close(GtkWidget* d) { gtk_window_destroy(GTK_WINDOW(d)); }
void respond(GtkWidget* d, const char* id) {
    adw_message_dialog_response(VANTU_ALERT(d), id);
    gtk_window_close(GTK_WINDOW(d));
}
std::vector<GtkWidget*> shown() {
    std::vector<GtkWidget*> dialogs;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = GTK_WIDGET(g_list_model_get_item(toplevels, i));
        if (ADW_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(window)) dialogs.push_back(window);
        g_object_unref(window);
    }
    return dialogs;
}
#endif

}  // namespace AlertDialog

void presentAbout(GtkWindow* parent, const std::string& name, const std::string& version, const std::string& comments,
                  const char* icon) {
#if VANTU_HAS_ALERT_DIALOG
    AdwDialog* about = adw_about_dialog_new();
    adw_about_dialog_set_application_name(ADW_ABOUT_DIALOG(about), name.c_str());
    adw_about_dialog_set_version(ADW_ABOUT_DIALOG(about), version.c_str());
    adw_about_dialog_set_comments(ADW_ABOUT_DIALOG(about), comments.c_str());
    adw_about_dialog_set_application_icon(ADW_ABOUT_DIALOG(about), icon);
    adw_dialog_present(about, parent ? GTK_WIDGET(parent) : nullptr);
#else
    GtkWidget* about = adw_about_window_new();
    adw_about_window_set_application_name(ADW_ABOUT_WINDOW(about), name.c_str());
    adw_about_window_set_version(ADW_ABOUT_WINDOW(about), version.c_str());
    adw_about_window_set_comments(ADW_ABOUT_WINDOW(about), comments.c_str());
    adw_about_window_set_application_icon(ADW_ABOUT_WINDOW(about), icon);
    if (parent) gtk_window_set_transient_for(GTK_WINDOW(about), parent);
    gtk_window_present(GTK_WINDOW(about));
#endif
}

}  // namespace vantu::gtkui
