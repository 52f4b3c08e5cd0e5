// What a person types in the address field, and what the agent proposes to open: the field gives
// an address the browser accepts in one of its three forms, a proposal is taken exactly as sent,
// and only http and https addresses with a host and no user information are accepted.
// Reads: src/core/navigation/BrowserPolicy.cpp
#include "FuzzInput.h"
#include "common/Text.h"
#include "navigation/BrowserPolicy.h"

namespace target {

using namespace vantu;
namespace BrowserPolicy = navigation::BrowserPolicy;

struct Case {
    std::string text;
};

template <class Io>
void layout(Io& io, Case& c) {
    io.rest(c.text);
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

void checkAllowed(std::string_view url) {
    const std::string lower = common::Text::asciiLowercase(url);
    FUZZ_CHECK(startsWith(lower, "http://") || startsWith(lower, "https://"));
    const std::size_t start = lower.find("//") + 2;
    const std::string_view authority = std::string_view(url).substr(start, url.find_first_of("/?#", start) - start);
    FUZZ_CHECK(!authority.empty() && authority.find('@') == std::string_view::npos);
}

void check(const Case& c) {
    fuzz::installProduction();
    const std::string& text = c.text;
    if (BrowserPolicy::allows(text)) checkAllowed(text);
    if (auto address = BrowserPolicy::address(text)) {
        FUZZ_CHECK(BrowserPolicy::allows(*address));
        // The text itself, the text behind "https://", or a search for it.
        const std::string search = common::configuration().searchEndpoint + "?q=";
        const bool itself = !address->empty() && text.find(*address) != std::string::npos;
        const bool bareHost = startsWith(*address, "https://") && address->size() > 8 &&
                              text.find(address->substr(8)) != std::string::npos;
        FUZZ_CHECK(itself || bareHost || startsWith(*address, search));
    }
    auto proposal = nlohmann::json::parse(text, nullptr, false);
    if (proposal.is_discarded()) return;
    if (auto navigation = BrowserPolicy::agentNavigation(proposal)) {
        FUZZ_CHECK(BrowserPolicy::allows(navigation->url));
        FUZZ_CHECK(proposal.size() == 4);
        FUZZ_CHECK(proposal.value("requestId", "") == navigation->requestId &&
                   proposal.value("url", "") == navigation->url && proposal.value("title", "") == navigation->title &&
                   proposal.value("reason", "") == navigation->reason);
    }
}

std::vector<fuzz::Seed<Case>> seeds() {
    return {
        {"typed_address", {"https://example.com/a?b=c#d"}},
        {"typed_host", {"example.com/path"}},
        {"typed_search", {"moodboard ideas"}},
        {"typed_with_user", {"https://user@example.com/"}},
        {"typed_spaced", {"  \u00A0example.org \t"}},
        {"typed_other_scheme", {"ftp://example.com/"}},
        {"proposal",
         {R"({"requestId":"5e0a4b8c-3d7f-4a1e-8b2c-9d0e1f2a3b4c","url":"https://example.com/a",)"
          R"("title":"A page","reason":"To compare layouts"})"}},
        {"proposal_extra",
         {R"({"requestId":"5e0a4b8c-3d7f-4a1e-8b2c-9d0e1f2a3b4c","url":"https://example.com/a",)"
          R"("title":"A page","reason":"To compare layouts","more":1})"}},
    };
}

}  // namespace target

VANTU_FUZZ_TARGET()
