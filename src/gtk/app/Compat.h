#pragma once

// Every toolkit and engine version quirk, and the GObject ownership helpers, live here.

#include <adwaita.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantu::gtkui {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};

// An owned reference to a GObject.
template <typename T>
using Owned = std::unique_ptr<T, GObjectUnref>;

template <typename T>
Owned<T> adopt(T* object) {
    return Owned<T>(object);
}

struct GErrorFree {
    void operator()(GError* error) const {
        if (error) g_error_free(error);
    }
};
using OwnedError = std::unique_ptr<GError, GErrorFree>;

inline std::string text(const char* maybe) { return maybe ? maybe : ""; }

// Lets a C callback find out whether its C++ receiver still exists.
using AliveToken = std::shared_ptr<bool>;
using WeakAlive = std::weak_ptr<bool>;

// Style sheets: loaded from text, whatever the toolkit's own call for it.
void loadStyleSheet(GtkCssProvider* provider, const std::string& css);

// Alert dialogs. libadwaita 1.5 and later have AdwAlertDialog, shown over its window; earlier
// ones an AdwMessageDialog window transient for it. Both emit "response" with the response id
// (a const char*), and both close themselves after it.
namespace AlertDialog {
GtkWidget* create(const std::string& heading, const std::string& body);
void addResponse(GtkWidget* dialog, const char* id, const std::string& label);
void setDefaultResponse(GtkWidget* dialog, const char* id);
void setSuggested(GtkWidget* dialog, const char* id);
void setDestructive(GtkWidget* dialog, const char* id);
// Gives the keyboard focus to the button labelled `label` once the dialog is on screen.
void focusResponseOnMap(GtkWidget* dialog, const std::string& label);
// Gives the keyboard focus to `child` (the dialog's field) once the dialog is on screen.
void focusChildOnMap(GtkWidget* dialog, GtkWidget* child);
void setCloseResponse(GtkWidget* dialog, const char* id);
void setExtraChild(GtkWidget* dialog, GtkWidget* child);
GtkWidget* extraChild(GtkWidget* dialog);
std::string heading(GtkWidget* dialog);
std::string body(GtkWidget* dialog);
// The window the dialog is shown for.
GtkWindow* parent(GtkWidget* dialog);
void present(GtkWidget* dialog, GtkWindow* parent);
// Ends the dialog without a response of its own.
void close(GtkWidget* dialog);
// Answers as a press of the response's button would (development test actions).
void respond(GtkWidget* dialog, const char* id);
// The alert dialogs on screen now, oldest window first.
std::vector<GtkWidget*> shown();
}  // namespace AlertDialog

// File choosers: GtkFileDialog (GTK 4.10 and later, the desktop portal's dialog where there is
// one), else GtkFileChooserNative. The answer is the chosen paths, or none when cancelled.
namespace FileDialog {
enum class Pick { file, files, folder };
// Opens in `folder` when one is given.
void save(GtkWindow* parent, const std::string& proposedName, const std::vector<std::string>& contentTypes,
          const std::optional<std::string>& folder, std::function<void(std::optional<std::string>)> done);
// What the save dialog on screen was asked to propose. The toolkit's own chooser (no desktop
// portal) fills its folder in asynchronously, so only this tells what the application asked for.
struct SaveRequest {
    std::string name;
    std::optional<std::string> folder;
};
// None while no save dialog is open.
const std::optional<SaveRequest>& openSaveRequest();
// An empty title leaves the chooser's own.
void open(GtkWindow* parent, Pick pick, std::function<void(std::optional<std::vector<std::string>>)> done,
          const std::string& title = {});
// A chooser of one existing folder with a message above it, not yet shown. Only the toolkit's
// own chooser dialog can carry a message, so it is used on every version; it emits "response"
// with GTK_RESPONSE_ACCEPT for the accept button.
GtkWidget* folderChooser(GtkWindow* parent, const std::string& title, const std::string& message,
                         const std::string& acceptLabel, const std::optional<std::string>& startingFolder);
// The chosen folder's path, or none.
std::optional<std::string> chosenPath(GtkWidget* chooser);
}  // namespace FileDialog

// Names every entry of the menus under `root` (a menu bar or a menu) after its text each time a
// menu opens. From 4.14 on the toolkit builds a menu model's entries without an accessible name
// and without a label in the tree, and rebuilds them when the model changes, so a screen reader
// met blank entries; older toolkits named them already and are left alone.
void nameMenuEntriesWhenShown(GtkWidget* root);

// What differs between the windowing systems. On X11 nothing places a window but the application;
// on Wayland the compositor places every window (one transient for its parent opens over it) and
// takes a clipboard's content only from the client it has given the keyboard focus.
namespace Windowing {
// Whether the windows are on a Wayland compositor.
bool onWayland();
// Moves the realized `window` to the middle of `owner` (the screen when none), then right and
// down by (`dx`, `dy`), kept on the screen. Where the compositor places windows, makes `window`
// transient for `owner` instead (when it is for none yet), so that it opens over it.
void centerOver(GtkWindow* window, GtkWindow* owner, int dx, int dy);
// Puts `content` on the desktop's clipboard. On Wayland while none of the application's windows
// has the focus, the latest content waits for the first window to gain it.
void setClipboard(GdkContentProvider* content);
// Whether a clipboard content waits for a window to gain the focus.
bool clipboardWaiting();
}  // namespace Windowing

// The About panel of the application.
void presentAbout(GtkWindow* parent, const std::string& name, const std::string& version, const std::string& comments,
                  const char* icon);

}  // namespace vantu::gtkui
