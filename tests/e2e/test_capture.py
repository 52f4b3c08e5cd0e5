"""Captures from the browser panel in the studio against the emulator: the plain screenshot
straight to the prompt, the annotation window with its upload to the canvas, answers that do not
confirm, a screenshot taken signed out, and the page-text window with its one save and its status
check."""

import json
import os
import subprocess
import unittest
import urllib.request

from harness import ARTIFACTS, WAIT, wait_for
from shell_harness import ShellJourney

COOKIE = "__Host-lumaform-desktop"
RESOURCES = "/api/v1/production/resources"
WEB_SOURCES = "/api/v1/production/web-sources"
SAVED_PROMPT = "Reference saved. Review it in the prompt with your direction before sending."
SAVED_CANVAS = "Reference saved to Files. Check the canvas for the inserted reference."
UNCONFIRMED = "Reference could not be confirmed. Check Files before trying again."
DISCARD = "Discard your marks?"
TEXT_SAVED = "Page text saved to Files. Attach the ready document to Agent to read/cite it."
SIGN_IN_TO_SAVE = "Sign in to save screenshots as references."


class CaptureJourney(ShellJourney):
    """The studio, signed in unless told, with the browser panel shown on a page of the emulator."""

    signed_in = True

    def setUp(self):
        super().setUp()
        self.page_url = self.session.emulator.url("/desktop")
        self.browser = self.session.studio_browser_on(self.page_url, signed_in=self.signed_in)

    def captures(self):
        return self.session.events("lumaform-native-capture")

    def capture_state(self):
        return self.browser.state()["capture"]

    def reference_png(self, resource_id, name):
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, f"{name}.png")
        with open(path, "wb") as f:
            f.write(self.session.emulator.control_bytes("/__control/reference", id=resource_id))
        return path

    def pixel(self, path, x, y):
        out = subprocess.run(["convert", path, "-format", f"%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]",
                              "-crop", f"1x1+{x}+{y}", "info:"], capture_output=True, text=True, timeout=WAIT.tool,
                             check=True).stdout
        return tuple(int(v) for v in out.strip().split(","))

    def window_shot(self, title, name):
        s = self.session
        ids = s.xdotool("search", "--name", f"^{title}$").split()
        self.assertTrue(ids, f"no window titled {title}")
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, f"{name}.png")
        subprocess.run(["import", "-display", s.display, "-window", ids[-1], path], env=s.env(),
                       capture_output=True, timeout=WAIT.tool, check=True)
        return path

    def drag_on_canvas(self, title, start, end):
        """A real pointer drag on the capture window's canvas, between fractions of its area."""
        s = self.session
        # The window is up before the toolkit has mapped and laid it out.
        canvas = wait_for(lambda: (lambda st: st["shown"] and st["canvas"])(self.capture_state()),
                          WAIT.load, what="the canvas on screen")
        window = s.xdotool("search", "--onlyvisible", "--name", f"^{title}$").split()[-1]
        def at(fraction):
            return (str(int(canvas["x"] + fraction[0] * canvas["width"])),
                    str(int(canvas["y"] + fraction[1] * canvas["height"])))
        s.xdotool("mousemove", "--window", window, *at(start))
        s.xdotool("mousedown", "1")
        for step in range(1, 6):
            f = (start[0] + (end[0] - start[0]) * step / 5, start[1] + (end[1] - start[1]) * step / 5)
            s.xdotool("mousemove", "--window", window, *at(f))
        s.xdotool("mouseup", "1")

    def open_annotation(self):
        self.assertTrue(self.browser.click("Annotate"))
        return wait_for(lambda: (lambda st: st and st["visible"] and st["shown"] and st)(self.capture_state()),
                        WAIT.load, what="the annotation window on screen")

    def discard_question(self, parent):
        dialogs = wait_for(lambda: [d for d in self.session.state()["dialogs"] if d["heading"] == DISCARD], WAIT.ui,
                           what="the question before discarding")
        self.assertEqual(dialogs[0]["parent"], parent)
        self.assertEqual(dialogs[0]["body"], "The marks drawn on this screenshot will be lost.")
        return dialogs[0]

    def on_image(self, x, y):
        """A fraction of the captured image (x from the left, y from the top) as a fraction of the canvas."""
        state = self.capture_state()
        image, canvas = state["imageRect"], state["canvas"]
        return ((image["x"] + x * image["width"]) / canvas["width"],
                (image["y"] + y * image["height"]) / canvas["height"])

    def red_box(self, path, crop):
        """The bounding box (x, y, width, height) of the marks' red within `crop` (x, y, width,
        height) of a PNG, relative to the crop, or None without any."""
        region = "%dx%d+%d+%d" % (crop[2], crop[3], crop[0], crop[1])
        out = subprocess.run(["convert", path, "-crop", region, "+repage", "-fuzz", "12%", "-fill", "black",
                              "+opaque", "rgb(224,27,36)", "-fill", "white", "-opaque", "rgb(224,27,36)",
                              "-format", "%@", "info:"],
                             capture_output=True, text=True, timeout=WAIT.tool, check=True).stdout.strip()
        size, x, y = out.split("+")
        width, height = (int(v) for v in size.split("x"))
        return None if width == 0 or height == 0 else (int(x), int(y), width, height)

    def add_note(self, x, y, text):
        """A note pressed at a fraction of the image (x from the left, y from the top)."""
        s = self.session
        count = self.capture_state()["marks"]
        press = self.on_image(x, y)
        self.drag_on_canvas("Annotate reference", press, press)
        wait_for(lambda: [d for d in s.state()["dialogs"] if d["heading"] == "Add annotation"], WAIT.load,
                 what="the note dialog")
        s.respond(0, text)
        return wait_for(lambda: (lambda st: st["marks"] == count + 1 and st)(self.capture_state()),
                        what="the note")["markList"][-1]


