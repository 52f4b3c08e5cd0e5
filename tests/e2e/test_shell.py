"""The shell's window against the emulator: the start-up cover, the panel bar over the story
canvas, switching to the browser and back, the page's theme, frames that navigate, camera
requests and a web process that dies."""

import json
import unittest

from harness import WAIT, wait_for
from shell_harness import ShellJourney

LOADING = "Opening your workspace…"
FAILED = "Couldn’t open your workspace. Use View → Reload Vantu to try again."
CANVAS_COLOUR = (16, 27, 27)


def rect(x, y, width, height):
    return {"x": x, "y": y, "width": width, "height": height}


def foreign_origin(session):
    return session.emulator.origin.replace("127.0.0.1", "localhost").rstrip("/")


class StartupCoverTest(ShellJourney):
    launch_app = False

    def key(self, keys):
        s = self.session
        s.xdotool("windowfocus", "--sync", s.x_window())
        s.xdotool("key", "--clearmodifiers", keys)

    def test_the_cover_stays_until_the_first_commit(self):
        s = self.session
        hold = WAIT.stretched(4)
        s.emulator.control("/__control/fault", path="/desktop", delay=hold, times=1)
        s.launch()
        self.assertEqual(s.state()["cover"], {"present": True, "message": LOADING})
        # The application's own icon, compiled into the program, found without an install.
        self.assertEqual(s.state()["shellView"]["coverIcon"], {"name": "org.vantu.Vantu", "themed": True})
        # The cover hides the web view with the dark ground.
        s.window_shot_when("shell-cover-loading", lambda shot: s.pixel(shot, 12, 12) == CANVAS_COLOUR, "the cover")

        state = s.wait_state(lambda st: not st["cover"]["present"], timeout=hold + WAIT.load, what="the cover to go")
        self.assertTrue(state["workspace"]["url"].endswith("/desktop"))
        self.assertEqual(state["dialogs"], [])
        s.window_shot("shell-cover-gone")

    def test_the_failure_text_shows_when_the_workspace_cannot_be_reached(self):
        s = self.session
        s.emulator.stop()
        s.launch()
        state = s.wait_state(lambda st: st["cover"]["message"] == FAILED and st["dialogs"], what="the failure")
        self.assertTrue(state["cover"]["present"])
        dialog = state["dialogs"][0]
        self.assertEqual(dialog["heading"], "Vantu couldn’t finish loading")
        prefix = "Check your connection and use View → Reload Vantu. "
        self.assertTrue(dialog["body"].startswith(prefix), dialog["body"])
        self.assertGreater(len(dialog["body"]), len(prefix))
        self.assertEqual(dialog["parent"], "Vantu")
        s.window_shot("shell-cover-failed")
        s.screenshot("shell-cover-failed-alert")

    def test_reload_after_a_failed_first_load_tries_the_workspace_again(self):
        s = self.session
        # Every answer of the landing page is a closed connection until the fault is cleared.
        s.emulator.control("/__control/fault", path="/desktop", drop=1)
        s.launch()
        s.wait_state(lambda st: st["cover"]["message"] == FAILED and st["dialogs"], what="the first failure")
        s.respond(0)
        s.wait_state(lambda st: not st["dialogs"], what="the alert to close")
        tries = len(s.emulator.control("/__control/requests", path="/desktop"))

        # F5 tries again, and fails again under the cover.
        self.key("F5")
        self.until(lambda: len(s.emulator.control("/__control/requests", path="/desktop")) > tries,
                   what="the second try")
        state = s.wait_state(lambda st: st["dialogs"], what="the second failure")
        self.assertEqual(state["cover"], {"present": True, "message": FAILED})
        s.respond(0)
        s.wait_state(lambda st: not st["dialogs"], what="the second alert to close")

        # Ctrl+R with the workspace back: the cover says it is opening it, then goes.
        s.emulator.control("/__control/clear")
        hold = WAIT.stretched(3)
        s.emulator.control("/__control/fault", path="/desktop", delay=hold, times=1)
        self.key("ctrl+r")
        s.wait_state(lambda st: st["cover"] == {"present": True, "message": LOADING}, what="the cover opening")
        s.window_shot("shell-cover-retrying")
        state = s.wait_state(lambda st: not st["cover"]["present"], timeout=hold + WAIT.load, what="the cover to go")
        self.assertTrue(state["workspace"]["url"].endswith("/desktop"))
        self.assertEqual(state["dialogs"], [])
        self.assertEqual(s.eval("document.body.dataset.page"), "desktop")


