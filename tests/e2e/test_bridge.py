"""The page channel, the layout report and native requests, against the emulator."""

import json
import unittest

from harness import JourneyTest, wait_for

COOKIE = "__Host-lumaform-desktop"


class StudioJourney(JourneyTest):
    def open_studio(self, query=""):
        s = self.session
        s.command("load", url=s.emulator.studio_url(query))
        wait_for(lambda: s.eval("!!(window.emu && window.emu.post)"), what="the studio page")
        return s

    def events(self, kind=None):
        events = self.session.eval("JSON.stringify(window.emuEvents || [])")
        events = json.loads(events or "[]")
        return [e for e in events if kind is None or e.get("type") == kind]


class StudioTest(StudioJourney):
    def test_layout_report_turns_the_studio_on_with_theme_and_canvas_frame(self):
        s = self.open_studio()
        state = wait_for(lambda: (lambda st: st if st["shell"]["studio"] else None)(s.state()), what="studio")
        self.assertEqual(state["shell"]["canvasFrame"], {"x": 240.0, "y": 120.0, "width": 720.0, "height": 480.0})
        self.assertEqual(state["appearance"], "dark")
        self.assertTrue(s.eval("document.documentElement.classList.contains('lumaform-native')"))
        # This build has an updater and a folder controller: the page is promised both.
        self.assertEqual(s.eval("[document.documentElement.dataset.nativeSettingsReady,"
                                " document.documentElement.dataset.nativeLocalFolder].join()"), "true,true")

        # The page turns light; then it stops being ready for captures, which ends the studio.
        s.eval("emu.setTheme('light')")
        wait_for(lambda: s.state()["appearance"] == "light", what="the light appearance")
        s.eval("emu.setCaptureReady(false); window.dispatchEvent(new Event('lumaform-native-layout'))")
        wait_for(lambda: not s.state()["shell"]["studio"], what="the studio to end")
        self.assertIsNone(s.state()["shell"]["canvasFrame"])

    def test_a_narrow_canvas_gives_no_frame(self):
        s = self.open_studio()
        wait_for(lambda: s.state()["shell"]["studio"], what="studio")
        s.eval("emu.setCanvas({left: 10, top: 10, width: 259, height: 300})")
        wait_for(lambda: s.state()["shell"]["canvasFrame"] is None, what="no canvas frame")
        s.eval("emu.setCanvas({left: 10, top: 10, width: 260, height: 101})")
        wait_for(lambda: s.state()["shell"]["canvasFrame"] is not None, what="a canvas frame")

    def declined_after(self, title):
        """Posts a valid proposal titled `title`, declines its review sheet and checks that the
        sheet and the answer to it are the only ones.

        The message travels the page channel after everything the page posted before it, so its
        sheet and its answer show that the app has handled those first."""
        s = self.session
        request = "5e0a4b8c-3d7f-4a1e-8b2c-9d0e1f2a3b4c"
        s.eval(f"emu.post('browser-open', 'valid', {{requestId: '{request}', title: {json.dumps(title)}}})")
        dialogs = wait_for(lambda: s.state()["dialogs"], what="the review sheet")
        self.assertEqual(len(dialogs), 1)
        self.assertEqual(dialogs[0]["heading"], "Open this address in Browser?")
        self.assertTrue(dialogs[0]["body"].startswith(title + "\n"), dialogs[0]["body"])
        s.respond(1)
        results = wait_for(lambda: self.events("lumaform-browser-navigation-result"), what="the declined answer")
        self.assertEqual([r["detail"] for r in results], [{"requestId": request, "status": "declined"}])
        return results

    def test_frames_cannot_post_while_the_main_frame_can(self):
        s = self.open_studio()
        wait_for(lambda: s.state()["shell"]["studio"], what="studio")
        # Both frames posted on load; ask them again now that the studio is on.
        s.eval("emu.clearEvents(); emu.framePost('both')")
        expected = {(frame, kind) for frame in ("same", "foreign") for kind in ("browser-open", "settings-check-updates")}
        wait_for(lambda: {(r["emuFrame"], r.get("kind")) for r in json.loads(s.eval("JSON.stringify(emuFrameReports)"))}
                 == expected, what="both frames' posts")
        self.assertEqual(s.state()["dialogs"], [])
        self.declined_after("Main frame proposal")

    def test_review_answers_declined_and_unavailable_while_pending(self):
        s = self.open_studio()
        wait_for(lambda: s.state()["shell"]["studio"], what="studio")
        s.eval("emu.post('browser-open', 'valid', {requestId: '6b1d3c9e-0f4a-4c2b-9d7e-1a2b3c4d5e6f'})")
        wait_for(lambda: s.state()["dialogs"], what="the review sheet")
        s.eval("emu.post('browser-open', 'valid', {requestId: '7c2e4d0f-1a5b-4d3c-8e9f-2b3c4d5e6f70'})")
        results = wait_for(lambda: self.events("lumaform-browser-navigation-result"), what="the busy answer")
        self.assertEqual(results[0]["detail"],
                         {"requestId": "7c2e4d0f-1a5b-4d3c-8e9f-2b3c4d5e6f70", "status": "unavailable"})
        s.respond(1)
        results = wait_for(lambda: (lambda r: r if len(r) == 2 else None)(
            self.events("lumaform-browser-navigation-result")), what="the declined answer")
        self.assertEqual(results[1]["detail"],
                         {"requestId": "6b1d3c9e-0f4a-4c2b-9d7e-1a2b3c4d5e6f", "status": "declined"})

    def test_review_opens_the_address_in_the_browser_once(self):
        s = self.open_studio()
        wait_for(lambda: s.state()["shell"]["studio"], what="studio")
        request = "0d3f5e1a-2b6c-4e4d-9f0a-3c4d5e6f7081"
        s.eval(f"emu.post('browser-open', 'valid', {{requestId: '{request}'}})")
        wait_for(lambda: s.state()["dialogs"], what="the review sheet")
        s.respond(0)
        results = wait_for(lambda: self.events("lumaform-browser-navigation-result"), what="the answer")
        self.assertEqual(results[0]["detail"], {"requestId": request, "status": "requested"})
        self.assertTrue(wait_for(lambda: s.state()["shell"]["browserActive"], what="the browser"))
        # The same request again is answered without a sheet.
        s.eval(f"emu.post('browser-open', 'valid', {{requestId: '{request}'}})")
        results = wait_for(lambda: (lambda r: r if len(r) == 2 else None)(
            self.events("lumaform-browser-navigation-result")), what="the second answer")
        self.assertEqual(results[1]["detail"], {"requestId": request, "status": "already-requested"})
        self.assertEqual(s.state()["dialogs"], [])

    def test_malformed_messages_are_ignored(self):
        s = self.open_studio()
        wait_for(lambda: s.state()["shell"]["studio"], what="studio")
        for variant in ("uppercase-id", "extra-key", "wrong-types", "space-url", "proposal-text"):
            s.eval(f"emu.post('browser-open', '{variant}')")
        for variant in ("unknown-kind", "kind-number", "no-kind", "text-body", "array-body", "null-body"):
            s.eval(f"emu.post('malformed', '{variant}')")
        self.declined_after("Proposal after the malformed ones")
        self.assertTrue(s.state()["shell"]["studio"])

    def test_oversized_messages_are_refused_before_they_cross(self):
        s = self.open_studio()
        wait_for(lambda: s.state()["shell"]["studio"], what="studio")
        # Valid review requests, each padded far past the size limit: none may reach the app.
        s.eval("window.emuPosted = []; for (let i = 0; i < 20; i++) window.webkit.messageHandlers.lumaformWorkspace"
               ".postMessage({kind: 'browser-open', proposal: {requestId: '5e0a4b8c-3d7f-4a1e-8b2c-9d0e1f2a3b4c',"
               " url: 'https://outside.vantu-test.example/', title: 'x'.repeat(1 << 20), reason: 'big'}})"
               ".catch(e => window.emuPosted.push(String(e.message))); 1")
        refused = wait_for(lambda: (lambda r: r if len(r) == 20 else None)(s.eval("window.emuPosted")),
                           what="the page's refused posts")
        self.assertEqual(set(refused), {"The message is too large."})
        self.declined_after("Proposal after the oversized ones")


