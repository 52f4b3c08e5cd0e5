#pragma once

// The messages between the web-process extension (src/webext) and the UI process, shared by
// both sides. Plain names only: neither the engine nor the toolkit is needed to read this.
//
// Page channel, web process to UI: `pageMessage` with a{sv}
//   body: s (the posted value as JSON text) and the frame facts below.
//   The UI answers `pageReply` without parameters; the page's promise then resolves.
// Camera and microphone tags, web process to UI: `mediaRequest` with a{sv}
//   id: s and the frame facts below. The UI answers `mediaRequestReply` with a{sv}
//   proceed: b. When the request has ended, whatever its answer: `mediaRequestDone` with id: s.
// New-window tags, web process to UI, before the engine asks for the window: `windowOpen` with
//   a{sv} url: s (the address resolved against the document, "about:blank" for an empty one)
//   and the frame facts below. Sent for every window.open call and every click on a link with a
//   target of its own; no answer.
// Frame facts: isMainFrame: b, frameURI: s, and the document's security origin as
//   protocol: s (without ':'), host: s, port: i (0 when the origin has no explicit port).
// Initialisation data, UI to each web process: a{sv} with disabled: b, and the workspace's
//   origin as workspaceOrigin: s with its sign-in hosts as authenticationHosts: as, from which
//   the web process tells the requests embedded frames may not make.

namespace vantu::protocol {

inline constexpr char extensionLibrary[] = "libvantuwebext.so";

// The largest page message body, in bytes of its JSON text: far above any real message, and
// refused on both sides of the boundary.
inline constexpr unsigned long pageMessageLimit = 64 * 1024;

inline constexpr char pageMessage[] = "lumaformWorkspace";
inline constexpr char pageReply[] = "lumaformWorkspace.reply";
inline constexpr char mediaRequest[] = "vantuMediaRequest";
inline constexpr char mediaRequestReply[] = "vantuMediaRequest.reply";
inline constexpr char mediaRequestDone[] = "vantuMediaRequestDone";
inline constexpr char windowOpen[] = "vantuWindowOpen";

namespace key {
inline constexpr char body[] = "body";
inline constexpr char id[] = "id";
inline constexpr char proceed[] = "proceed";
inline constexpr char disabled[] = "disabled";
inline constexpr char isMainFrame[] = "isMainFrame";
inline constexpr char frameURI[] = "frameURI";
inline constexpr char protocol[] = "protocol";
inline constexpr char host[] = "host";
inline constexpr char port[] = "port";
inline constexpr char url[] = "url";
inline constexpr char workspaceOrigin[] = "workspaceOrigin";
inline constexpr char authenticationHosts[] = "authenticationHosts";
}  // namespace key

}  // namespace vantu::protocol
