#pragma once

namespace vantu::browser {

enum class CaptureKind { screenshot, annotate };

// The browser's capture commands (Screenshot, Annotate, Save page text), carried out by the
// capture feature, which builds on the browser and is handed to it by the application.
class CaptureCommands {
public:
    virtual ~CaptureCommands() = default;
    virtual void capturePage(CaptureKind kind) = 0;
    virtual void savePageText() = 0;
};

}  // namespace vantu::browser