class PanelTest(ShellJourney):
    def test_the_bar_sits_at_the_canvas_top_left_and_the_browser_lies_exactly_over_the_canvas(self):
        s = self.session
        s.open_studio()
        canvas = s.canvas_rect()
        self.assertEqual(canvas, rect(240, 120, 720, 480))
        bar = s.state()["shellView"]["panelBar"]
        x, y = canvas["x"] + 8, canvas["y"] + 2
        self.assertEqual(bar["bounds"], rect(x, y, 112, 28))
        self.assertEqual(bar["canvasButton"]["bounds"], rect(x + 2, y + 2, 28, 24))
        self.assertEqual(bar["browserButton"]["bounds"], rect(x + 32, y + 2, 78, 24))
        self.assertEqual(bar["selection"], bar["canvasButton"]["bounds"])
        shot = s.window_shot_when("shell-studio-canvas",
                                  lambda shot: s.pixel(shot, canvas["x"] + 360, canvas["y"] + 240) == CANVAS_COLOUR,
                                  "the canvas")
        # The bar is the dark control background over the darker canvas.
        bar_ground = s.pixel(shot, x + 109, y + 14)
        self.assertNotEqual(bar_ground, CANVAS_COLOUR)
        self.assertLess(max(bar_ground), 80)

        s.click_mode("Browser")
        state = s.wait_state(lambda st: st["shell"]["showingBrowser"] and s.settled(st), what="the browser")
        panel = state["shellView"]["browserPanel"]
        self.assertEqual(panel["bounds"], canvas)
        self.assertEqual(panel["opacity"], 1.0)
        self.assertTrue(panel["visible"])
        bar = state["shellView"]["panelBar"]
        self.assertEqual(bar["bounds"], rect(x, y, 112, 28))
        self.assertEqual(bar["canvasButton"]["bounds"], rect(x + 2, y + 2, 78, 24))
        self.assertEqual(bar["browserButton"]["bounds"], rect(x + 82, y + 2, 28, 24))
        self.assertEqual(bar["selection"], bar["browserButton"]["bounds"])
        # The panel covers the canvas edge to edge, and nothing beyond it.
        shot = s.window_shot_when("shell-studio-browser",
                                  lambda shot: all(s.pixel(shot, canvas["x"] + px, canvas["y"] + py) != CANVAS_COLOUR
                                                   for px, py in ((1, 40), (718, 478), (360, 240))),
                                  "the panel over the canvas")
        self.assertEqual(s.pixel(shot, canvas["x"] + 360, canvas["y"] + 482), s.pixel(shot, canvas["x"] + 360, 606))

    def test_switching_both_ways_marks_the_page_and_follows_the_buttons(self):
        s = self.session
        s.open_studio()
        s.eval("emu.clearEvents()")
        self.assertNotIn("lumaform-browser-active", s.page_classes())

        # A click on the symbol belongs to the button.
        s.click_mode("Browser", where="symbol")
        state = s.wait_state(lambda st: st["shell"]["showingBrowser"] and s.settled(st), what="the browser")
        self.until(lambda: "lumaform-browser-active" in s.page_classes(), what="the page's class")
        self.assertEqual([e["detail"] for e in s.events("lumaform-native-command")], ["show-canvas"])
        bar = state["shellView"]["panelBar"]
        self.assertEqual(bar["browserButton"]["accessibilityValue"], "Selected")
        self.assertEqual(bar["canvasButton"]["accessibilityValue"], "")
        self.assertEqual((bar["canvasButton"]["nameOpacity"], bar["browserButton"]["nameOpacity"]), (1.0, 0.0))
        self.assertEqual((bar["canvasButton"]["tooltip"], bar["browserButton"]["tooltip"]), ("Canvas", "Browser"))

        # A second click on "Browser" starts no second switch: the switch back that the next click
        # starts is the only one after it.
        transition = state["shell"]["transition"]
        s.click_mode("Browser")

        # The widened "Canvas" button answers a click on its name.
        s.click_mode("Canvas", where="name")
        state = s.wait_state(lambda st: not st["shell"]["browserActive"] and s.settled(st)
                             and not st["shellView"]["browserPanel"]["visible"], what="the canvas")
        self.assertEqual(state["shell"]["transition"], transition + 1)
        self.assertNotIn("lumaform-browser-active", s.page_classes())
        self.assertEqual(state["shellView"]["browserPanel"]["opacity"], 0.0)
        bar = state["shellView"]["panelBar"]
        self.assertEqual(bar["canvasButton"]["accessibilityValue"], "Selected")
        self.assertEqual(bar["browserButton"]["accessibilityValue"], "")
        self.assertEqual(bar["selection"], bar["canvasButton"]["bounds"])
        canvas = s.canvas_rect()
        s.window_shot_when("shell-studio-back-to-canvas",
                           lambda shot: s.pixel(shot, canvas["x"] + 360, canvas["y"] + 240) == CANVAS_COLOUR,
                           "the canvas again")

    def test_a_light_studio_page_turns_the_window_light(self):
        s = self.session
        s.open_studio("?theme=light")
        state = s.wait_state(lambda st: st["appearance"] == "light", what="the light appearance")
        bar = state["shellView"]["panelBar"]["bounds"]
        # The title bar keeps the studio's dark canvas: its buttons are drawn light on it.
        self.assertEqual(state["window"]["controlsGround"], "dark")
        s.window_shot_when("shell-studio-light",
                           lambda shot: min(s.pixel(shot, bar["x"] + 109, bar["y"] + 14)) > 200
                           and s.pixel(shot, 640, -20) == CANVAS_COLOUR and s.header_extremes(shot)[1] > 200,
                           "a light bar under a dark title bar with light buttons")

        # A light canvas under the light theme: dark buttons.
        s.eval("emu.setCanvasColor('rgb(240, 240, 230)')")
        state = s.wait_state(lambda st: st["window"]["controlsGround"] == "light", what="controls for a light ground")
        s.window_shot_when("shell-studio-light-canvas",
                           lambda shot: s.pixel(shot, 640, -20) == (240, 240, 230) and s.header_extremes(shot)[0] < 80,
                           "a light title bar with dark buttons")

        s.eval("emu.setCanvasColor('rgb(16, 27, 27)'); emu.setTheme('dark')")
        state = s.wait_state(lambda st: st["appearance"] == "dark" and st["window"]["controlsGround"] == "dark",
                             what="the dark appearance")
        s.window_shot_when("shell-studio-dark",
                           lambda shot: max(s.pixel(shot, bar["x"] + 109, bar["y"] + 14)) < 80
                           and s.header_extremes(shot)[1] > 200,
                           "a dark bar with light buttons")

    def test_the_browser_stops_at_the_pages_classic_scrollbars(self):
        s = self.session
        s.open_studio()
        # A canvas larger than the view gives the document both scrollbars.
        s.eval("emu.setCanvas({width: 2000, height: 2000}); 1")
        measure = "[innerWidth - document.documentElement.clientWidth, innerHeight - document.documentElement.clientHeight]"
        across, down = self.until(lambda: (lambda m: m if m[0] > 0 and m[1] > 0 else None)(s.eval(measure)),
                                  what="classic scrollbars")
        state = s.wait_state(lambda st: st["shell"]["canvasFrame"]["width"] == 2000, what="the large canvas")
        width, height = state["workspace"]["width"], state["workspace"]["height"]
        # Mid-track on each scrollbar, where the panel must not reach.
        tracks = ((width - across / 2, height / 2), (width / 2, height - down / 2))

        def painted():
            # The page has laid its scrollbars out before they reach the screen: both tracks must
            # show something else than the canvas beside them.
            shot = s.window_shot("shell-scrollbars-canvas")
            inside = s.pixel(shot, width - across - 4, height / 2)
            pixels = [s.pixel(shot, x, y) for x, y in tracks]
            return pixels if all(p != inside for p in pixels) else None
        before = wait_for(painted, WAIT.load, interval=0.3, what="the scrollbars on screen")

        s.click_mode("Browser")
        state = s.wait_state(lambda st: st["shell"]["showingBrowser"] and s.settled(st), what="the browser")
        self.assertEqual(state["shellView"]["browserPanel"]["bounds"],
                         rect(240, 120, width - across - 240, height - down - 120))
        # Right of the canvas's left edge and left of the scrollbar lies the panel, once drawn.
        shot = wait_for(lambda: (lambda shot: shot if s.pixel(shot, width - across - 4, height / 2) != CANVAS_COLOUR
                                 else None)(s.window_shot("shell-scrollbars-browser")),
                        WAIT.load, interval=0.3, what="the panel on screen")
        self.assertEqual([s.pixel(shot, x, y) for x, y in tracks], before)

        # Without the scrollbars the panel reaches the view's edges again.
        s.eval("emu.setCanvas({width: 720, height: 480}); 1")
        self.until(lambda: s.eval(measure) == [0, 0], what="no scrollbars")
        s.wait_state(lambda st: st["shellView"]["browserPanel"]["bounds"] == rect(240, 120, 720, 480),
                     what="the panel over the smaller canvas")
        s.eval("emu.setCanvas({width: %d, height: %d}); 1" % (width - 240, height - 120))
        s.wait_state(lambda st: st["shellView"]["browserPanel"]["bounds"] == rect(240, 120, width - 240, height - 120),
                     what="the panel to the view's edges")
        self.assertEqual(s.eval(measure), [0, 0])

    def test_an_editor_or_a_small_canvas_hides_the_bar(self):
        s = self.session
        s.open_studio()
        s.eval("emu.showEditor(true)")
        s.wait_state(lambda st: not st["shellView"]["panelBar"]["visible"], what="the bar to hide for the editor")
        s.eval("emu.showEditor(false)")
        s.wait_state(lambda st: st["shellView"]["panelBar"]["visible"], what="the bar to come back")
        s.eval("emu.setCanvas({width: 259})")
        s.wait_state(lambda st: not st["shellView"]["panelBar"]["visible"], what="the bar to hide for a narrow canvas")
        s.eval("emu.setCanvas({width: 260, height: 101})")
        # The bar shows at once and is laid out on the next frame: its bounds count from then.
        state = s.wait_state(
            lambda st: st["shellView"]["panelBar"]["visible"] and st["shellView"]["panelBar"]["bounds"]["width"] > 0,
            what="the bar at 260 by 101")
        self.assertEqual(state["shellView"]["panelBar"]["bounds"], rect(248, 122, 112, 28))


