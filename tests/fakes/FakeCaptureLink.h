#pragma once

#include <memory>

#include "capture/CaptureLink.h"

namespace vantu::fakes {

// Records what the workspace tells the capture feature; a test sends references through the
// receiver it was given.
class FakeCaptureLink : public capture::CaptureLink {
public:
    void setPromptCaptureReady(bool ready) override { promptCaptureReady = ready; }
    void setReceiver(std::weak_ptr<capture::ReferenceReceiver> r) override { receiver = std::move(r); }

    // Sends `resource` on as a confirmed save does.
    void save(nlohmann::json resource, browser::CaptureDestination destination) {
        if (auto target = receiver.lock()) target->referenceSaved(std::move(resource), destination);
    }

    bool promptCaptureReady = false;
    std::weak_ptr<capture::ReferenceReceiver> receiver;
};

}  // namespace vantu::fakes
