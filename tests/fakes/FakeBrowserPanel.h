#pragma once

#include <vector>

#include "browser/BrowserPanel.h"

namespace vantu::fakes {

class FakeBrowserPanel : public browser::BrowserPanel {
public:
    bool openReviewedAddress(const std::string& url) override {
        opened.push_back(url);
        return openAnswer;
    }
    void newTab() override { ++newTabs; }
    void focusAddress() override { ++focuses; }
    void reloadPage() override { ++reloads; }
    void closeSelectedTab() override { ++closes; }
    void zoom(double delta) override { zooms.push_back(delta); }
    void resetZoom() override { ++zoomResets; }
    void suspendPages() override { ++suspends; }
    void resumeSelectedPage() override { ++resumes; }
    void refreshAccountBookmarks() override { ++bookmarkRefreshes; }
    platform::BrowserChrome* shownChrome() override { return chrome; }

    bool openAnswer = true;
    platform::BrowserChrome* chrome = nullptr;
    std::vector<std::string> opened;
    int newTabs = 0, focuses = 0, reloads = 0, closes = 0, zoomResets = 0;
    int suspends = 0, resumes = 0, bookmarkRefreshes = 0;
    std::vector<double> zooms;
};

}  // namespace vantu::fakes
