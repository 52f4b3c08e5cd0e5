// What a person types in the address field, and what the agent proposes to open.
#include "FuzzInput.h"
#include "policy/BrowserPolicy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantu;
    fuzz::installProduction();
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto address = policy::BrowserPolicy::address(text)) {
        // What the field makes of the text is an address the browser itself accepts.
        if (!policy::BrowserPolicy::allows(*address)) __builtin_trap();
    }
    (void)policy::BrowserPolicy::allows(text);
    auto proposal = nlohmann::json::parse(text, nullptr, false);
    if (!proposal.is_discarded())
        if (auto navigation = policy::BrowserPolicy::agentNavigation(proposal))
            // An accepted proposal is one the browser may open.
            if (!policy::BrowserPolicy::allows(navigation->url)) __builtin_trap();
    return 0;
}