class ScreenshotTest(CaptureJourney):
    def test_a_screenshot_with_the_prompt_ready_uploads_the_plain_image_for_the_prompt(self):
        b = self.browser
        self.assertTrue(b.state()["supportsPromptCapture"])
        self.assertTrue(b.click("Screenshot"))
        b.wait_status(SAVED_PROMPT)
        self.assertIsNone(b.state()["capture"])
        self.assertFalse(b.state()["captureBusy"])
        events = wait_for(self.captures, what="the capture event")
        detail = events[-1]["detail"]
        self.assertEqual(detail["destination"], "prompt")
        self.assertTrue(detail["id"].startswith("res-"))
        sent = self.session.emulator.control("/__control/last-request", path=RESOURCES)
        self.assertEqual(sent["contentType"], "image/png")
        self.assertEqual(sent["fileNameDecoded"], "Browser - Vantu · Desktop.png")
        self.assertEqual(sent["cookie"].split("=")[0], COOKIE)
        # The visible page at its pixel size.
        page = self.session.state()["shellView"]["browserPanel"]["bounds"]
        self.assertGreater(detail["width"], 300)
        self.assertLessEqual(detail["width"], page["width"])
        self.reference_png(detail["id"], "capture-plain-screenshot")

    def test_an_answer_without_a_text_id_is_reported_unconfirmed(self):
        b = self.browser
        self.session.emulator.control("/__control/fault", path=RESOURCES, status=200, body="json",
                                      json='{"resource":{"id":42}}', times=1)
        self.assertTrue(b.click("Screenshot"))
        b.wait_status(UNCONFIRMED + " Check Files before capturing again if the save is uncertain.")
        self.assertEqual(self.captures(), [])
        self.assertFalse(b.state()["captureBusy"])

    def test_an_answer_nested_past_any_real_one_is_refused_like_one_that_is_not_json(self):
        b = self.browser
        unconfirmed = UNCONFIRMED + " Check Files before capturing again if the save is uncertain."
        for body in ("notjson", "deep"):
            with self.subTest(body=body):
                self.session.emulator.control("/__control/fault", path=RESOURCES, status=200, body=body, times=1)
                self.assertTrue(b.click("Screenshot"))
                b.wait_status(unconfirmed, WAIT.ui)
                self.assertFalse(b.state()["captureBusy"])
                # The next capture, without the fault, is saved by the same application.
                self.assertTrue(b.click("Screenshot"))
                b.wait_status(SAVED_PROMPT, WAIT.ui)
        details = [event["detail"] for event in wait_for(lambda: len(self.captures()) == 2 and self.captures(),
                                                         WAIT.reply, what="the two capture events")]
        self.assertTrue(all(detail["id"].startswith("res-") for detail in details))
        self.assertIsNone(self.session.app.poll())


