// The sign-in service's start answers and its session cookies.
#include "FuzzInput.h"
#include "signin/SessionCookie.h"
#include "signin/StartAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantu;
    fuzz::installProduction();
    fuzz::FuzzInput in(data, size);
    platform::Cookie cookie;
    cookie.name = in.flag() ? "__Host-lumaform-desktop" : in.text(32);
    cookie.value = in.text(80);
    cookie.domain = in.flag() ? signin::SessionCookie::productionHost() : in.text(40);
    cookie.path = in.flag() ? "/" : in.text(8);
    cookie.secure = in.flag();
    cookie.httpOnly = in.flag();
    const auto now = std::chrono::system_clock::time_point{} + std::chrono::hours(500000);
    if (in.flag()) cookie.expires = now + std::chrono::seconds(static_cast<int>(in.byte()) - 128);
    if (signin::SessionCookie::acceptable(cookie, now) && !signin::SessionCookie::isSessionValue(cookie.value)) __builtin_trap();
    const auto mode = in.flag() ? signin::SignInMode::signUp : signin::SignInMode::signIn;
    (void)signin::StartAnswers::read(in.rest(), mode);
    return 0;
}
