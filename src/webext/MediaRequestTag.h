#pragma once

// Tags every frame's camera and microphone requests with the frame that makes them.
void installMediaRequestTags();
