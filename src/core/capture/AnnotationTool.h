/*
 * Defines the annotation tools and the constant-time conversions between a tool, its number and
 * its label, with one order running through the enum, the list and the label table.
 */
#pragma once

#include <array>
#include <optional>
#include "common/Translate.h"

namespace vantu::capture {

// The canvas's tools, in the tool picker's order; the raw value is the picker's segment index.
enum class AnnotationTool { select = 0, rectangle, ellipse, arrow, line, brush, text, tag, mosaic, redact };

inline constexpr std::array<AnnotationTool, 10> allAnnotationTools{
    AnnotationTool::select, AnnotationTool::rectangle, AnnotationTool::ellipse, AnnotationTool::arrow,
    AnnotationTool::line,   AnnotationTool::brush,     AnnotationTool::text,    AnnotationTool::tag,
    AnnotationTool::mosaic, AnnotationTool::redact};

inline constexpr int rawValue(AnnotationTool tool) { return static_cast<int>(tool); }

// None outside 0 to 9.
inline constexpr std::optional<AnnotationTool> annotationTool(int raw) {
    if (raw < 0 || raw > 9) return std::nullopt;
    return static_cast<AnnotationTool>(raw);
}

// The table is indexed by the raw value, so its entries must follow the enumerators. A new tool
// needs an entry here and in allAnnotationTools, and a higher bound in annotationTool.
inline constexpr const char* label(AnnotationTool tool) {
    constexpr const char* labels[] = {N_("Select"), N_("Rectangle"), N_("Ellipse"), N_("Arrow"),  N_("Line"),
                                      N_("Brush"),  N_("Text"),      N_("Tag"),     N_("Mosaic"), N_("Redact")};
    return labels[rawValue(tool)];
}

}  // namespace vantu::capture
