"""The application on a Wayland compositor (weston, its output on an X server the application
never sees), driven through the test actions alone: Wayland has no portable way to stand in for a person's pointer or keys, so what
needs them stays with the X11 journeys. Launch and load, the studio with the browser panel over
the canvas, Screenshot and Annotate with an export and the clipboard's image, the sign-in code
dialog, an editor window's close review, the quit review, the menu's commands, the window
controls' appearance and a second launch."""

import json
import os
import shutil
import subprocess
import unittest

from browser_harness import BrowserPanel
from harness import ARTIFACTS, WAIT, HarnessError, wait_for
from shell_harness import ShellJourney

EDITOR = "/editor?id=abcdefghijklmnop1234&version=3"
EDITOR_TITLE = "Vantu · Editor — Vantu"
CANVAS_COLOUR = (16, 27, 27)
SAVED_PROMPT = "Reference saved. Review it in the prompt with your direction before sending."


def rect(x, y, width, height):
    return {"x": x, "y": y, "width": width, "height": height}


class WaylandJourney(ShellJourney):
    wayland = True

    def setUp(self):
        super().setUp()
        self.assertTrue(self.session.state()["windowing"]["wayland"], "the application is not on Wayland")

    def show_browser(self):
        """The studio with its browser panel in front, through the menu's New Browser Tab."""
        s = self.session
        s.open_studio()
        s.action("new-browser-tab")
        return s.wait_state(lambda st: st["shell"]["showingBrowser"] and s.settled(st), WAIT.load,
                            what="the browser panel")

    def keep(self, source, name):
        """Leaves the picture `source` in the artefacts' Wayland folder as `name`, where the tree's
        own pictures of the studio and the annotation window are taken from."""
        os.makedirs(os.path.join(ARTIFACTS, "wayland"), exist_ok=True)
        shutil.copyfile(source, os.path.join(ARTIFACTS, "wayland", name))

    def png(self, title, name):
        """The window titled `title` as the toolkit draws it, once it has been drawn."""
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, f"wayland-{name}.png")
        wait_for(lambda: self.session.window_png(title, path), WAIT.load, what=f"the window {title!r} drawn")
        return path

    def size(self, path):
        out = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True,
                             timeout=WAIT.tool, check=True).stdout
        return tuple(int(n) for n in out.split())

    def dialogs(self):
        return self.session.state()["dialogs"]

    def wait_dialog(self, heading):
        return wait_for(lambda: next((d for d in self.dialogs() if d["heading"] == heading), None), WAIT.load,
                        what=f"the alert {heading!r}")

    def wait_no_dialog(self):
        wait_for(lambda: not self.dialogs(), what="no alert")


class WaylandLaunchTest(WaylandJourney):
    def test_the_desktop_page_loads_in_a_window_titled_vantu_and_quits_cleanly(self):
        s = self.session
        s.wait_desktop_script()
        state = wait_for(lambda: (lambda st: st if st["workspace"]["width"] > 0 else None)(s.state()),
                         what="the laid-out window")
        self.assertEqual(state["window"]["title"], "Vantu")
        self.assertEqual((state["window"]["width"], state["window"]["height"]), (1280, 840))
        self.assertEqual((state["workspace"]["width"], state["workspace"]["height"]), (1280, 840))
        # Nothing can read where a Wayland window lies on the screen.
        self.assertIsNone(state["window"]["screen"])
        self.assertTrue(s.eval("window.lumaformEditorWindows === true"))
        wait_for(lambda: not s.state()["cover"]["present"], what="the cover to go")
        self.assertEqual(s.quit(), 0)

    def test_a_second_launch_hands_over_to_the_running_window_and_ends(self):
        s = self.session
        s.wait_desktop_script()
        decided = s.state()["workspace"]["navigationsDecided"]
        second = subprocess.run([s.program, "--config", s.config], env=s.env(), capture_output=True, text=True,
                                timeout=WAIT.launch)
        self.assertEqual(second.returncode, 0, second.stdout + second.stderr)
        state = s.state()
        self.assertTrue(state["window"]["visible"])
        self.assertEqual(state["window"]["title"], "Vantu")
        self.assertEqual(state["popups"], [])
        # The running window is presented as it was: its page neither reloaded nor replaced. Whether
        # the compositor hands it the focus is the compositor's choice (weston 10 offers no window
        # activation), so nothing is read of that.
        self.assertEqual(state["workspace"]["navigationsDecided"], decided)
        self.assertTrue(s.workspace_url().endswith("/desktop"))


