#pragma once

#include <memory>

#include <nlohmann/json.hpp>

#include "browser/BrowserPanel.h"

namespace vantu::capture {

// Where a reference the backend confirmed goes on: the workspace page, which inserts it.
class ReferenceReceiver {
public:
    virtual ~ReferenceReceiver() = default;
    virtual void referenceSaved(nlohmann::json resource, browser::CaptureDestination destination) = 0;
};

// What the workspace tells the capture feature: whether its prompt takes a capture now, and
// where confirmed references go.
class CaptureLink {
public:
    virtual ~CaptureLink() = default;
    virtual void setPromptCaptureReady(bool ready) = 0;
    // Held weakly; a reference saved once it is gone reaches no page.
    virtual void setReceiver(std::weak_ptr<ReferenceReceiver> receiver) = 0;
};

}  // namespace vantu::capture
