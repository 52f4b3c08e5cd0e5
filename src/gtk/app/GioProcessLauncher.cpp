/*
 * Starts a child process with exactly the environment it is given and wraps it in a
 * GSubprocessChild that receives the exit callback. The environment is written into temporary
 * strings, handed to the launcher and wiped in both places. The second wipe comes before the
 * result of the spawn is looked at, so it happens on failure too.
 */
#include "gtk/app/GioProcessLauncher.h"

#include <gio/gio.h>
#include <string.h>

#include <vector>

#include "common/DialogLabels.h"
#include "common/Wipe.h"
#include "gtk/app/GSubprocessChild.h"

namespace vantu::gtkui {
namespace {

// The launcher keeps its own copy of the environment: its values are overwritten before it goes,
// so a secret among them does not stay behind in freed memory.
void wipeEnvironment(GSubprocessLauncher* launcher, const platform::ChildLaunch& launch) {
    for (const auto& [name, value] : launch.environment)
        if (const char* kept = g_subprocess_launcher_getenv(launcher, name.c_str()))
            explicit_bzero(const_cast<char*>(kept), strlen(kept));
    // This list holds just its terminator. Setting it frees the launcher's strings, so they must
    // be overwritten before, while getenv still answers pointers to them.
    const char* const empty[] = {nullptr};
    g_subprocess_launcher_set_environ(launcher, const_cast<char**>(empty));
}

}  // namespace

common::Result<std::shared_ptr<platform::ChildProcess>> GioProcessLauncher::launch(
    const platform::ChildLaunch& launch, std::function<void(platform::ChildExit)> onExit) {
    auto launcher = adopt(g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
        G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE)));

    std::vector<std::string> entries;
    entries.reserve(launch.environment.size());
    for (const auto& [name, value] : launch.environment) entries.push_back(name + "=" + value);
    std::vector<char*> environment;
    // The pointers lead into the strings of entries, which must not change until the launcher has
    // copied them.
    for (auto& entry : entries) environment.push_back(entry.data());
    environment.push_back(nullptr);
    g_subprocess_launcher_set_environ(launcher.get(), environment.data());
    for (auto& entry : entries) common::wipe(entry);
    g_subprocess_launcher_set_cwd(launcher.get(), launch.workingDirectory.c_str());

    // By convention the first argument is the program itself: one argument "-v" gives executable,
    // "-v", null.
    std::vector<const char*> argv{launch.executable.c_str()};
    for (const auto& argument : launch.arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    GError* raw = nullptr;
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &raw);
    wipeEnvironment(launcher.get(), launch);
    OwnedError error(raw);
    if (!process)
        return common::Error{common::ErrorKind::toolkit, error ? error->code : -1,
                             error ? text(error->message) : vantu::text::tr(common::DialogLabels::processNotStarted)};
    return std::shared_ptr<platform::ChildProcess>(std::make_shared<GSubprocessChild>(process, std::move(onExit)));
}

std::string GioProcessLauncher::homeDirectory() const { return text(g_get_home_dir()); }

}  // namespace vantu::gtkui