class WaylandStudioTest(WaylandJourney):
    def test_the_browser_panel_lies_over_the_canvas(self):
        s = self.session
        s.wait_url("/desktop")
        s.open_studio()
        canvas = s.canvas_rect()
        self.assertEqual(canvas, rect(240, 120, 720, 480))
        s.window_shot_when("wayland-studio-canvas",
                           lambda shot: s.pixel(shot, canvas["x"] + 360, canvas["y"] + 240) == CANVAS_COLOUR,
                           "the canvas")
        state = self.show_browser()
        panel = state["shellView"]["browserPanel"]
        self.assertEqual(panel["bounds"], canvas)
        self.assertTrue(panel["visible"])
        bar = state["shellView"]["panelBar"]
        self.assertEqual(bar["selection"], bar["browserButton"]["bounds"])
        shot = s.window_shot_when("wayland-studio-browser",
                                  lambda shot: all(s.pixel(shot, canvas["x"] + px, canvas["y"] + py) != CANVAS_COLOUR
                                                   for px, py in ((1, 40), (718, 478), (360, 240))),
                                  "the panel over the canvas")
        # The panel covers the canvas edge to edge, and nothing beyond it.
        self.assertEqual(s.pixel(shot, canvas["x"] + 360, canvas["y"] + 482), s.pixel(shot, canvas["x"] + 360, 606))
        self.keep(shot, "studio.png")

    def test_the_window_controls_follow_the_ground_under_them(self):
        s = self.session
        s.wait_url("/desktop")
        s.open_studio("?theme=light")
        state = s.wait_state(lambda st: st["appearance"] == "light", what="the light appearance")
        self.assertEqual(state["window"]["controlsGround"], "dark")
        s.window_shot_when("wayland-controls-dark-ground",
                           lambda shot: s.pixel(shot, 640, -20) == CANVAS_COLOUR and s.header_extremes(shot)[1] > 200,
                           "light buttons on the dark title bar")
        s.eval("emu.setCanvasColor('rgb(240, 240, 230)')")
        s.wait_state(lambda st: st["window"]["controlsGround"] == "light", what="controls for a light ground")
        s.window_shot_when("wayland-controls-light-ground",
                           lambda shot: s.pixel(shot, 640, -20) == (240, 240, 230) and s.header_extremes(shot)[0] < 80,
                           "dark buttons on the light title bar")


class WaylandCaptureTest(WaylandJourney):
    def setUp(self):
        super().setUp()
        s = self.session
        s.wait_url("/desktop")
        s.store_valid_session()
        self.show_browser()
        self.browser = BrowserPanel(s)
        wait_for(lambda: self.browser.tabs() and not self.browser.tabs()[-1]["loading"], WAIT.load,
                 what="the new tab")
        self.browser.open(s.emulator.url("/desktop"))
        wait_for(lambda: self.browser.state()["buttons"]["Screenshot"]["sensitive"], what="capture to be offered")

    def capture_state(self):
        return self.browser.state()["capture"]

    def test_screenshot_goes_to_the_prompt_and_annotate_saves_a_png_and_copies_the_image(self):
        b, s = self.browser, self.session
        self.assertTrue(b.click("Screenshot"))
        b.wait_status(SAVED_PROMPT)
        detail = wait_for(lambda: s.events("lumaform-native-capture"), what="the capture event")[-1]["detail"]
        self.assertEqual(detail["destination"], "prompt")
        self.assertGreater(detail["width"], 300)

        self.assertTrue(b.click("Annotate"))
        capture = wait_for(lambda: (lambda st: st and st["visible"] and st["shown"] and st)(self.capture_state()),
                           WAIT.load, what="the annotation window on screen")
        # The compositor places it; it is the main window's, so it opens over it.
        self.assertEqual(capture["owner"], "Vantu")
        shot = self.png("Annotate reference", "annotation")
        width, height = self.size(shot)
        self.assertGreater(width, 300)
        self.assertGreater(height, 200)
        self.keep(shot, "annotation.png")

        # The window just opened has the keyboard focus, so the compositor takes the image at once.
        self.assertTrue(b.command("capture-button", label="Copy image")["done"])
        wait_for(lambda: self.capture_state()["feedback"] == "Image copied.", what="the image copied")
        self.assertFalse(s.state()["windowing"]["clipboardWaiting"])
        copied = s.command("clipboard-image")

        self.assertTrue(b.command("capture-button", label="Save PNG…")["done"])
        wait_for(lambda: b.state()["saveDialog"], WAIT.load, what="the save dialog")
        target = os.path.join(s.env()["HOME"], "Exports", "reference.png")
        os.makedirs(os.path.dirname(target))
        self.assertTrue(b.command("save-dialog", path=target)["done"])
        wait_for(lambda: self.capture_state()["feedback"] == "PNG saved.", WAIT.load, what="the PNG saved")
        exported = self.size(target)
        self.assertGreater(exported[0], 300)
        self.assertEqual((copied["width"], copied["height"]), exported)