class BridgeScriptTest(StudioJourney):
    """The bridge's user script in the real engine, on the studio page of the workspace view."""

    def open_studio_on(self):
        s = self.open_studio()
        wait_for(lambda: s.state()["shell"]["studio"] and s.state()["shell"]["canvasFrame"], what="studio")
        return s

    def reports(self):
        return self.session.state()["bridge"]["layoutMessages"]

    def report_after(self, script, check, what):
        """Runs `script` in the page and waits for a layout report that `check` sees in the state.

        `check` looks for what only a report made after the change can carry, so a report that
        was already on its way cannot pass for it."""
        s = self.session
        before = self.reports()
        if callable(script):
            script()
        else:
            s.eval(script)
        return wait_for(lambda: (lambda st: st if st["bridge"]["layoutMessages"] > before and check(st) else None)(
            s.state()), what=what)

    def canvas_x(self, state, left):
        return state["shell"]["canvasFrame"] and state["shell"]["canvasFrame"]["x"] == left * state["workspace"]["zoom"]

    def test_the_document_is_marked_as_native(self):
        s = self.open_studio_on()
        marks = s.eval("(() => { const r = document.documentElement; return {native: r.classList.contains("
                       "'lumaform-native'), navigation: r.dataset.nativeBrowserNavigation,"
                       " editor: r.dataset.nativeEditorChrome}; })()")
        self.assertEqual(marks, {"native": True, "navigation": "true", "editor": "true"})

    def test_page_changes_bring_a_new_layout_report(self):
        s = self.open_studio_on()
        # Moves the canvas without resizing it, so that only the canvas's attributes can tell.
        s.eval("document.styleSheets[0].insertRule('.story-canvas.emu-moved { left: 300px; }', 0)")
        window = s.x_window()
        height = s.state()["window"]["height"]

        def resize():
            # The X window holds the header bar and the frame besides the content.
            geometry = s.xdotool("getwindowgeometry", "--shell", window)
            values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
            s.xdotool("windowsize", window, values["WIDTH"], str(int(values["HEIGHT"]) - 100))

        def resized(st):
            frame = st["shell"]["canvasFrame"]
            return (st["window"]["height"] == height - 100 and frame
                    and frame["y"] == 120 * st["workspace"]["zoom"])

        cases = [
            ("a class on the canvas", "document.querySelector('.story-canvas').classList.add('emu-moved')",
             lambda st: self.canvas_x(st, 300)),
            ("a style on the canvas", "document.querySelector('.story-canvas').style.left = '280px'",
             lambda st: self.canvas_x(st, 280)),
            ("the root's theme", "emu.setTheme('light')", lambda st: st["appearance"] == "light"),
            ("a new node", "emu.showEditor(true)", lambda st: st["shell"]["editorPresented"]),
            ("a window resize", resize, resized),
        ]
        for name, change, check in cases:
            with self.subTest(name):
                self.report_after(change, check, f"a layout report after {name}")

    def test_a_thousand_mutations_in_one_task_give_few_reports(self):
        s = self.open_studio_on()
        # The canvas's colour transition ends with a report of its own, at a moment that depends on
        # how busy the machine is; without transitions only the changes themselves report.
        s.eval("(() => { const style = document.createElement('style');"
               " style.textContent = '*, *::before, *::after { transition: none !important; }';"
               " document.head.append(style); return 1; })()")
        # The theme moves nothing natively, so each change of it brings exactly one report of its own.
        light = lambda st: st["appearance"] == "light"
        self.report_after("emu.setTheme('light')", light, "the first report")
        before = self.reports()
        # A box, 998 children and the theme: 1,000 mutations in one task.
        self.report_after("(() => { const box = document.createElement('div'); document.body.appendChild(box);"
                          " for (let i = 0; i < 998; i++) box.appendChild(document.createElement('i'));"
                          " emu.setTheme('dark'); })()",
                          lambda st: st["appearance"] == "dark", "the report of the mutations")
        # A later change's report arrives after every report the mutations caused.
        self.report_after("emu.setTheme('light')", light, "the last report")
        caused = self.reports() - before - 1
        self.assertGreaterEqual(caused, 1)
        self.assertLess(caused, 5)


