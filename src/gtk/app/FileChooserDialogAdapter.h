#pragma once

#include <functional>
#include <optional>
#include <string>

#include "gtk/app/Compat.h"
#include "gtk/app/SignalConnection.h"
#include "platform/FolderChooser.h"

namespace vantu::gtkui {

// The folder chooser as the toolkit's chooser dialog, modal on the window it is shown for. One
// chooser at a time; a second replaces the first without answering it.
class FileChooserDialogAdapter : public platform::FolderChooser {
public:
    FileChooserDialogAdapter() = default;
    ~FileChooserDialogAdapter() override;
    FileChooserDialogAdapter(const FileChooserDialogAdapter&) = delete;
    FileChooserDialogAdapter& operator=(const FileChooserDialogAdapter&) = delete;

    void choose(platform::Window& parent, const Options& options,
                std::function<void(std::optional<std::string>)> done) override;
    void close() override;

private:
    static void responded(GtkDialog* dialog, int response, gpointer self);

    GtkWidget* dialog_ = nullptr;
    SignalConnection response_;
    std::function<void(std::optional<std::string>)> done_;
};

}  // namespace vantu::gtkui
