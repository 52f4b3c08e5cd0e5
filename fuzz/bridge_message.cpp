// Page messages as the web process delivers them: any JSON body with plausible frame tags.
#include "FuzzInput.h"
#include "shell/BridgeMessageReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantu;
    fuzz::installProduction();
    fuzz::FuzzInput in(data, size);
    static const char* urls[] = {"https://workspace.vantu.example/studio", "https://workspace.vantu.example/",
                                 "https://elsewhere.example/studio", "http://workspace.vantu.example/studio", ""};
    static const char* hosts[] = {"workspace.vantu.example", "elsewhere.example", "", "WORKSPACE.vantu.example"};
    platform::ScriptMessage message;
    message.frame.isMainFrame = in.flag();
    message.frame.frameURL = in.flag() ? urls[in.pick(5)] : in.text(64);
    message.frame.protocol = in.flag() ? "https" : in.text(8);
    message.frame.host = hosts[in.pick(4)];
    message.frame.port = in.pick(3) == 0 ? 443 : 0;
    shell::BridgeMessageReader::Workspace workspace{in.flag() ? std::optional<std::string>(urls[in.pick(5)])
                                                              : std::nullopt,
                                                    in.flag()};
    message.body = nlohmann::json::parse(in.rest(), nullptr, false);
    if (message.body.is_discarded()) return 0;
    (void)shell::BridgeMessageReader::read(message, workspace);
    return 0;
}
