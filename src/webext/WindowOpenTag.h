#pragma once

// Tags every new-window request of a page with the frame that makes it; call once, from the
// module's entry point.
void installWindowOpenTags();
