#include "gtk/app/AdwSheetPresenter.h"

#include "common/Wipe.h"
#include "gtk/app/AdwWindowAdapter.h"

namespace vantu::gtkui {
namespace {
constexpr const char* abortId = "abort";

std::string responseId(std::size_t index) { return "button-" + std::to_string(index); }
}  // namespace

void AdwSheetPresenter::present(platform::Window& window, platform::Alert alert,
                                std::function<void(platform::AlertResponse)> done) {
    auto& slot = slots_[&window];
    if (slot.dialog) {
        slot.waiting.push_back({std::move(alert), std::move(done)});
        return;
    }
    show(window, {std::move(alert), std::move(done)});
}

bool AdwSheetPresenter::hasSheet(const platform::Window& window) const {
    auto it = slots_.find(&window);
    return it != slots_.end() && it->second.dialog;
}

void AdwSheetPresenter::abortSheet(platform::Window& window) {
    if (hasSheet(window)) finish(&window, abortId, false);
}

void AdwSheetPresenter::show(platform::Window& window, Pending pending) {
    auto* gtkWindow = dynamic_cast<AdwWindowAdapter*>(&window);
    auto& slot = slots_[&window];
    auto& alert = pending.alert;
    GtkWidget* dialog = AlertDialog::create(alert.message, alert.informativeText);
    for (std::size_t i = 0; i < alert.buttons.size(); ++i)
        AlertDialog::addResponse(dialog, responseId(i).c_str(), alert.buttons[i]);
    if (!alert.buttons.empty()) {
        auto named = [&alert](const std::optional<int>& index) -> std::optional<std::size_t> {
            if (!index || *index < 0 || static_cast<std::size_t>(*index) >= alert.buttons.size()) return std::nullopt;
            return static_cast<std::size_t>(*index);
        };
        // Escape picks the named cancel button, else the last one ("Cancel" where there is one).
        const std::size_t cancel = named(alert.cancelButton).value_or(alert.buttons.size() - 1);
        const std::size_t preferred = named(alert.defaultButton).value_or(0);
        const auto destructive = named(alert.destructiveButton);
        AlertDialog::setDefaultResponse(dialog, responseId(preferred).c_str());
        // Only an answer that goes ahead is suggested; keeping things as they are needs no colour.
        if (preferred != cancel && preferred != destructive)
            AlertDialog::setSuggested(dialog, responseId(preferred).c_str());
        if (destructive) AlertDialog::setDestructive(dialog, responseId(*destructive).c_str());
        // A field keeps the focus for typing; Return in it answers the default all the same.
        if (!alert.field) AlertDialog::focusResponseOnMap(dialog, alert.buttons[preferred]);
        AlertDialog::setCloseResponse(dialog, responseId(cancel).c_str());
    } else {
        AlertDialog::setCloseResponse(dialog, abortId);
    }
    slot.field = nullptr;
    slot.secureField = false;
    if (alert.field) {
        // A secret's field masks what is typed and offers no way to reveal it.
        GtkWidget* entry = alert.field->secure ? gtk_password_entry_new() : gtk_entry_new();
        gtk_editable_set_text(GTK_EDITABLE(entry), alert.field->text.c_str());
        if (!alert.field->placeholder.empty())
            g_object_set(entry, "placeholder-text", alert.field->placeholder.c_str(), nullptr);
        // The toolkit does not name a field after its placeholder by itself.
        const std::string& name =
            alert.field->accessibilityLabel.empty() ? alert.field->placeholder : alert.field->accessibilityLabel;
        if (!name.empty())
            gtk_accessible_update_property(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
        gtk_widget_set_size_request(entry, static_cast<int>(alert.field->width), static_cast<int>(alert.field->height));
        g_object_set(entry, "activates-default", TRUE, nullptr);
        AlertDialog::setExtraChild(dialog, entry);
        AlertDialog::focusChildOnMap(dialog, entry);
        // A closing dialog frees its content before its window lets go of the focus, and the
        // toolkit's password entry still answers its text losing that focus: the field lives
        // until the dialog itself is gone.
        g_object_weak_ref(
            G_OBJECT(dialog), [](gpointer field, GObject*) { g_object_unref(field); }, g_object_ref(entry));
        slot.field = entry;
        slot.secureField = alert.field->secure;
    }
    slot.dialog = dialog;
    slot.done = std::move(pending.done);
    auto& responder = responders_[&window];
    if (!responder) responder = std::make_unique<Responder>(Responder{this, &window});
    slot.response = SignalConnection(dialog, "response", G_CALLBACK(handleResponse), responder.get());
    // An alert that is a window of its own opens over the window it belongs to.
    if (GTK_IS_WINDOW(dialog))
        g_signal_connect(dialog, "realize",
                         G_CALLBACK(+[](GtkWidget* realized, gpointer) { centerOnOwner(GTK_WINDOW(realized), {}); }),
                         nullptr);
    AlertDialog::present(dialog, gtkWindow ? gtkWindow->widget() : nullptr);
}

void AdwSheetPresenter::handleResponse(GtkWidget*, const char* response, gpointer data) {
    auto* responder = static_cast<Responder*>(data);
    responder->presenter->finish(responder->window, response, true);
}

void AdwSheetPresenter::finish(platform::Window* window, const char* response, bool fromDialog) {
    auto it = slots_.find(window);
    if (it == slots_.end() || !it->second.dialog) return;
    auto& slot = it->second;
    platform::AlertResponse result;
    const std::string id = response ? response : abortId;
    if (id.rfind("button-", 0) == 0) result.button = std::stoi(id.substr(7));
    const bool secret = slot.field && slot.secureField;
    if (slot.field) {
        result.fieldText = text(gtk_editable_get_text(GTK_EDITABLE(slot.field)));
        // A secret stays in the dialog no longer than it is needed.
        if (secret) gtk_editable_set_text(GTK_EDITABLE(slot.field), "");
    }
    slot.secureField = false;
    auto* dialog = slot.dialog;
    slot.dialog = nullptr;
    slot.field = nullptr;
    auto done = std::move(slot.done);
    slot.response.disconnect();
    // A dialog that answered closes itself; one ended from here is closed here.
    if (!fromDialog) AlertDialog::close(dialog);
    if (done) done(result);
    if (secret) common::wipe(result.fieldText);
    auto again = slots_.find(window);
    if (again != slots_.end() && !again->second.dialog && !again->second.waiting.empty()) {
        auto next = std::move(again->second.waiting.front());
        again->second.waiting.pop_front();
        show(*window, std::move(next));
    }
}

}  // namespace vantu::gtkui
