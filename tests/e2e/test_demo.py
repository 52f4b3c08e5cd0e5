"""The emulator's demo face, configured as the run command configures it: the desktop page of
projects, the studio's canvas, theme switch and prompt, and a browser panel whose search and
reference sites are the emulator's own pages."""

import unittest
import urllib.request

from browser_harness import BrowserPanel
from harness import WAIT, wait_for
from shell_harness import ShellJourney

REFERENCES = [("Film & motion", "Shot Studies", "shot-studies"), ("Film & motion", "Colour Scripts", "colour-scripts"),
              ("Visual design", "Poster Wall", "poster-wall")]
PICTURES_SHOWN = "Array.from(document.images).every(i => i.complete && i.naturalWidth > 0)"


class DemoTest(ShellJourney):
    launch_app = False

    def setUp(self):
        super().setUp()
        s = self.session
        self.pages = s.emulator.origin.replace("127.0.0.1", "localhost") + "demo"
        sites = ";".join(f"{group}|{title}|{self.pages}/references/{slug}" for group, title, slug in REFERENCES)
        with open(s.config) as f:
            text = f.read()
        text = text.replace("[Development]", f"search-endpoint={self.pages}/search\nreference-sites={sites}\n"
                            "[Development]", 1)
        with open(s.config, "w") as f:
            f.write(text)
        s.launch()

    def sign_in(self):
        s = self.session
        s.store_valid_session()

    def test_every_face_of_the_pages_is_filled_in(self):
        s = self.session
        for path in ("/desktop", "/studio", "/studio?project=new", "/studio?developer=1", "/__dev/",
                     "/demo/search?q=poster", "/demo/references/poster-wall"):
            with self.subTest(path):
                with urllib.request.urlopen(s.emulator.url(path), context=s.emulator.context,
                                            timeout=WAIT.load) as reply:
                    page = reply.read().decode()
                self.assertNotIn("{{", page)

    def test_projects_open_a_studio_whose_browser_searches_and_captures_offline(self):
        s = self.session
        s.wait_url("/desktop")
        wait_for(lambda: s.eval("document.body && document.body.dataset.page") == "desktop", what="the desktop page")
        self.assertEqual(s.eval("document.getElementById('account-state').textContent"), "Signed out")
        self.sign_in()
        s.command("load", url=s.emulator.url("/desktop"))
        wait_for(lambda: s.eval("document.getElementById('account-state').textContent") == "Signed in",
                 what="the signed-in desktop page")
        self.assertEqual(s.eval("Array.from(document.querySelectorAll('.project')).map(a => a.getAttribute('href'))"),
                         ["/studio?project=northern-lights", "/studio?project=harbour-coffee",
                          "/studio?project=atlas-running", "/studio?project=field-notes", "/studio?project=new"])
        wait_for(lambda: s.eval(PICTURES_SHOWN), what="the projects' pictures")
        s.window_shot("demo-desktop")

        # A person's click on a project opens its studio, which the shell takes for the studio.
        s.click_element("#project-northern-lights")
        s.wait_state(lambda st: st["shell"]["studio"] and st["shellView"]["panelBar"]["visible"],
                     what="the studio with its panel bar")
        self.assertEqual(s.eval("document.querySelectorAll('.story-canvas .frame').length"), 6)
        wait_for(lambda: s.eval(PICTURES_SHOWN), what="the frames' pictures")
        s.window_shot("demo-studio")

        # The theme switch turns the page, and with it the window, light and back.
        for theme in ("light", "dark"):
            s.click_element(f"#theme-{theme}")
            s.wait_state(lambda st: st["appearance"] == theme, what=f"the {theme} appearance")
            self.assertEqual(s.eval(f"document.getElementById('theme-{theme}').getAttribute('aria-pressed')"), "true")
            if theme == "light":
                s.window_shot("demo-studio-light")

        # The landing page offers the emulator's reference sites and searches the emulator.
        s.click_mode("Browser")
        s.wait_state(lambda st: st["shell"]["showingBrowser"] and s.settled(st), what="the browser")
        b = BrowserPanel(s)
        wait_for(lambda: b.tabs() and not b.tabs()[0]["loading"], WAIT.load, what="the landing page")
        self.assertEqual(b.eval("Array.from(document.querySelectorAll('.groups a')).map(a => a.href)"),
                         [f"{self.pages}/references/{slug}" for _, _, slug in REFERENCES])
        self.assertEqual(b.eval("document.querySelector('form').action"), f"{self.pages}/search")
        s.window_shot("demo-browser-landing")

        b.type_address("aurora over the fjord")
        wait_for(lambda: b.eval("document.body && document.getElementById('search-results') && "
                                "document.querySelectorAll('#search-results .result').length") == 8,
                 WAIT.load, what="the search results")
        self.assertEqual(b.tabs()[b.state()["selected"]]["url"], f"{self.pages}/search?q=aurora%20over%20the%20fjord")
        wait_for(lambda: b.eval(PICTURES_SHOWN), what="the search's pictures")
        s.window_shot("demo-browser-search")
        # The one reference whose words match comes first.
        self.assertEqual(b.eval("document.querySelector('#search-results a').textContent"),
                         "Colour Scripts — Film & motion")
        b.eval("document.querySelector('#search-results a').click(); 1")
        wait_for(lambda: b.tabs()[b.state()["selected"]]["url"] == f"{self.pages}/references/colour-scripts"
                 and not b.tabs()[b.state()["selected"]]["loading"], WAIT.load, what="the reference page")
        wait_for(lambda: b.eval("document.images.length === 6 && " + PICTURES_SHOWN), what="the reference's pictures")
        s.window_shot("demo-browser")

        # A screenshot arrives in the studio's prompt, listed with its picture and size.
        wait_for(lambda: b.state()["buttons"]["Screenshot"]["sensitive"], what="capture to be offered")
        self.assertTrue(b.click("Screenshot"))
        wait_for(lambda: s.eval("document.querySelectorAll('#prompt-references .reference').length") == 1, WAIT.load,
                 what="the reference in the prompt")
        wait_for(lambda: s.eval("(() => { const i = document.querySelector('#prompt-references img');"
                                " return i.complete && i.naturalWidth > 0; })()"), what="the reference's picture")
        self.assertRegex(s.eval("document.querySelector('#prompt-references small').textContent"),
                         r"^\d+ × \d+ · \d+ KB$")
        self.assertTrue(s.eval("document.getElementById('prompt-empty').hidden"))
        s.window_shot("demo-studio-prompt")

        # Adding the frame puts the reference's picture on the canvas and empties the prompt.
        s.eval("document.getElementById('prompt-text').value = 'The aurora over the jetty'; 1")
        s.click_element("#prompt-add")
        wait_for(lambda: s.eval("document.querySelectorAll('.story-canvas .frame').length") == 7,
                 what="the seventh frame")
        self.assertEqual(s.eval("document.querySelector('.story-canvas li:last-child .words').textContent"),
                         "The aurora over the jetty")
        self.assertRegex(s.eval("document.querySelector('.story-canvas li:last-child img').src"),
                         r"/files/res-[0-9a-f]+/image$")
        self.assertEqual(s.eval("document.querySelectorAll('#prompt-references .reference').length"), 0)

        # Signing out on the desktop page ends the emulator's session.
        s.command("load", url=s.emulator.url("/desktop"))
        # The load starts after the command's answer: the studio's own account line must not pass.
        wait_for(lambda: s.eval("document.body.dataset.page === 'desktop' && "
                                "document.getElementById('account-state').textContent") == "Signed in",
                 what="the signed-in desktop page again")
        s.click_element("#link-sign-out")
        s.wait_url("/sign-out?surface=desktop")
        wait_for(lambda: s.eval("document.body && document.body.dataset.page") == "sign-out", what="the sign-out page")
        s.click_element("#link-back")
        s.wait_url("/desktop")
        wait_for(lambda: s.eval("document.getElementById('account-state') && "
                                "document.getElementById('account-state').textContent") == "Signed out",
                 what="the signed-out desktop page")

    def resize_content(self, width, height):
        """The main window's content to `width` × `height`; the X window also holds the frame."""
        s = self.session
        window = s.x_window()
        geometry = s.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        content = s.state()["window"]
        s.xdotool("windowsize", window, str(int(values["WIDTH"]) + width - int(content["width"])),
                  str(int(values["HEIGHT"]) + height - int(content["height"])))
        s.wait_state(lambda st: (st["window"]["width"], st["window"]["height"]) == (width, height),
                     what=f"the window at {width} × {height}")

    def panel_over_canvas(self, canvas_is=lambda canvas: True, what="the browser panel over the canvas"):
        """The page's canvas once `canvas_is` holds for it and the browser panel lies over it."""
        s = self.session

        def placed():
            canvas, state = s.canvas_rect(), s.state()
            panel = state["shellView"]["browserPanel"]["bounds"]
            close = panel and all(abs(panel[k] - canvas[k]) <= 1 for k in ("x", "y", "width", "height"))
            return canvas if close and s.settled(state) and canvas_is(canvas) else None
        return wait_for(placed, WAIT.ui, what=what)

    def test_the_studio_fits_the_window_and_its_canvas_follows_it(self):
        s = self.session
        s.wait_url("/desktop")
        self.sign_in()
        s.command("load", url=s.emulator.url("/studio?project=northern-lights"))
        s.wait_state(lambda st: st["shell"]["studio"] and st["shellView"]["panelBar"]["visible"],
                     what="the studio with its panel bar")
        wait_for(lambda: s.eval(PICTURES_SHOWN), what="the frames' pictures")
        # Classic scrollbars and controls are drawn for the page's theme.
        self.assertEqual(s.eval("getComputedStyle(document.documentElement).colorScheme"), "dark")
        s.click_mode("Browser")
        s.wait_state(lambda st: st["shell"]["showingBrowser"] and s.settled(st), what="the browser")

        self.resize_content(900, 600)
        fits = ("(() => { const e = document.documentElement, r = document.querySelector('.prompt')"
                ".getBoundingClientRect(); return {scroll: e.scrollWidth, client: e.clientWidth,"
                " prompt: [r.left, r.top, r.right, r.bottom], view: [e.clientWidth, e.clientHeight]}; })()")
        # Nothing reaches past the window's right edge, so the page cannot scroll sideways.
        layout = wait_for(lambda: (f := s.eval(fits)) and f["scroll"] <= f["client"] and f, what="no sideways scrolling")
        left, top, right, bottom = layout["prompt"]
        width, height = layout["view"]
        self.assertGreaterEqual(left, 0)
        self.assertGreaterEqual(top, 0)
        self.assertLessEqual(right, width)
        self.assertLessEqual(bottom, height)
        small = self.panel_over_canvas()
        s.window_shot("demo-studio-minimum")

        self.resize_content(1360, 940)
        large = self.panel_over_canvas(lambda canvas: canvas["width"] > small["width"],
                                       what="the canvas grown with the window and the panel over it")
        self.assertGreater(large["width"], 720)
        self.assertGreater(large["height"], 460)
        self.assertLessEqual(s.eval("document.documentElement.scrollWidth - document.documentElement.clientWidth"), 0)
        s.window_shot("demo-studio-large")

        # Back on the canvas, the light theme draws its scrollbars light.
        s.click_mode("Canvas")
        s.wait_state(lambda st: not st["shell"]["showingBrowser"] and s.settled(st), what="the canvas")
        s.window_shot("demo-studio-large-canvas")
        s.click_element("#theme-light")
        s.wait_state(lambda st: st["appearance"] == "light", what="the light appearance")
        self.assertEqual(s.eval("getComputedStyle(document.documentElement).colorScheme"), "light")


if __name__ == "__main__":
    unittest.main()
