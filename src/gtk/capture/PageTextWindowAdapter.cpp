/*
 * Shows a page's text read-only under a heading, its address and an explanation, with a feedback
 * line and the save and done buttons at the bottom. The constructor builds the whole widget tree
 * once from the spec; later calls change only the feedback text and the save button. Clicks and
 * keys both end in the onSave and onDone callbacks, which are looked up at the moment of the
 * press, so they may be set after construction.
 */
#include "gtk/capture/PageTextWindowAdapter.h"

#include "gtk/app/ClickHandler.h"
#include "gtk/capture/CaptureWindowParts.h"

namespace vantu::gtkui {

using namespace CaptureWindowParts;

PageTextWindowAdapter::PageTextWindowAdapter(GtkApplication* application,
                                             const platform::PageTextWindowSpec& windowSpec)
    : window_(application, nullptr) {
    describe(window_, windowSpec.title, windowSpec.contentSize, windowSpec.minimumSize);
    GtkWidget* root = column(16);

    GtkWidget* heading = gtk_label_new(windowSpec.heading.c_str());
    setFontSize(heading, 15, PANGO_WEIGHT_SEMIBOLD);
    gtk_label_set_xalign(GTK_LABEL(heading), 0);
    gtk_label_set_ellipsize(GTK_LABEL(heading), PANGO_ELLIPSIZE_END);
    gtk_box_append(GTK_BOX(root), heading);

    // Cut in the middle when too long, so that both the host at the start and the end of the path
    // stay visible.
    address_ = smallLabel(windowSpec.address, PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_selectable(GTK_LABEL(address_), TRUE);
    gtk_widget_set_margin_top(address_, 6);
    gtk_box_append(GTK_BOX(root), address_);

    GtkWidget* explanation = gtk_label_new(windowSpec.explanation.c_str());
    setFontSize(explanation, 11);
    gtk_label_set_wrap(GTK_LABEL(explanation), TRUE);
    gtk_label_set_xalign(GTK_LABEL(explanation), 0);
    gtk_widget_add_css_class(explanation, "dim-label");
    gtk_widget_set_margin_top(explanation, 8);
    gtk_box_append(GTK_BOX(root), explanation);

    GtkWidget* scroll = gtk_scrolled_window_new();
    // With no horizontal scrolling the text view gets the width of the window and wraps to it;
    // only the height scrolls.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_has_frame(GTK_SCROLLED_WINDOW(scroll), TRUE);
    gtk_widget_set_vexpand(scroll, TRUE);
    gtk_widget_set_margin_top(scroll, 10);
    gtk_widget_set_margin_bottom(scroll, 12);
    text_ = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(text_), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(text_), GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(text_), 12);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(text_), 12);
    gtk_text_view_set_top_margin(GTK_TEXT_VIEW(text_), 12);
    gtk_text_view_set_bottom_margin(GTK_TEXT_VIEW(text_), 12);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_));
    gtk_text_buffer_set_text(buffer, windowSpec.text.c_str(), static_cast<int>(windowSpec.text.size()));
    // The tag covers just the characters present when it is applied, so the text has to be set
    // first. Text inserted later at the end would not take the 12-point size.
    GtkTextTag* size = gtk_text_buffer_create_tag(buffer, nullptr, "size-points", 12.0, nullptr);
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gtk_text_buffer_apply_tag(buffer, size, &start, &end);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroll), text_);
    gtk_box_append(GTK_BOX(root), scroll);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    // The minimum height of 28 keeps the row from depending on its contents; -1 leaves the width
    // to the layout.
    gtk_widget_set_size_request(row, -1, 28);
    feedback_ = smallLabel("", PANGO_ELLIPSIZE_END);
    gtk_label_set_selectable(GTK_LABEL(feedback_), TRUE);
    // The feedback label takes all spare width, which pushes the two buttons to the right end even
    // while it is empty.
    gtk_widget_set_hexpand(feedback_, TRUE);
    gtk_box_append(GTK_BOX(row), feedback_);
    save_ = gtk_button_new_with_label(windowSpec.saveTitle.c_str());
    gtk_widget_add_css_class(save_, "suggested-action");
    onClicked(save_, alive_, [this] {
        if (onSave) onSave();
    });
    done_ = gtk_button_new_with_label(windowSpec.doneTitle.c_str());
    onClicked(done_, alive_, [this] {
        if (onDone) onDone();
    });
    gtk_box_append(GTK_BOX(row), save_);
    gtk_box_append(GTK_BOX(row), done_);
    gtk_box_append(GTK_BOX(root), row);

    // Escape counts as used even when no onDone is set, so it goes no further.
    addShortcut(window_.widget(), "Escape", alive_, [this] {
        if (onDone) onDone();
        return true;
    });
    // Enter on either key block follows the save button's state: after setSaveButton(title, false)
    // it answers false and saves nothing, leaving the key to other handlers.
    addShortcut(window_.widget(), "Return|KP_Enter", alive_, [this] {
        if (!pressable(save_) || !onSave) return false;
        onSave();
        return true;
    });
    window_.setContent(root);
}

PageTextWindowAdapter::~PageTextWindowAdapter() = default;

void PageTextWindowAdapter::present(platform::Window* parent) {
    // The parent and modality are set before the window appears. With a null parent the window
    // stands alone and is not modal.
    attach(window_.widget(), parent);
    window_.present();
    gtk_widget_grab_focus(save_);
    // A selectable label selects itself when the window first focuses it; nothing starts selected.
    gtk_label_select_region(GTK_LABEL(address_), 0, 0);
}

void PageTextWindowAdapter::close() { window_.hide(); }

void PageTextWindowAdapter::setFeedback(const std::string& text) {
    gtk_label_set_text(GTK_LABEL(feedback_), text.c_str());
}

std::string PageTextWindowAdapter::feedback() const { return text(gtk_label_get_text(GTK_LABEL(feedback_))); }

// Reads the text back from the buffer rather than from the spec, so it reports what the view
// really holds.
std::string PageTextWindowAdapter::shownText() const {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // This call returns a newly allocated string that must be freed here, unlike the label text in
    // feedback(), which stays owned by the label.
    char* shown = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string result = text(shown);
    g_free(shown);
    return result;
}

// Disabling the button also turns off the Enter shortcut, which checks its sensitivity on every
// press.
void PageTextWindowAdapter::setSaveButton(const std::string& title, bool enabled) {
    gtk_button_set_label(GTK_BUTTON(save_), title.c_str());
    gtk_widget_set_sensitive(save_, enabled);
}

}  // namespace vantu::gtkui
