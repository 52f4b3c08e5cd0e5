#pragma once

#include <webkit/webkit.h>
#include <nlohmann/json.hpp>

#include "platform/WebView.h"

namespace vantu::gtkui::JavaScriptValues {

// A finished evaluation as the core's result; takes `value` and `error`.
platform::ScriptResult result(JSCValue* value, GError* error);

// The a{sv} the engine takes for named arguments: text, numbers and objects of those. Booleans
// and arrays are refused by the engine and left out.
GVariant* arguments(const nlohmann::json& arguments);

}  // namespace vantu::gtkui::JavaScriptValues
