/*
 * Keeps one reference folder in the settings store and, on request, reports it, opens it in the
 * file manager, replaces it through a chooser, or forgets it. Requests enter through perform,
 * which checks permission and open dialogs before it dispatches them. The stored reference is
 * resolved against the file system again for each status and each reveal, so a folder that was
 * moved or replaced shows up as unavailable. Choosing ends later in a callback, which is matched
 * to its dialog by number. Outcomes reach the page as status records.
 */
#include "folder/LocalFolderController.h"

#include <boost/url/encode.hpp>
#include <boost/url/rfc/pchars.hpp>

#include "common/Translate.h"
#include "folder/FolderBookmark.h"

namespace vantu::folder {
namespace {

using nlohmann::json;

namespace Note {
constexpr const char* finishDialog = N_("Finish the open dialog first.");
constexpr const char* forgotten = N_("Folder access forgotten. Files were not deleted.");
constexpr const char* revealUnavailable = N_("The folder is unavailable. Choose it again.");
constexpr const char* chooseFirst = N_("Choose a folder first.");
constexpr const char* opened = N_("Folder opened in the file manager.");
constexpr const char* openRefused = N_("The file manager could not open this folder. Choose it again.");
constexpr const char* remembered = N_("Folder remembered on this computer. Agent access remains off.");
constexpr const char* notRemembered = N_("This folder could not be remembered. Choose an accessible ordinary folder.");
constexpr const char* selectionCancelled = N_("Folder selection cancelled.");
constexpr const char* unusable = N_("The saved folder is unavailable. Choose it again or forget it.");
}  // namespace Note

constexpr const char* chooserTitle = N_("Choose a local reference folder");
constexpr const char* chooserMessage =
    N_("Vantu remembers this folder so that you can open it in the file manager. It does not scan, upload, execute "
       "or grant Agent access to its files. Saved projects remain in your private workspace.");
constexpr const char* chooserButton = N_("Choose folder");

std::string fileURL(const std::string& path) {
    static constexpr auto pathCharacters = boost::urls::pchars + boost::urls::grammar::lut_chars('/');
    return "file://" + boost::urls::encode(path, pathCharacters);
}

}  // namespace

std::shared_ptr<LocalFolderController> LocalFolderController::create(LocalFolderServices services) {
    return std::shared_ptr<LocalFolderController>(new LocalFolderController(services));
}

LocalFolderController::LocalFolderController(LocalFolderServices services) : services_(services) {}

// Has three outcomes: an error when the reference is unusable, an empty optional when none is
// stored, and otherwise the validated folder. It may also write to the settings, even when called
// just for a status.
common::Result<std::optional<ValidFolder>> LocalFolderController::resolve() {
    auto stored = services_.settings.text(key);
    if (!stored) return std::optional<ValidFolder>();
    auto bookmark = FolderBookmark::read(*stored);
    if (!bookmark)
        return common::Error{LocalFolderPolicy::errorKind, LocalFolderPolicy::unreadableBookmarkCode,
                             text::tr("The saved folder reference cannot be read.")};
    auto validated = LocalFolderPolicy::folder(bookmark->path, services_.files);
    if (!validated) return validated.error();
    // A valid folder at the saved path is not enough; another one put in its place has a different
    // identity and is refused.
    if (!bookmark->matches(validated.value().identity))
        return common::Error{LocalFolderPolicy::errorKind, LocalFolderPolicy::movedFolderCode,
                             text::tr("The saved folder is no longer where it was.")};
    // The same folder now reached by another path (a link above it changed), or with a creation
    // time the reference lacks: keep the new facts, and a creation time once known.
    FolderBookmark fresh{validated.value().path, validated.value().identity};
    // Without this, a file system that stops reporting creation times would make the record differ
    // and be saved without its time, and later comparisons would lose that check.
    if (!fresh.identity.createdMicroseconds)
        fresh.identity.createdMicroseconds = bookmark->identity.createdMicroseconds;
    // Path and identity are both compared, so an unchanged folder causes no write.
    if (fresh != *bookmark) {
        auto text = fresh.text();
        if (!text)
            return common::Error{LocalFolderPolicy::errorKind, LocalFolderPolicy::unreadableBookmarkCode,
                                 text::tr("The folder's path cannot be saved.")};
        services_.settings.setText(key, *text);
    }
    return std::optional<ValidFolder>(validated.value());
}

void LocalFolderController::status(const std::string& note) {
    // Resolved before the listener is checked, so the stored reference is refreshed even when
    // nobody receives the status.
    auto folder = resolve();
    if (!changed) return;
    // An unusable reference overrides the caller's note, whatever action led here.
    if (!folder) {
        changed(json{{"available", true},
                     {"selected", false},
                     {"name", ""},
                     {"note", text::tr(Note::unusable)},
                     {"busy", busy()},
                     {"unavailable", true}});
        return;
    }
    const auto& remembered = folder.value();
    changed(json{{"available", true},
                 {"selected", remembered.has_value()},
                 {"name", remembered ? LocalFolderPolicy::displayName(remembered->path) : ""},
                 {"note", text::tr(note.c_str())},
                 {"busy", busy()}});
}

void LocalFolderController::perform(LocalFolderAction action, platform::Window& window,
                                    std::function<bool()> stillAllowed) {
    // An empty function counts as a refusal; calling it would throw.
    if (!stillAllowed || !stillAllowed()) return;
    // Answered before the dialog check, so the page can ask for the status while a dialog is open.
    if (action == LocalFolderAction::status) return status("");
    if (busy() || services_.sheets.hasSheet(window)) return status(Note::finishDialog);
    switch (action) {
    case LocalFolderAction::forget:
        // Only the reference goes; the folder and its files are not touched.
        services_.settings.remove(key);
        return status(Note::forgotten);
    case LocalFolderAction::reveal: return reveal(stillAllowed);
    case LocalFolderAction::choose: return choose(window, std::move(stillAllowed));
    // Already handled above; the case keeps the switch complete.
    case LocalFolderAction::status: return;
    }
}

// Opens the folder only after a recent press by a person, and at most once for each press, so a
// page cannot open file manager windows by repeating the request.
void LocalFolderController::reveal(const std::function<bool()>& stillAllowed) {
    auto folder = resolve();
    if (!folder) return status(Note::revealUnavailable);
    if (!folder.value()) return status(Note::chooseFirst);
    if (!stillAllowed()) return;
    const auto now = services_.loop.now();
    if (lastOpened_ && now - *lastOpened_ < revealInterval) return status("");
    // The counter ties a reveal to fresh input: if the last reveal recorded 5 inputs and the count
    // is still 5, the request is turned down however recent that input was. The time limit then
    // rules out input that is new but old by the clock.
    const bool personAsked = inputs_ != inputsAtReveal_ && lastInput_ && now - *lastInput_ <= revealInputWindow;
    if (!personAsked) return status("");
    // Recorded before the attempt, so a refused opening also uses up the press and starts the
    // interval.
    inputsAtReveal_ = inputs_;
    lastOpened_ = now;
    const bool opened = services_.desktop.openURL(fileURL(folder.value()->path));
    status(opened ? Note::opened : Note::openRefused);
}

void LocalFolderController::personInput() {
    ++inputs_;
    lastInput_ = services_.loop.now();
}

void LocalFolderController::choose(platform::Window& window, std::function<bool()> stillAllowed) {
    platform::FolderChooser::Options options{text::tr(chooserTitle), text::tr(chooserMessage), text::tr(chooserButton),
                                             std::nullopt};
    // With no usable folder the option stays unset, and choosing can still go ahead to replace a
    // broken reference.
    if (auto folder = resolve(); folder && folder.value()) options.startingFolder = folder.value()->path;
    const std::uint64_t panel = ++panels_;
    // Marked as open before the chooser is called, so even an answer given during that call finds
    // its number current.
    panel_ = panel;
    status("");
    services_.chooser.choose(
        window, options,
        [weak = weak_from_this(), panel, stillAllowed = std::move(stillAllowed)](std::optional<std::string> path) {
            // The callback holds only a weak reference, so an open dialog does not keep the
            // controller alive and a late answer is dropped.
            if (auto self = weak.lock()) self->chosen(panel, path, stillAllowed);
        });
}

void LocalFolderController::chosen(std::uint64_t panel, const std::optional<std::string>& path,
                                   const std::function<bool()>& stillAllowed) {
    // Drops answers from a dialog that was cancelled or superseded: if dialog 1 was cancelled and
    // dialog 2 is open, an answer carrying 1 does not match 2.
    if (panel_ != panel) return;
    // Cleared before the permission check, so a withdrawn permission does not leave the controller
    // waiting for a finished dialog.
    panel_.reset();
    if (!stillAllowed()) return;
    if (!path) return status(Note::selectionCancelled);
    auto folder = LocalFolderPolicy::folder(*path, services_.files);
    // A folder the policy rejects and a path that cannot be kept as text both end as no bookmark,
    // and the reference stored earlier then stays in place.
    auto bookmark = folder ? FolderBookmark{folder.value().path, folder.value().identity}.text() : std::nullopt;
    if (!bookmark) return status(Note::notRemembered);
    services_.settings.setText(key, *bookmark);
    status(Note::remembered);
}

void LocalFolderController::cancel() {
    if (!panel_) return;
    // Forgotten first, so that whatever the chooser still answers finds it no longer current.
    panel_.reset();
    services_.chooser.close();
}

}  // namespace vantu::folder