class SignedOutScreenshotTest(CaptureJourney):
    signed_in = False

    def approve_sign_in(self):
        """A sign-in started from the studio and approved on the emulator's authorisation page, as
        the person does in the default browser."""
        s = self.session
        s.eval("emu.navigate('/sign-in'); 1")
        dialog = wait_for(lambda: s.state()["dialogs"], what="the code dialog")
        self.assertRegex(dialog[0]["heading"], r"^Sign-in code: [0-9A-F]{6}$")
        attempt = s.emulator.control("/__control/sign-in/attempts")["attempts"][-1]
        s.respond(0)  # "Continue to sign in"
        wait_for(lambda: s.opened_urls()[-1:] == [attempt["url"]], what="the authorisation page in the browser")
        request = urllib.request.Request(s.emulator.url("/desktop/authorize/approve"), method="POST",
                                         data=json.dumps({"id": attempt["id"]}).encode(),
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, context=s.emulator.context, timeout=WAIT.reply) as reply:
            self.assertEqual(json.loads(reply.read().decode())["status"], "approved")

    def test_a_screenshot_asks_for_sign_in_uploads_nothing_and_a_completed_sign_in_clears_the_status(self):
        b = self.browser
        s = self.session
        self.assertEqual(s.eval("document.body.dataset.signedIn"), "false")
        self.assertTrue(b.state()["supportsPromptCapture"])
        self.assertTrue(b.click("Screenshot"))
        b.wait_status(SIGN_IN_TO_SAVE)
        self.assertFalse(b.state()["captureBusy"])
        self.assertIsNone(b.state()["capture"])
        # Without a session nothing is sent: the backend saw no upload and the page got no reference.
        self.assertEqual(s.emulator.control("/__control/requests", path=RESOURCES), [])
        self.assertEqual(self.captures(), [])
        s.window_shot("capture-signed-out-status")

        self.approve_sign_in()
        # The next poll installs the session and the workspace reloads its landing page signed in.
        s.wait_url("/desktop", WAIT.load)
        wait_for(lambda: s.eval("!!(window.emu && emu.journal) && emu.journal().some("
                                "e => e.type === 'load' && e.signedIn)"), WAIT.load, what="the signed-in reload")
        self.assertEqual(b.state()["status"], "")


