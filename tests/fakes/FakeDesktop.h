#pragma once

#include <vector>

#include "platform/Desktop.h"

namespace vantu::fakes {

class FakeDesktop : public platform::Desktop {
public:
    bool openURL(const std::string& url) override {
        if (refuseOpening) return false;
        opened.push_back(url);
        return true;
    }
    void revealFile(const std::string& path, std::function<void(bool)> done) override {
        revealed.push_back(path);
        done(!noFileManager);
    }
    void copyText(const std::string& text) override { copiedText = text; }
    void copyImage(const platform::Image& image) override { copiedImage = image; }
    void chooseSaveLocation(platform::Window*, const SaveOptions& options,
                            std::function<void(std::optional<std::string>)> done) override {
        saveRequests.push_back(options);
        pendingSave = std::move(done);
    }
    void chooseFiles(platform::Window*, const OpenOptions& options,
                     std::function<void(std::optional<std::vector<std::string>>)> done) override {
        openRequests.push_back(options);
        pendingOpen = std::move(done);
    }
    std::optional<common::Error> writeFileAtomically(const std::string& path,
                                                     const std::vector<std::uint8_t>& bytes) override {
        writes.push_back({path, bytes});
        return writeError;
    }
    bool reduceMotion() const override { return reduce; }
    std::optional<std::string> userFolder(UserFolder folder) const override {
        switch (folder) {
        case UserFolder::downloads: return downloadsFolder;
        case UserFolder::pictures: return picturesFolder;
        case UserFolder::home: return homeFolder;
        }
        return std::nullopt;
    }

    std::vector<std::string> opened;
    std::vector<std::string> revealed;
    // No file manager answers a reveal.
    bool noFileManager = false;
    std::optional<std::string> downloadsFolder = "/home/user/Downloads";
    std::optional<std::string> homeFolder = "/home/user";
    std::optional<std::string> picturesFolder = "/home/user/Pictures";
    std::string copiedText;
    std::optional<platform::Image> copiedImage;
    std::vector<SaveOptions> saveRequests;
    std::vector<OpenOptions> openRequests;
    std::function<void(std::optional<std::string>)> pendingSave;
    std::function<void(std::optional<std::vector<std::string>>)> pendingOpen;
    bool reduce = false;
    // The system refuses every address.
    bool refuseOpening = false;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> writes;
    std::optional<common::Error> writeError;
};

}  // namespace vantu::fakes