class WaylandDialogTest(WaylandJourney):
    def setUp(self):
        super().setUp()
        self.session.wait_desktop_script()

    def popups(self):
        return self.session.state()["popups"]

    def popup_eval(self, index, script):
        answer = self.session._ask("test-eval", {"script": script, "popup": index})
        if "error" in answer:
            raise HarnessError(f"script failed: {answer['error']}")
        return answer.get("value")

    def open_editor(self):
        s = self.session
        count = len(self.popups())
        s.eval("emu.openWindow(%s)" % json.dumps(EDITOR), person=True)
        wait_for(lambda: len(self.popups()) == count + 1 and self.popups()[count]["visible"], WAIT.load,
                 what="a new editor window")
        wait_for(lambda: self.popup_eval(count, "!!(window.emu && window.emu.setDirty)"), what="the editor page")
        self.popup_eval(count, "emu.setDirty(true); 1")
        return self.popups()[count]

    def test_the_sign_in_code_dialog_belongs_to_the_main_window(self):
        s = self.session
        s.eval("document.querySelector('#link-sign-in').click(); 1", person=True)
        dialog = wait_for(lambda: self.dialogs(), WAIT.load, what="the code dialog")[0]
        self.assertRegex(dialog["heading"], r"^Sign-in code: [0-9A-F]{6}$")
        code = dialog["heading"].rsplit(" ", 1)[1]
        self.assertEqual(dialog["parent"], f"Vantu · Sign-in code {code}")
        self.assertEqual(s.state()["window"]["title"], f"Vantu · Sign-in code {code}")
        s.respond(1)
        wait_for(lambda: s.state()["window"]["title"] == "Vantu", what="the title back")
        self.assertEqual(self.dialogs(), [])
        attempts = s.emulator.control("/__control/sign-in/attempts")["attempts"]
        self.assertEqual([a["code"] for a in attempts], [code])

    def test_an_editor_window_reviews_its_close_and_the_quit_reviews_every_editor(self):
        s = self.session
        editor = self.open_editor()
        self.assertEqual(editor["title"], EDITOR_TITLE)
        # Placed by the compositor over the window it is transient for.
        self.assertEqual(editor["owner"], "Vantu")
        self.assertIsNone(editor["screen"])
        s.command("close-popup", popup=0)
        dialog = self.wait_dialog("Close without saving?")
        self.assertEqual(dialog["parent"], EDITOR_TITLE)
        attached = next(p for p in s.state()["dialogPlaces"] if p["heading"] == dialog["heading"])["attached"]
        self.assertEqual((attached["to"], attached["modal"]), (EDITOR_TITLE, True))
        s.respond(0)
        self.wait_no_dialog()
        self.assertEqual(len(self.popups()), 1)

        self.open_editor()
        s.action("quit")
        dialog = self.wait_dialog("Quit Vantu without saving?")
        self.assertTrue(dialog["body"].startswith("2 windows have unsaved edit or subtitle changes: "), dialog["body"])
        self.assertEqual(dialog["parent"], "Vantu")
        s.respond(0)
        wait_for(lambda: not s.state()["review"]["terminationPending"], what="the quit to be refused")
        self.assertEqual(len(self.popups()), 2)
        s.action("quit")
        self.wait_dialog("Quit Vantu without saving?")
        s.respond(1)
        self.assertEqual(s.app.wait(WAIT.exit), 0)


class WaylandMenuTest(WaylandJourney):
    def menu(self):
        return {i["action"]: i for i in self.session.state()["menu"]}

    def test_the_menu_commands_act_on_the_window(self):
        s = self.session
        s.wait_desktop_script()
        items = self.menu()
        for action in ("about", "quit", "close", "reload", "zoom-in", "zoom-out", "actual-size", "toggle-fullscreen",
                       "keyboard-shortcuts", "minimize"):
            self.assertIn(action, items)
            self.assertTrue(items[action]["enabled"], action)

        s.action("zoom-in")
        wait_for(lambda: s.state()["workspace"]["zoom"] > 1.05, what="the page zoomed in")
        s.action("actual-size")
        wait_for(lambda: abs(s.state()["workspace"]["zoom"] - 1.0) < 0.01, what="the actual size")

        s.action("toggle-fullscreen")
        wait_for(lambda: s.state()["window"]["fullScreen"]["shown"], WAIT.load, what="full screen")
        self.assertEqual(self.menu()["toggle-fullscreen"]["label"], "Exit Full Screen")
        s.action("toggle-fullscreen")
        wait_for(lambda: not s.state()["window"]["fullScreen"]["shown"], WAIT.load, what="full screen left")

        s.action("keyboard-shortcuts")
        shortcuts = wait_for(lambda: s.state()["shortcutsWindow"], WAIT.load, what="the shortcuts window")
        self.assertIn("Quit Vantu", [entry["title"] for entry in shortcuts["shortcuts"]])

        # The browser's commands are the studio's alone.
        self.assertFalse(self.menu()["new-browser-tab"]["enabled"])
        self.show_browser()
        self.assertTrue(self.menu()["new-browser-tab"]["enabled"])

    def test_minimize_takes_the_window_off_the_desktop(self):
        # Wayland has no "minimise all", and a client cannot read whether it is minimised; the
        # compositor takes the keyboard from the window it puts away.
        s = self.session
        s.wait_desktop_script()
        wait_for(lambda: s.state()["window"]["key"], WAIT.load, what="the window with the keyboard")
        s.action("minimize")
        wait_for(lambda: not s.state()["window"]["key"], WAIT.load, what="the window put away")


if __name__ == "__main__":
    unittest.main()
