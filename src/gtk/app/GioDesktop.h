#pragma once

#include <optional>
#include <string>

#include "gtk/app/Compat.h"
#include "platform/Desktop.h"

namespace vantu::gtkui {

class GioDesktop : public platform::Desktop {
public:
    // With `openedLog`, addresses "opened in the default browser" are appended to that file
    // instead (development and tests).
    explicit GioDesktop(std::optional<std::string> openedLog);

    bool openURL(const std::string& url) override;
    void revealFile(const std::string& path, std::function<void(bool)> done) override;
    void copyText(const std::string& text) override;
    void copyImage(const platform::Image& image) override;
    std::optional<common::Error> writeFileAtomically(const std::string& path,
                                                     const std::vector<std::uint8_t>& bytes) override;
    void chooseSaveLocation(platform::Window* parent, const SaveOptions& options,
                            std::function<void(std::optional<std::string>)> done) override;
    void chooseFiles(platform::Window* parent, const OpenOptions& options,
                     std::function<void(std::optional<std::vector<std::string>>)> done) override;
    std::optional<std::string> userFolder(UserFolder folder) const override;
    bool reduceMotion() const override;

private:
    std::optional<std::string> openedLog_;
};

}  // namespace vantu::gtkui
