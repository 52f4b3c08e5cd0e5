/*
 * Converts between the engine's values and the core's JSON in both directions. Evaluation results
 * come in by way of JSON text, and named arguments go out as a variant dictionary.
 */
#include "gtk/webview/JavaScriptValues.h"

#include <cstdint>

#include "common/Json.h"
#include "gtk/webview/WebKitErrors.h"

namespace vantu::gtkui::JavaScriptValues {

platform::ScriptResult result(JSCValue* value, GError* error) {
    platform::ScriptResult result;
    // An error takes precedence over a value, and both are still released because the caller has
    // handed them over.
    if (error) {
        result.error = errorFromEngine(error);
        g_error_free(error);
        if (value) g_object_unref(value);
        return result;
    }
    if (value && !jsc_value_is_undefined(value)) {
        if (char* json = jsc_value_to_json(value, 0)) {
            auto parsed = common::Json::read(json);
            // Text that does not parse leaves the value unset, just as undefined does, without
            // setting an error.
            if (!parsed.is_discarded()) result.value = std::move(parsed);
            g_free(json);
        }
    }
    if (value) g_object_unref(value);
    return result;
}

GVariant* arguments(const nlohmann::json& arguments) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    if (arguments.is_object()) {
        for (auto it = arguments.begin(); it != arguments.end(); ++it) {
            const auto& v = it.value();
            GVariant* value = nullptr;
            // Integers are tested before numbers in general, which include them: 3 goes out as an
            // int64 and 3.5 as a double.
            if (v.is_string())
                value = g_variant_new_string(v.get<std::string>().c_str());
            else if (v.is_number_integer())
                value = g_variant_new_int64(v.get<std::int64_t>());
            else if (v.is_number())
                value = g_variant_new_double(v.get<double>());
            else if (v.is_object())
                value = JavaScriptValues::arguments(v);
            // A null value means the type was not matched above, and its key is skipped.
            if (value) g_variant_builder_add(&builder, "{sv}", it.key().c_str(), value);
        }
    }
    return g_variant_builder_end(&builder);
}

}  // namespace vantu::gtkui::JavaScriptValues