class FrameNavigationTest(ShellJourney):
    def test_an_iframe_may_go_outside_while_the_main_frame_script_may_not(self):
        s = self.session
        s.open_studio()
        article = foreign_origin(s) + "/foreign/article"
        # A command posted before the frame's own page listens would reach its first, blank document.
        self.until(lambda: s.eval("(() => { const d = document.getElementById('frame-same').contentDocument;"
                                  " return !!(d && d.body && d.body.dataset.page === 'frame-same'"
                                  " && d.readyState === 'complete'); })()"), what="the same-origin frame's page")
        s.eval("window.emuMarker = 'kept'; emu.frameNavigate('same', %s)" % json.dumps(article))
        where = ("(() => { try { return document.getElementById('frame-same').contentWindow.location.href; }"
                 " catch (e) { return 'another origin'; } })()")
        self.until(lambda: s.eval(where) == "another origin", what="the frame on the outside page")
        self.assertEqual(len(s.emulator.control("/__control/requests", path="/foreign/article")), 1)

        # The main frame's request reaches the outside server before it is refused...
        s.refused_load("emu.navigate(%s)" % json.dumps(article), "/foreign/article")
        self.assertEqual(len(s.emulator.control("/__control/requests", path="/foreign/article")), 2)
        last = s.emulator.control("/__control/last-request", path="/foreign/article")
        self.assertEqual(last["headers"].get("Sec-Fetch-Dest"), "document")
        # ...and the workspace keeps its page, with its script state.
        self.assertEqual(s.workspace_url(), s.emulator.studio_url())
        self.assertEqual(s.eval("window.emuMarker"), "kept")
        self.assertEqual(s.state()["dialogs"], [])
        self.assertEqual(s.opened_urls(), [])
        s.window_shot("shell-frame-outside")


