#pragma once

#include "common/Translate.h"

// The words of the system's own dialogs that the application opens: the file chooser's title and
// buttons (with their mnemonics), the process launcher's one failure and the reason given for a
// failure the system does not explain.
namespace vantu::common::DialogLabels {

inline constexpr const char* saveTitle = N_("Save");
inline constexpr const char* saveButton = N_("_Save");
inline constexpr const char* openTitle = N_("Open");
inline constexpr const char* openButton = N_("_Open");
inline constexpr const char* cancelButton = N_("_Cancel");
inline constexpr const char* processNotStarted = N_("The process could not be started.");
// The reason given when the system names none.
inline constexpr const char* unknownError = N_("unknown error");

}  // namespace vantu::common::DialogLabels
