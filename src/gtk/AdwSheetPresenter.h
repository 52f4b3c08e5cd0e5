#pragma once

#include <deque>
#include <map>

#include "gtk/Compat.h"
#include "platform/SheetPresenter.h"

namespace vantu::gtkui {

// Sheets as window-modal message dialogs; a window shows one at a time and queues the rest.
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
        AdwMessageDialog* dialog = nullptr;
        GtkWidget* field = nullptr;
        void* context = nullptr;
        std::function<void(platform::AlertResponse)> done;
        std::deque<Pending> waiting;
    };
    void show(platform::Window& window, Pending pending);
    void finish(platform::Window* window, const char* response, bool fromDialog);

    std::map<const platform::Window*, Slot> slots_;
};

}  // namespace vantu::gtkui
