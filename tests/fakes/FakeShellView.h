#pragma once

#include "platform/ShellView.h"

namespace vantu::fakes {

class FakeShellView : public platform::ShellView {
public:
    platform::Size rootSize() const override { return size; }
    void setCoverMessage(const std::string& text) override { coverText = text; }
    std::string coverMessage() const override { return cover ? coverText : std::string(); }
    void removeCover() override { cover = false; }
    bool hasCover() const override { return cover; }
    void setGroundColor(platform::Color c) override { ground = c; }

    platform::Size size{1280, 812};
    std::string coverText;
    bool cover = true;
    std::optional<platform::Color> ground;
};

}  // namespace vantu::fakes