class CameraTest(ShellJourney):
    def test_a_production_camera_request_asks_while_embedded_frames_are_denied(self):
        s = self.session
        s.open_studio()
        ask = ("(w, key) => { w.navigator.mediaDevices.getUserMedia({video: true}).then("
               "m => { window[key] = 'granted:' + m.getVideoTracks().length; },"
               " e => { window[key] = 'denied:' + e.name; }); return 1; }")

        # A frame of the production origin is not the main frame.
        s.eval("(%s)(document.getElementById('frame-same').contentWindow, 'sameResult')" % ask)
        self.until(lambda: s.eval("window.sameResult") == "denied:NotAllowedError", what="the same-origin frame")

        # A foreign frame the page lets use the camera.
        s.eval("(() => { const f = document.createElement('iframe'); f.id = 'camera-frame';"
               " f.allow = 'camera; microphone'; f.onload = () => { window.cameraFrameLoaded = true; };"
               " f.src = %s; document.body.appendChild(f); return 1; })()"
               % json.dumps(foreign_origin(s) + "/foreign/frame"))
        self.until(lambda: s.eval("window.cameraFrameLoaded === true"), what="the foreign frame")
        script = ("javascript:navigator.mediaDevices.getUserMedia({video:true}).then("
                  "function(){parent.postMessage({emuFrame:'camera',event:'granted'},'*')},"
                  "function(e){parent.postMessage({emuFrame:'camera',event:'denied:'+e.name},'*')});void 0")
        s.eval("document.getElementById('camera-frame').contentWindow.postMessage("
               "{emuCommand: 'navigate', url: %s}, '*'); 1" % json.dumps(script))
        answer = ("(() => { const r = emuFrameReports.filter(r => r.emuFrame === 'camera');"
                  " return r.length ? r[0].event : null; })()")
        self.until(lambda: s.eval(answer), what="the foreign frame's answer")
        self.assertEqual(s.eval(answer), "denied:NotAllowedError")
        self.assertEqual(s.state()["dialogs"], [])

        # The studio page itself is asked about.
        s.eval("(%s)(window, 'mainResult')" % ask)
        dialog = s.wait_state(lambda st: st["dialogs"], what="the camera prompt")["dialogs"][0]
        self.assertEqual(dialog["heading"], "Allow Camera?")
        self.assertIn(s.emulator.origin.split("//")[1].rstrip("/"), dialog["body"])
        self.assertEqual(dialog["parent"], "Vantu")
        s.screenshot("shell-camera-prompt")
        s.respond(1)
        self.until(lambda: s.eval("window.mainResult") == "granted:1", what="the granted camera")


class CrashTest(ShellJourney):
    def test_the_crash_alert_reloads_the_workspace(self):
        s = self.session
        s.open_studio()
        s.eval("window.emuMarker = 'before'")
        loads = len(s.emulator.control("/__control/requests", path="/studio"))
        self.assertTrue(s.kill_web_processes())

        dialog = s.wait_state(lambda st: st["dialogs"], what="the crash alert")["dialogs"][0]
        self.assertEqual(dialog["heading"], "Reload Vantu")
        self.assertEqual(dialog["body"], "The workspace stopped responding. Your saved work stays on Vantu.")
        self.assertEqual(dialog["parent"], "Vantu")
        s.screenshot("shell-crash-alert")
        s.respond(0)

        self.until(lambda: len(s.emulator.control("/__control/requests", path="/studio")) > loads,
                   what="the reload")
        self.until(lambda: s.eval("!!(window.emu && window.emu.post)"), what="the studio page again")
        self.assertIsNone(s.eval("window.emuMarker === undefined ? null : window.emuMarker"))
        s.wait_state(lambda st: st["shell"]["studio"] and st["shellView"]["panelBar"]["visible"],
                     what="the studio again")


if __name__ == "__main__":
    unittest.main()
