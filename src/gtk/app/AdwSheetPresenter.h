#pragma once

#include <deque>
#include <map>

#include <memory>

#include "gtk/app/Compat.h"
#include "gtk/app/SignalConnection.h"
#include "platform/SheetPresenter.h"

namespace vantu::gtkui {

// Sheets as window-modal alert dialogs; a window shows one at a time and queues the rest.
class AdwSheetPresenter : public platform::SheetPresenter {
public:
    void present(platform::Window& window, platform::Alert alert,
                 std::function<void(platform::AlertResponse)> done) override;
    bool hasSheet(const platform::Window& window) const override;
    void abortSheet(platform::Window& window) override;

private:
    struct Pending {
        platform::Alert alert;
        std::function<void(platform::AlertResponse)> done;
    };
    struct Slot {
        GtkWidget* dialog = nullptr;
        GtkWidget* field = nullptr;
        bool secureField = false;
        SignalConnection response;
        std::function<void(platform::AlertResponse)> done;
        std::deque<Pending> waiting;
    };
    struct Responder {
        AdwSheetPresenter* presenter;
        platform::Window* window;
    };
    void show(platform::Window& window, Pending pending);
    void finish(platform::Window* window, const char* response, bool fromDialog);
    static void handleResponse(GtkWidget*, const char* response, gpointer data);

    // One responder a window, kept while the presenter lives: a late response finds it.
    std::map<const platform::Window*, std::unique_ptr<Responder>> responders_;
    // Declared last: closing the slots disconnects their dialogs first.
    std::map<const platform::Window*, Slot> slots_;
};

}  // namespace vantu::gtkui
