#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "alerts/ErrorAlerts.h"
#include "common/Error.h"
#include "platform/Desktop.h"
#include "platform/SheetPresenter.h"
#include "platform/Window.h"

namespace vantu::app {

using alerts::ErrorKind;

// The alerts for native failures, all on the main window. Each kind keeps one alert on screen
// and at most its newest failure waiting behind it, so a page failing load after load, or a
// bridge failing start after start, never stacks alerts.
class ErrorPresenter : public std::enable_shared_from_this<ErrorPresenter> {
public:
    struct Services {
        platform::SheetPresenter& sheets;
        platform::Desktop& desktop;
    };

    static std::shared_ptr<ErrorPresenter> create(Services services);

    // A failure as it is reported: a cancelled or interrupted load is no failure to tell of.
    void report(ErrorKind kind, const common::Error& error);
    void present(ErrorKind kind, const common::Error& error);
    // The no-browser alert; `done` answers whether the address went to the clipboard.
    void offerAddress(const std::string& url, std::function<void(bool copied)> done = nullptr);

    // The window the alerts attach to; none shows nothing.
    std::weak_ptr<platform::Window> window;

private:
    explicit ErrorPresenter(Services services) : services_(services) {}
    struct Slot {
        bool presented = false;
        std::optional<common::Error> waiting;
    };

    Services services_;
    std::map<ErrorKind, Slot> slots_;
};

// The desktop of the whole application, telling its owner of each web address no application
// opened, whichever part of it asked: the owner offers the address instead.
class OpeningDesktop final : public platform::Desktop {
public:
    explicit OpeningDesktop(platform::Desktop& inner) : inner_(inner) {}

    // The desktop itself, for a caller that offers a refused address in its own way.
    platform::Desktop& inner() { return inner_; }
    // Whether the address is one a web browser opens.
    static bool isWebAddress(const std::string& url);

    bool openURL(const std::string& url) override;
    void revealFile(const std::string& path, std::function<void(bool shown)> done) override {
        inner_.revealFile(path, std::move(done));
    }
    void copyText(const std::string& text) override { inner_.copyText(text); }
    void copyImage(const platform::Image& image) override { inner_.copyImage(image); }
    void chooseSaveLocation(platform::Window* parent, const SaveOptions& options,
                            std::function<void(std::optional<std::string>)> done) override {
        inner_.chooseSaveLocation(parent, options, std::move(done));
    }
    void chooseFiles(platform::Window* parent, const OpenOptions& options,
                     std::function<void(std::optional<std::vector<std::string>>)> done) override {
        inner_.chooseFiles(parent, options, std::move(done));
    }
    std::optional<common::Error> writeFileAtomically(const std::string& path,
                                                     const std::vector<std::uint8_t>& bytes) override {
        return inner_.writeFileAtomically(path, bytes);
    }
    std::optional<std::string> userFolder(UserFolder folder) const override { return inner_.userFolder(folder); }
    bool reduceMotion() const override { return inner_.reduceMotion(); }

    // A web address the desktop refused to open.
    std::function<void(const std::string& url)> onNoBrowser;

private:
    platform::Desktop& inner_;
};

}  // namespace vantu::app
