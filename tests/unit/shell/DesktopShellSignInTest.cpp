#include "ShellFixture.h"
#include "capture/BrowserCapture.h"
#include "unit/browser/BrowserFixture.h"

namespace vantu::shell::test {
namespace {

TEST_F(ShellTest, ASignInClearsOnlyTheScreenshotsWordThatSavingNeedsIt) {
    browser::test::FakeBrowserChrome chrome;
    browser->chrome = &chrome;
    struct Case {
        std::string status;
        std::string after;
    };
    const Case cases[] = {
        {capture::BrowserCapture::signInToSaveText, ""},
        {"Reference saved to Files.", "Reference saved to Files."},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        chrome.setStatus(c.status);
        shell->signedIn();
        EXPECT_EQ(chrome.status(), c.after);
    }
    // No panel shown: nothing to clear, and nothing breaks.
    browser->chrome = nullptr;
    shell->signedIn();
}

}  // namespace
}  // namespace vantu::shell::test
