#include "common/Json.h"

namespace vantu::common::Json {

nlohmann::json read(std::string_view text) {
    // The parser itself keeps its nesting on the heap; the callback only refuses the level past the
    // bound, whose contents are then never built. `depth` counts the levels around the new one.
    bool tooDeep = false;
    const nlohmann::json::parser_callback_t bounded = [&tooDeep](int depth, nlohmann::json::parse_event_t event,
                                                                 nlohmann::json&) {
        if (tooDeep) return false;  // nothing more of a refused answer is built
        if (event != nlohmann::json::parse_event_t::object_start && event != nlohmann::json::parse_event_t::array_start)
            return true;
        if (static_cast<std::size_t>(depth) < depthLimit) return true;
        tooDeep = true;
        return false;
    };
    auto parsed = nlohmann::json::parse(text, bounded, /*allow_exceptions=*/false);
    if (tooDeep) return nlohmann::json(nlohmann::json::value_t::discarded);
    return parsed;
}

}  // namespace vantu::common::Json
