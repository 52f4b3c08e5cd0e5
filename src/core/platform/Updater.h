#pragma once

namespace vantu::platform {

// The update framework: the application needs only these three things of it.
class Updater {
public:
    virtual ~Updater() = default;
    virtual void startAutomaticChecks() = 0;
    virtual void checkForUpdates() = 0;
    // Shows nothing unless an update is found.
    virtual void checkInBackground() = 0;
};

}  // namespace vantu::platform
