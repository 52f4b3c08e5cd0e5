#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/Result.h"
#include "folder/LocalFolder.h"
#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "platform/FolderChooser.h"
#include "platform/MainLoop.h"
#include "platform/SettingsStore.h"
#include "platform/SheetPresenter.h"

namespace vantu::folder {

struct LocalFolderServices {
    platform::SettingsStore& settings;
    platform::FileSystem& files;
    platform::FolderChooser& chooser;
    platform::Desktop& desktop;
    platform::SheetPresenter& sheets;
    platform::MainLoop& loop;
};

// The one folder the workspace's settings may have the application remember, open in the file
// manager or forget. The folder is looked at only while an action runs, and never read.
class LocalFolderController : public LocalFolder, public std::enable_shared_from_this<LocalFolderController> {
public:
    static std::shared_ptr<LocalFolderController> create(LocalFolderServices services);

    void perform(LocalFolderAction action, platform::Window& window, std::function<bool()> stillAllowed) override;
    // Resolves the remembered folder and reports it with `note`.
    void status(const std::string& note);
    void cancel() override;

    // The folder chooser is open.
    bool busy() const override { return panel_.has_value(); }
    void personInput() override;

    static constexpr const char* key = "lumaformLocalReferenceFolder";
    // The page asks without a person's click, so it opens the file manager at most this often,
    // and only for a person's input in the workspace that no earlier reveal answered and that is
    // at most `revealInputWindow` old.
    static constexpr platform::Duration revealInterval{1000};
    static constexpr platform::Duration revealInputWindow{5000};

private:
    explicit LocalFolderController(LocalFolderServices services);
    // The remembered folder, none, or why it cannot be used; refreshes a stale reference.
    common::Result<std::optional<ValidFolder>> resolve();
    void reveal(const std::function<bool()>& stillAllowed);
    void choose(platform::Window& window, std::function<bool()> stillAllowed);
    void chosen(std::uint64_t panel, const std::optional<std::string>& path, const std::function<bool()>& stillAllowed);

    LocalFolderServices services_;
    // The open chooser's token; each chooser gets its own, so a late answer is recognised.
    std::optional<std::uint64_t> panel_;
    std::uint64_t panels_ = 0;
    std::optional<platform::Clock::time_point> lastOpened_;
    std::uint64_t inputs_ = 0;
    std::uint64_t inputsAtReveal_ = 0;
    std::optional<platform::Clock::time_point> lastInput_;
};

}  // namespace vantu::folder
