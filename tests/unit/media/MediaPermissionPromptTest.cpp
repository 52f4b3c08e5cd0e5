#include "media/MediaPermissionPrompt.h"

#include <gtest/gtest.h>

namespace vantu::media {
namespace {

platform::MediaPermissionRequest request(bool audio, bool video, std::optional<platform::FrameOrigin> frame) {
    platform::MediaPermissionRequest r;
    r.audio = audio;
    r.video = video;
    r.frame = std::move(frame);
    return r;
}

TEST(MediaPermissionPrompt, NamesTheDevicesAndTheAsker) {
    const platform::FrameOrigin studio{true, "https://workspace.vantu.example/studio", "https",
                                       "workspace.vantu.example", 0};
    const platform::FrameOrigin local{true, "https://127.0.0.1:4443/studio", "https", "127.0.0.1", 4443};
    struct Case {
        const char* name;
        platform::MediaPermissionRequest request;
        std::optional<std::string> page;
        const char* heading;
        const char* body;
    };
    const std::vector<Case> cases{
        {"camera", request(false, true, studio), std::nullopt, "Allow Camera?",
         "“workspace.vantu.example” wants to use your camera."},
        {"microphone", request(true, false, studio), std::nullopt, "Allow Microphone?",
         "“workspace.vantu.example” wants to use your microphone."},
        {"both, with a port", request(true, true, local), std::nullopt, "Allow Camera and Microphone?",
         "“127.0.0.1:4443” wants to use your camera and microphone."},
        {"untagged: the page's host", request(false, true, std::nullopt), "https://pages.example:8443/a?b",
         "Allow Camera?", "“pages.example:8443” wants to use your camera."},
        {"untagged, no page", request(false, true, std::nullopt), std::nullopt, "Allow Camera?",
         "“” wants to use your camera."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto alert = MediaPermissionPrompt::alert(c.request, c.page);
        EXPECT_EQ(alert.message, c.heading);
        EXPECT_EQ(alert.informativeText, c.body);
        EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Don’t Allow", "Allow"}));
        EXPECT_EQ(alert.cancelButton, 0);
    }
}

TEST(MediaPermissionPrompt, OnlyAllowGrants) {
    using platform::PermissionDecision;
    EXPECT_EQ(MediaPermissionPrompt::decision({1, ""}), PermissionDecision::grant);
    EXPECT_EQ(MediaPermissionPrompt::decision({0, ""}), PermissionDecision::deny);
    EXPECT_EQ(MediaPermissionPrompt::decision({platform::AlertResponse::dismissed, ""}), PermissionDecision::deny);
}

}  // namespace
}  // namespace vantu::media