class AnnotateTest(CaptureJourney):
    def test_a_redaction_is_black_in_the_upload_and_add_to_canvas_switches_to_the_canvas_first(self):
        b = self.browser
        s = self.session
        self.assertTrue(b.click("Annotate"))
        state = wait_for(lambda: (self.capture_state() or {}).get("visible") and self.capture_state(), WAIT.load,
                         what="the capture window")
        self.assertEqual(state["title"], "Annotate reference")
        self.assertTrue(state["modal"])
        self.assertEqual(state["tool"], 3)
        self.assertTrue(state["buttons"]["Use in prompt"]["visible"])
        for label in ("Undo", "Redo", "Clear marks"):
            self.assertFalse(state["buttons"][label]["sensitive"], label)
        self.assertTrue(b.command("capture-tool", index=9)["done"])
        wait_for(lambda: self.capture_state()["tool"] == 9, what="the redaction tool")
        self.drag_on_canvas("Annotate reference", (0.3, 0.3), (0.7, 0.7))
        state = wait_for(lambda: self.capture_state()["marks"] == 1 and self.capture_state(), what="the mark")
        self.assertTrue(state["buttons"]["Undo"]["sensitive"])
        self.assertTrue(state["buttons"]["Clear marks"]["sensitive"])
        self.assertTrue(os.path.getsize(self.window_shot("Annotate reference", "capture-annotate-window")) > 0)

        # What the page sees when the reference arrives: the browser already gone.
        s.eval("window.addEventListener('lumaform-native-capture', () => { window.browserActiveAtCapture ="
               " document.documentElement.classList.contains('lumaform-browser-active'); })")
        self.assertTrue(b.command("capture-button", label="Add to canvas")["done"])
        b.wait_status(SAVED_CANVAS)
        wait_for(lambda: not self.capture_state()["visible"], what="the window to close")
        detail = wait_for(self.captures, what="the capture event")[-1]["detail"]
        self.assertEqual(detail["destination"], "canvas")
        state = s.state()
        self.assertFalse(state["shell"]["showingBrowser"])
        self.assertNotIn("lumaform-browser-active", s.page_classes())
        self.assertIs(s.eval("window.browserActiveAtCapture"), False)
        png = self.reference_png(detail["id"], "capture-annotated-upload")
        # The drag's box is centred on the canvas, so on the image: its middle is black.
        self.assertEqual(self.pixel(png, detail["width"] // 2, detail["height"] // 2), (0, 0, 0))
        self.assertNotEqual(self.pixel(png, 2, 2), (0, 0, 0))

    def test_a_failed_upload_keeps_the_window_its_marks_and_its_buttons(self):
        b = self.browser
        self.assertTrue(b.click("Annotate"))
        wait_for(lambda: (self.capture_state() or {}).get("visible"), WAIT.load, what="the capture window")
        self.drag_on_canvas("Annotate reference", (0.2, 0.2), (0.5, 0.4))
        wait_for(lambda: self.capture_state()["marks"] == 1, what="the arrow")
        self.session.emulator.control("/__control/fault", path=RESOURCES, status=200, body="json",
                                      json='{"saved":true}', times=1)
        self.assertTrue(b.command("capture-button", label="Use in prompt")["done"])
        state = wait_for(lambda: not self.capture_state()["saving"] and self.capture_state(), what="the answer")
        self.assertEqual(state["feedback"], UNCONFIRMED + " Check Files before retrying an uncertain save.")
        self.assertTrue(state["visible"])
        self.assertEqual(state["marks"], 1)
        self.assertTrue(state["buttons"]["Use in prompt"]["sensitive"])
        self.assertTrue(state["buttons"]["Add to canvas"]["sensitive"])
        self.assertEqual(self.captures(), [])
        # Escape answers "Done", which asks first: the mark was never delivered.
        self.session.xdotool("key", "Escape")
        self.discard_question("Annotate reference")
        self.session.respond(1)
        wait_for(lambda: not self.capture_state()["visible"], what="the window to close")
        # The closed window, still held, goes cleanly after its parent when the app quits.
        self.assertEqual(self.session.quit(), 0)


class AnnotationWindowTest(CaptureJourney):
    def toolbar_fits(self, name):
        state = self.capture_state()
        row = state["toolRow"]
        self.assertEqual([c["name"] for c in row],
                         ["Select", "Rectangle", "Ellipse", "Arrow", "Line", "Brush", "Text", "Tag", "Mosaic", "Redact",
                          "Undo", "Redo", "Clear marks"])
        for control in row:
            place = control["place"]
            self.assertTrue(control["mapped"] and control["icon"], control)
            self.assertGreater(place["width"], 0, control)
            self.assertLessEqual(place["x"] + place["width"], state["width"], control)
        self.assertTrue(os.path.getsize(self.window_shot("Annotate reference", name)) > 0)

    def test_marks_stay_until_let_go_and_ctrl_z_undoes_and_ctrl_shift_z_redoes(self):
        s = self.session
        state = self.open_annotation()
        normal = state["width"]
        self.toolbar_fits("capture-toolbar-normal-width")
        # At its minimum width the window still shows every tool and Clear, with no scroller.
        self.assertTrue(self.browser.command("capture-resize", width=1, height=1)["done"])
        wait_for(lambda: self.capture_state()["width"] < normal, what="the narrower window")
        # 700 points and the window's frame; a row wider than that would hold the window wider.
        wait_for(lambda: self.capture_state()["width"] <= 710, WAIT.ui, what="the window at its minimum width")
        self.toolbar_fits("capture-toolbar-minimum-width")

        self.drag_on_canvas("Annotate reference", (0.3, 0.3), (0.6, 0.6))
        drawn = wait_for(lambda: (lambda st: st["marks"] == 1 and st)(self.capture_state()),
                         what="the arrow")["markList"]
        s.xdotool("key", "ctrl+z")
        state = wait_for(lambda: (lambda st: st["marks"] == 0 and st)(self.capture_state()), what="the undo")
        self.assertTrue(state["canRedo"])
        self.assertTrue(state["buttons"]["Redo"]["sensitive"])
        s.xdotool("key", "ctrl+shift+z")
        state = wait_for(lambda: (lambda st: st["marks"] == 1 and st)(self.capture_state()), what="the redo")
        self.assertEqual(state["markList"], drawn)
        self.assertFalse(state["canRedo"])

        # Escape with a mark asks; Return keeps the marks and the window.
        s.xdotool("key", "Escape")
        self.discard_question("Annotate reference")
        s.screenshot("capture-discard-question")
        s.xdotool("key", "Return")
        wait_for(lambda: not [d for d in s.state()["dialogs"] if d["heading"] == DISCARD], what="the question to go")
        state = self.capture_state()
        self.assertTrue(state["visible"])
        self.assertEqual(state["markList"], drawn)

        # The close button asks too; Discard closes the window.
        self.assertTrue(self.browser.command("capture-close")["done"])
        self.discard_question("Annotate reference")
        self.assertTrue(self.capture_state()["visible"])
        s.respond(1)
        wait_for(lambda: not self.capture_state()["visible"], what="the window to close")
        self.assertEqual(self.captures(), [])

    def test_escape_with_no_marks_closes_at_once(self):
        self.open_annotation()
        self.session.xdotool("key", "Escape")
        wait_for(lambda: not self.capture_state()["visible"], what="the window to close")
        self.assertEqual([d for d in self.session.state()["dialogs"] if d["heading"] == DISCARD], [])

    def test_a_note_near_the_right_edge_lands_whole_inside_the_uploaded_image(self):
        b = self.browser
        self.open_annotation()
        self.assertTrue(b.command("capture-tool", index=6)["done"])
        wait_for(lambda: self.capture_state()["tool"] == 6, what="the text tool")
        note = "Check this edge"
        edge = self.add_note(0.99, 0.5, note)
        # Drawn leftward of the press, so that all of it is on the image.
        self.assertLess(edge["points"][0][0], 0.9)
        # The same note in the open, on the left half, to measure it by.
        self.add_note(0.05, 0.9, note)
        self.window_shot("Annotate reference", "capture-note-at-the-edge")
        self.assertTrue(b.command("capture-button", label="Use in prompt")["done"])
        b.wait_status(SAVED_PROMPT)
        detail = wait_for(self.captures, what="the capture event")[-1]["detail"]
        png = self.reference_png(detail["id"], "capture-note-at-the-edge-upload")
        half = detail["width"] // 2
        at_edge = self.red_box(png, (half, 0, detail["width"] - half, detail["height"] * 2 // 3))
        in_open = self.red_box(png, (0, detail["height"] * 2 // 3, half, detail["height"] - detail["height"] * 2 // 3))
        self.assertIsNotNone(at_edge)
        self.assertIsNotNone(in_open)
        # Nothing of it cut off at the edge: as wide and as tall as the note in the open.
        self.assertLessEqual(abs(at_edge[2] - in_open[2]), 2, (at_edge, in_open))
        self.assertLessEqual(abs(at_edge[3] - in_open[3]), 2, (at_edge, in_open))


class CaptureWithoutPromptTest(CaptureJourney):
    def test_without_the_prompt_a_screenshot_opens_capture_reference_and_keys_do_their_part(self):
        b = self.browser
        s = self.session
        # The next layout report carries the change.
        s.eval("emu.setPromptReady(false); window.dispatchEvent(new Event('lumaform-native-layout'))")
        wait_for(lambda: not b.state()["supportsPromptCapture"], what="the prompt to be unavailable")
        self.assertTrue(b.click("Screenshot"))
        state = wait_for(lambda: (self.capture_state() or {}).get("visible") and self.capture_state(), WAIT.load,
                         what="the capture window")
        self.assertEqual(state["title"], "Capture reference")
        self.assertFalse(state["buttons"]["Use in prompt"]["visible"])
        self.assertEqual(self.captures(), [])

        # A note: the dialog on the capture window, the text added when confirmed.
        self.assertTrue(b.command("capture-tool", index=6)["done"])
        self.drag_on_canvas("Capture reference", (0.4, 0.5), (0.4, 0.5))
        dialog = wait_for(lambda: s.state()["dialogs"], what="the note dialog")[0]
        self.assertEqual(dialog["heading"], "Add annotation")
        self.assertEqual(dialog["parent"], "Capture reference")
        s.respond(0, "Look here")
        wait_for(lambda: self.capture_state()["marks"] == 1, what="the note")
        self.assertTrue(os.path.getsize(self.window_shot("Capture reference", "capture-reference-window")) > 0)

        # BackSpace deletes the selected mark; Undo brings it back.
        self.assertTrue(b.command("capture-tool", index=0)["done"])
        self.drag_on_canvas("Capture reference", (0.405, 0.49), (0.405, 0.49))
        s.xdotool("key", "BackSpace")
        wait_for(lambda: self.capture_state()["marks"] == 0, what="the deletion")
        self.assertTrue(b.command("capture-button", label="Undo")["done"])
        wait_for(lambda: self.capture_state()["marks"] == 1, what="the undo")

        # Return answers "Add to canvas" here.
        s.xdotool("key", "Return")
        b.wait_status(SAVED_CANVAS)
        wait_for(lambda: not self.capture_state()["visible"], what="the window to close")
        self.assertEqual(wait_for(self.captures, what="the capture event")[-1]["detail"]["destination"], "canvas")


class PageTextTest(CaptureJourney):
    def open_text_window(self):
        b = self.browser
        self.assertTrue(b.click("Browser options"))
        self.assertTrue(b.choose("Save page text to Files…"))
        return wait_for(lambda: (b.state()["pageText"] or {}).get("visible") and b.state()["pageText"], WAIT.load,
                        what="the page-text window")

    def sources(self):
        return self.session.emulator.control("/__control/web-source/list")["sources"]

    def test_the_text_is_saved_once_and_a_retry_checks_the_same_request(self):
        b = self.browser
        state = self.open_text_window()
        self.assertEqual(state["title"], "Save webpage text")
        self.assertEqual(state["source"]["url"], self.page_url)
        self.assertEqual(state["source"]["title"], "Vantu · Desktop")
        self.assertEqual(state["source"]["mode"], "page")
        self.assertTrue(state["text"])
        self.assertEqual(state["save"]["label"], "Save source")
        self.assertTrue(os.path.getsize(self.window_shot("Save webpage text", "capture-page-text-window")) > 0)
        self.assertTrue(b.command("page-text-button", label="Save source")["done"])
        b.wait_status(TEXT_SAVED)
        wait_for(lambda: not b.state()["pageText"]["visible"], what="the window to close")
        self.assertEqual(len(self.sources()), 1)

        # The backend keeps the next save but its answer is lost: the retry only asks about it.
        state = self.open_text_window()
        request_id = state["requestId"]
        self.session.emulator.control("/__control/fault", path=WEB_SOURCES, status=502, times=1, **{"pass": 1})
        self.assertTrue(b.command("page-text-button", label="Save source")["done"])
        state = wait_for(lambda: b.state()["pageText"]["save"]["sensitive"] and b.state()["pageText"],
                         what="the failure")
        self.assertEqual(state["feedback"], "Emulated status 502. Request: " + request_id)
        self.assertEqual(state["save"]["label"], "Check status")
        self.assertTrue(b.command("page-text-button", label="Check status")["done"])
        wait_for(lambda: not b.state()["pageText"]["visible"], what="the confirmed check")
        sent = self.session.emulator.control("/__control/last-request", path=WEB_SOURCES)
        self.assertEqual(sent["json"], {"action": "status", "requestId": request_id})
        self.assertEqual(len(self.sources()), 2)
        self.assertEqual(b.state()["status"], TEXT_SAVED)

    def test_what_the_page_answers_in_the_scripts_place_is_rebuilt_and_no_title_drops_the_file_name(self):
        b = self.browser
        # The page's own world: a title that reads like a content-type parameter, and the cut the
        # extraction script makes to it undone.
        b.eval("(() => { document.title = 'Notes;name=x'; const slice = String.prototype.slice;"
               " String.prototype.slice = function (start, end) {"
               " return end === 160 ? String(this) + ' ' + 'x'.repeat(300) : slice.call(this, start, end); }; })()")
        wait_for(lambda: b.tabs()[b.state()["selected"]]["title"] == "Notes;name=x", WAIT.ui, what="the new title")

        self.assertTrue(b.click("Screenshot"))
        b.wait_status(SAVED_PROMPT, WAIT.ui)
        sent = self.session.emulator.control("/__control/last-request", path=RESOURCES)
        self.assertEqual(sent["contentType"], "image/png")
        self.assertEqual(sent["fileNameDecoded"], "Browser - Notes;name=x.png")

        title = ("Notes;name=x " + "x" * 300)[:160]
        state = self.open_text_window()
        self.assertEqual(sorted(state["source"]), ["mode", "text", "title", "url"])
        self.assertEqual(state["source"]["title"], title)
        self.assertTrue(b.command("page-text-button", label="Save source")["done"])
        b.wait_status(TEXT_SAVED, WAIT.ui)
        sent = self.session.emulator.control("/__control/last-request", path=WEB_SOURCES)["json"]
        self.assertEqual(sorted(sent), ["mode", "requestId", "text", "title", "url"])
        self.assertEqual(sent["title"], title)
        self.assertEqual(sent["url"], self.page_url)


if __name__ == "__main__":
    unittest.main()