class NativeRequestTest(JourneyTest):
    def setUp(self):
        super().setUp()
        self.session.wait_url("/desktop")

    def install(self, variant="valid"):
        s = self.session
        minted = s.emulator.control("/__control/session", variant=variant, format="json")
        for cookie in minted["cookies"]:
            if cookie["role"] == "expired":
                continue
            s.command("set-cookie", cookieName=cookie["name"], value=cookie["value"], domain=cookie["domain"],
                      path=cookie["path"], secure=True, httpOnly=True)
        return minted["session"]

    def api(self, path="api/v1/desktop/bookmarks", method="GET", body=None, mime="application/json", file_name=None):
        arguments = {"path": path, "method": method, "mime": mime}
        if body is not None:
            arguments["body"] = body
        if file_name is not None:
            arguments["fileName"] = file_name
        return self.session.command("api", **arguments)

    def last_request(self, path):
        return self.session.emulator.control("/__control/last-request", path=path)

    def test_a_signed_in_request_sends_the_one_cookie_and_the_origin(self):
        session = self.install()
        answer = self.api()
        self.assertEqual(answer, {"value": {"bookmarks": []}})
        sent = self.last_request("/api/v1/desktop/bookmarks")
        self.assertEqual(sent["cookie"], f"{COOKIE}={session}")
        self.assertEqual(sent["origin"], self.session.emulator.origin.rstrip("/"))

    def test_without_a_session_cookie_nothing_is_sent(self):
        answer = self.api()
        self.assertEqual(answer["error"], {"domain": "LumaformBrowser", "code": 401,
                                           "description": "Sign in to Vantu to save bookmarks and references."})
        self.assertEqual(self.session.emulator.control("/__control/requests", path="/api/v1/desktop/bookmarks"), [])

    def test_cookies_for_a_subdomain_or_another_path_are_not_sent(self):
        s = self.session
        for variant in ("subdomain", "otherpath"):
            minted = s.emulator.control("/__control/session", variant=variant, format="json")
            cookie = minted["cookies"][0]
            s.command("set-cookie", cookieName=cookie["name"], value=cookie["value"], domain=cookie["domain"],
                      path=cookie["path"])
        self.assertEqual(self.api()["error"]["code"], 401)
        # A valid one beside them is the one sent.
        session = self.install()
        self.assertIn("value", self.api())
        self.assertEqual(self.last_request("/api/v1/desktop/bookmarks")["cookie"], f"{COOKIE}={session}")

    def test_backend_answers_map_to_results_and_errors(self):
        s = self.session
        self.install()
        emulator = s.emulator
        emulator.control("/__control/fault", path="/api/v1/desktop/bookmarks", status=302, location="/studio",
                         times=1)
        answer = self.api()
        self.assertEqual(answer["error"]["code"], 302)
        self.assertEqual(answer["error"]["domain"], "LumaformBrowser")
        self.assertEqual(self.session.emulator.control("/__control/requests", path="/studio"), [])

        emulator.control("/__control/fault", path="/api/v1/desktop/bookmarks", status=204, times=1)
        self.assertEqual(self.api(), {"value": {}})

        emulator.control("/__control/fault", path="/api/v1/desktop/bookmarks", status=500, body="emptyerror",
                         times=1)
        # An empty "error" text is no sentence: the general one stands in for it.
        self.assertEqual(self.api()["error"], {"domain": "LumaformBrowser", "code": 500,
                                               "description": "Could not save this reference. Please try again."})

        emulator.control("/__control/fault", path="/api/v1/desktop/bookmarks", status=200, body="notjson",
                         times=1)
        self.assertEqual(self.api(), {"value": {}})

    def test_a_path_outside_the_allow_list_is_refused_without_traffic(self):
        self.install()
        for path in ("/api/v1/desktop/bookmarks", "api/v1/desktop/bookmarks?x=1", "api/v1/desktop/sign-in"):
            self.assertEqual(self.api(path=path)["error"]["code"], -1000, path)
        # Only the native API counts: the page may fetch its own resources meanwhile.
        requests = self.session.emulator.control("/__control/requests")
        self.assertEqual([r["line"] for r in requests if r["path"].startswith("/api/")], [])

    def test_the_file_name_is_percent_encoded(self):
        self.install()
        # The body is text here, so the backend refuses it as an image; the headers are what count.
        self.api(path="api/v1/production/resources", method="POST", body="not a png",
                 mime="image/png", file_name="Browser reference.png")
        sent = self.last_request("/api/v1/production/resources")
        self.assertEqual(sent["fileName"], "Browser%20reference%2Epng")
        self.assertEqual(sent["contentType"], "image/png")


if __name__ == "__main__":
    unittest.main()
