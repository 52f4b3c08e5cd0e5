"""The native browser panel against the emulator: tabs, chrome, page delegate duties, downloads
and its separate profile."""

import http.server
import os
import socket
import subprocess
import threading
import unittest
import urllib.parse

from browser_harness import BrowserJourneyTest, BrowserPanel
from harness import BUILD_DIR, DEVELOPER_PAGE, WAIT, JourneyTest, toolkit_version, wait_for

MAIL = "mailto:team@vantu-test.example"
TEL = "tel:+15550100"
PROFILE = "4E9D6305-30B2-4D92-A861-4DE14F1B7C63"
FILE_MANAGER = os.path.join(BUILD_DIR, "tests", "e2e", "vantu_file_manager_standin")


class LandingAndChromeTest(BrowserJourneyTest):
    def test_the_landing_tab_reads_creative_references_at_1280_and_430_points(self):
        b = self.browser
        wait_for(lambda: b.tabs()[0]["button"] == "Creative references", what="the landing tab's title")
        state = b.state()
        self.assertEqual(len(state["tabs"]), 1)
        self.assertEqual(state["address"], "")
        self.assertEqual(state["placeholder"], "Search or enter a URL")
        for label in ("Back", "Forward", "Add bookmark", "Screenshot", "Annotate"):
            self.assertFalse(state["buttons"][label]["sensitive"], label)
        self.assertTrue(state["buttons"]["Downloads"]["sensitive"])
        page = b.eval("""(() => {
            const form = document.querySelector('form'), q = form.querySelector('input');
            return {title: document.title, lang: document.documentElement.lang, action: form.action,
                    method: form.method, name: q.name, maxLength: q.maxLength, required: q.required,
                    placeholder: q.placeholder, links: document.querySelectorAll('ul a').length,
                    groups: Array.from(document.querySelectorAll('h2'), h => h.textContent),
                    heading: document.querySelector('h1').textContent, location: location.href};
        })()""")
        self.assertEqual(page["title"], "Creative references")
        self.assertEqual(page["lang"], "en")
        self.assertEqual(page["action"], "https://search.vantu.example/search")
        self.assertEqual(page["method"], "get")
        self.assertEqual((page["name"], page["maxLength"], page["required"]), ("q", 4096, True))
        self.assertEqual(page["placeholder"], "Search creative references")
        self.assertEqual(page["links"], 16)
        self.assertEqual(page["groups"], ["Film & motion", "Visual design", "Brand & creative", "Product & interface"])
        self.assertEqual(page["heading"], "Find your next reference.")
        self.assertEqual(page["location"], "about:blank")
        self.assertTrue(os.path.getsize(b.screenshot("browser-panel-1280")) > 0)

        b.resize(479)
        state = b.state()
        self.assertTrue(state["tabStripShown"])
        self.assertFalse(state["secondaryShown"])
        b.resize(439)
        self.assertFalse(b.state()["tabStripShown"])
        b.resize(430)
        state = b.state()
        self.assertFalse(state["tabStripShown"])
        self.assertFalse(state["secondaryShown"])
        for label in ("New tab", "All tabs", "Back", "Forward", "Reload", "Add bookmark", "Browser options"):
            self.assertTrue(state["buttons"][label]["visible"], label)
        self.assertTrue(os.path.getsize(b.screenshot("browser-panel-430")) > 0)

        # Downloads stay reachable through the options menu, anchored at All tabs.
        self.assertTrue(b.click("Browser options"))
        wait_for(lambda: b.state()["menu"], what="the options menu")
        titles = [item.get("title", "-") for item in b.state()["menu"]]
        self.assertEqual(titles, ["Open in default browser", "Copy page address", "Save page text to Files…",
                                  "Bookmarks", "Screenshot", "Annotate", "Downloads", "Zoom in", "Zoom out",
                                  "Actual size", "Device preview", "-", "Clear browser cookies…",
                                  "Clear browser cache…"])
        self.assertTrue(os.path.getsize(self.session.screenshot("browser-options-menu-430")) > 0)
        self.assertTrue(b.choose("Downloads"))
        wait_for(lambda: (b.state()["menu"] or [{}])[0].get("title") == "No downloads this session",
                 what="the downloads menu")
        self.assertFalse(b.state()["menu"][0]["enabled"])

    def test_zoom_and_device_preview_belong_to_tab_and_viewport(self):
        b = self.browser
        b.click("Browser options")
        b.choose("Device preview", "Phone · 390")
        wait_for(lambda: b.state()["deviceWidth"] == 390, what="the phone preview")
        wait_for(lambda: b.state()["page"]["width"] == 390, what="a page 390 points wide")
        state = b.state()
        self.assertEqual(state["page"]["x"] - state["panel"]["x"], (1280 - 390) / 2)
        b.click("Browser options")
        wait_for(lambda: b.state()["menu"], what="the options menu")
        preview = next(item for item in b.state()["menu"] if item.get("title") == "Device preview")["submenu"]
        self.assertEqual([p["checked"] for p in preview], [False, False, False, True])
        b.choose("Device preview", "Fit workspace")
        wait_for(lambda: b.state()["page"]["width"] == 1280, what="the full width again")

        for _ in range(12):
            b.command("zoom", step=0.1)
        self.assertAlmostEqual(b.tabs()[0]["zoom"], 2.0)
        b.click("New tab")
        wait_for(lambda: len(b.tabs()) == 2, what="a second tab")
        self.assertTrue(b.state()["editingAddress"])
        self.assertAlmostEqual(b.tabs()[1]["zoom"], 1.0)
        b.click("Browser options")
        b.choose("Zoom out")
        wait_for(lambda: abs(b.tabs()[1]["zoom"] - 0.9) < 1e-6, what="the second tab zoomed out")
        self.assertAlmostEqual(b.tabs()[0]["zoom"], 2.0)


class TabsAndPagesTest(BrowserJourneyTest):
    def test_a_typed_address_loads_and_refused_text_stays_with_a_hint(self):
        b = self.browser
        b.type_address("ftp://files.example/")
        b.wait_status("Enter a website address or search phrase. HTTP and HTTPS are supported.")
        self.assertEqual(b.state()["address"], "ftp://files.example/")
        desktop = self.session.emulator.url("/desktop")
        b.open(desktop)
        # The title may arrive after the load has finished.
        wait_for(lambda: b.tabs()[b.state()["selected"]]["button"] == "Vantu · Desktop", what="the tab's title")
        state = b.state()
        self.assertEqual(state["address"], desktop)
        self.assertEqual(state["status"], "")
        self.assertFalse(state["editingAddress"])
        for label in ("Add bookmark", "Screenshot", "Annotate"):
            self.assertTrue(state["buttons"][label]["sensitive"], label)
        # The engine's own user agent, without the workspace's application name.
        self.assertNotIn("LumaformMac", b.eval("navigator.userAgent"))
        # Browser pages have no channel to the native side.
        self.assertFalse(b.eval("!!(window.webkit && window.webkit.messageHandlers && "
                                "window.webkit.messageHandlers.lumaformWorkspace)"))

    def test_refused_and_failed_loads_keep_their_address_and_back_reaches_the_landing_page(self):
        b = self.browser
        # A port the web keeps pages away from: the engine would show an empty page in silence.
        refused = "Browser does not open addresses on port 1, which is reserved for other services."
        # The landing page has its title before an address replaces it.
        wait_for(lambda: (lambda t: t["button"] == "Creative references" and not t["loading"])(b.tabs()[0]),
                 WAIT.load, what="the landing page")
        b.type_address("https://127.0.0.1:1/")
        b.wait_status(refused)
        state = b.state()
        self.assertEqual(state["address"], "https://127.0.0.1:1/")
        self.assertEqual(state["tabs"][0]["button"], "Creative references")
        self.assertTrue(os.path.getsize(b.screenshot("browser-refused-port")) > 0)
        self.assertTrue(b.click("Reload"))
        self.assertEqual(b.state()["status"], refused)
        self.assertEqual(b.state()["address"], "https://127.0.0.1:1/")

        # The first page opened from the landing page goes back to it, and Forward returns.
        desktop = self.session.emulator.url("/desktop")
        b.open(desktop)
        wait_for(lambda: b.state()["buttons"]["Back"]["sensitive"], what="Back enabled on the first page")
        self.assertTrue(b.click("Back"))
        wait_for(lambda: (lambda t: t["url"] == "about:blank" and t["button"] == "Creative references"
                          and not t["loading"])(b.tabs()[0]), 20, what="the landing page again")
        self.assertEqual(b.eval("document.querySelector('h1').textContent"), "Find your next reference.")
        state = b.state()
        self.assertEqual(state["address"], "")
        self.assertFalse(state["buttons"]["Back"]["sensitive"])
        self.assertTrue(state["buttons"]["Forward"]["sensitive"])
        self.assertTrue(b.click("Forward"))
        wait_for(lambda: b._selected_done(desktop), WAIT.load, what="the page Forward returns to")

        # A failed load keeps its address in the field; Reload asks for it again, not for the
        # page still shown. The port is held but not listened on until the retry.
        held = socket.socket()
        held.bind(("127.0.0.1", 0))
        self.addCleanup(held.close)
        retried = f"http://127.0.0.1:{held.getsockname()[1]}/"
        b.type_address(retried)
        # The engine ends a failed load with a finish too; once the tab has stopped loading, that
        # finish has been handled and must not have cleared the failure.
        wait_for(lambda: (lambda st: st["status"].endswith(" Use Reload to try again.")
                          and not st["tabs"][st["selected"]]["loading"])(b.state()), 20, what="the failure")
        state = b.state()
        self.assertEqual(state["address"], retried)
        self.assertEqual(state["tabs"][0]["url"], desktop)
        serve_on(held, self)
        self.assertTrue(b.click("Reload"))
        wait_for(lambda: b._selected_done(retried), WAIT.load, what="the retried address")
        wait_for(lambda: b.tabs()[0]["button"] == "Retried", what="the retried page's title")
        state = b.state()
        self.assertEqual((state["address"], state["status"]), (retried, ""))

    def test_a_blank_target_link_opens_a_selected_tab_and_window_close_closes_it(self):
        b = self.browser
        b.open(self.session.emulator.url(DEVELOPER_PAGE))
        b.wait_page_script("!!window.emu")
        b.click_element("#blank-popup")
        wait_for(lambda: len(b.tabs()) == 2 and b.tabs()[1]["url"].endswith("/popup"), what="the popup tab")
        self.assertEqual(b.state()["selected"], 1)
        wait_for(lambda: b.tabs()[1]["button"] == "Popup", what="the popup's title")

        b.eval("window.close()")
        wait_for(lambda: len(b.tabs()) == 1, what="the popup tab to close")
        self.assertEqual(b.tabs()[0]["url"], self.session.emulator.url(DEVELOPER_PAGE))

        # The last tab closing itself is replaced by a landing tab.
        b.click_element("#blank-popup")
        wait_for(lambda: len(b.tabs()) == 2, what="the popup tab again")
        b.command("close-tab", index=0)
        wait_for(lambda: len(b.tabs()) == 1 and b.tabs()[0]["url"].endswith("/popup"), what="only the popup")
        b.eval("window.close()")
        wait_for(lambda: len(b.tabs()) == 1 and b.tabs()[0]["button"] == "Creative references",
                 what="a landing tab in place of the last one")

    def test_script_dialogs_are_titled_with_the_host_and_a_cancelled_prompt_answers_nothing(self):
        s, b = self.session, self.browser
        b.open(s.emulator.url("/desktop"))
        b.eval("setTimeout(() => { window.answer = prompt('Name?', 'draft'); window.done = true; }, 0)")
        dialog = wait_for(lambda: s.state()["dialogs"], what="the prompt")[0]
        self.assertEqual((dialog["heading"], dialog["body"], dialog["parent"]), ("127.0.0.1", "Name?", "Vantu Browser"))
        s.respond(1, text="typed")
        b.wait_page_script("window.done === true")
        self.assertIsNone(b.eval("window.answer"))

    def test_a_confirmation_shows_the_first_2000_characters_and_continue_confirms(self):
        s, b = self.session, self.browser
        b.open(s.emulator.url("/desktop"))
        b.eval("setTimeout(() => { window.confirmed = confirm('x'.repeat(5000)); }, 0)")
        dialog = wait_for(lambda: s.state()["dialogs"], what="the confirmation")[0]
        self.assertEqual(dialog["body"], "x" * 2000)
        s.respond(0)
        b.wait_page_script("window.confirmed === true")

    def test_a_mail_link_goes_to_the_system_only_when_clicked(self):
        b = self.browser
        desktop = self.session.emulator.url(DEVELOPER_PAGE)
        b.open(desktop)
        b.wait_page_script("!!window.emu")
        # Each click is followed by a real click on a phone link: its address, handed to the system
        # after the click before it was handled, shows whether that one handed on anything too.
        b.click_element("#script-mailto")
        b.click_element("#link-tel")
        wait_for(lambda: self.session.opened_urls(), what="the phone link handed to the system")
        self.assertEqual(self.session.opened_urls(), [TEL])
        b.click_element("#link-mailto")
        b.click_element("#link-tel")
        wait_for(lambda: len(self.session.opened_urls()) >= 3, what="the mail and phone links handed to the system")
        self.assertEqual(self.session.opened_urls(), [TEL, MAIL, TEL])
        self.assertEqual(b.tabs()[0]["url"], desktop)
        self.assertEqual(len(b.tabs()), 1)

    def test_one_click_whose_handler_clicks_twenty_mail_and_phone_links_hands_one_to_the_system(self):
        b = self.browser
        b.open(self.session.emulator.url(DEVELOPER_PAGE))
        b.wait_page_script("!!window.emu")
        # The engine reports each link the handler clicks inside the person's gesture as clicked.
        b.eval("""(() => {
            const button = document.createElement('button');
            button.id = 'contact-everyone';
            button.textContent = 'Contact everyone';
            button.style = 'position:fixed;left:8px;top:8px;width:160px;height:40px;z-index:99';
            button.onclick = () => {
                for (let i = 0; i < 10; i++)
                    for (const href of ['mailto:team' + i + '@vantu-test.example', 'tel:+155501' + i]) {
                        const a = document.createElement('a');
                        a.href = href;
                        document.body.append(a);
                        a.click();
                    }
            };
            document.body.append(button);
            return 1;
        })()""")
        b.click_element("#contact-everyone")
        # The phone link's real click after it: its address, handed on once the handler's twenty
        # clicks were decided, shows that no more of them reached the system.
        b.click_element("#link-tel")
        wait_for(lambda: TEL in self.session.opened_urls(), what="the phone link handed to the system")
        self.assertEqual(self.session.opened_urls(), ["mailto:team0@vantu-test.example", TEL])


class DownloadsTest(BrowserJourneyTest):
    launch_app = False
    # GTK 4.18's own save chooser (there is no desktop portal here) reports a gtk_box_remove
    # critical as a save is accepted, from inside the chooser; not yet traced to anything of ours,
    # so this journey alone lets it pass there.
    fatal_criticals = toolkit_version() < (4, 18)

    def setUp(self):
        # The user's download folder is set before the application reads it.
        JourneyTest.setUp(self)
        env = self.session.env()
        self.fetched = os.path.join(env["HOME"], "Fetched")
        os.makedirs(self.fetched)
        with open(os.path.join(env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Fetched"\n')
        self.session.launch()
        self.browser = BrowserPanel(self.session).show(self.panel_width, self.panel_height)

    def save_as(self, expected_name, path):
        b = self.browser
        dialog = wait_for(lambda: b.state()["saveDialog"], WAIT.load, what="the save dialog")
        self.assertEqual(dialog["name"], expected_name)
        self.assertEqual(dialog["folder"], self.fetched)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.assertTrue(b.command("save-dialog", path=path)["done"])

    def test_download_links_and_zip_responses_are_saved_where_the_dialog_says(self):
        b = self.browser
        home = self.session.env()["HOME"]
        b.open(self.session.emulator.url(DEVELOPER_PAGE))
        b.wait_page_script("!!window.emu")

        b.click_element("#link-download-attribute")
        first = os.path.join(home, "Chosen", "renamed.zip")
        self.save_as("renamed.zip", first)
        b.wait_status("Download saved. Open Downloads to show it in the file manager.")
        wait_for(lambda: os.path.exists(first), what="the first file")
        with open(first, "rb") as f:
            self.assertEqual(f.read(2), b"PK")

        b.click_element("#link-download-zip")
        second = os.path.join(home, "Elsewhere", "kept.zip")
        self.save_as("archive.zip", second)
        wait_for(lambda: [d["status"] for d in b.state()["downloads"]] == ["Saved", "Saved"], WAIT.load,
                 what="two saved downloads")
        self.assertTrue(os.path.exists(second))
        self.assertEqual([d["location"] for d in b.state()["downloads"]], [first, second])
        # The page stays where it was.
        self.assertEqual(b.tabs()[0]["url"], self.session.emulator.url(DEVELOPER_PAGE))

        # Cancelling the dialog cancels the download and keeps a record of it.
        b.click_element("#link-download-zip")
        wait_for(lambda: b.state()["saveDialog"], WAIT.load, what="the save dialog")
        b.command("save-dialog")
        wait_for(lambda: len(b.state()["downloads"]) == 3 and b.state()["downloads"][2]["status"] == "Canceled",
                 what="a cancelled download")
        # The engine reports the cancellation later; a download saved after it shows that report
        # has been handled, and the record must still read cancelled, not failed.
        b.click_element("#link-download-zip")
        self.save_as("archive.zip", os.path.join(home, "Chosen", "after.zip"))
        wait_for(lambda: len(b.state()["downloads"]) == 4 and b.state()["downloads"][3]["status"] == "Saved", WAIT.load,
                 what="the download after the cancelled one")
        self.assertEqual([d["status"] for d in b.state()["downloads"]], ["Saved", "Saved", "Canceled", "Saved"])

        self.assertTrue(b.click("Downloads"))
        wait_for(lambda: b.state()["menu"], what="the downloads menu")
        menu = b.state()["menu"]
        self.assertEqual([(m["title"], m["enabled"]) for m in menu],
                         [("renamed.zip · Saved", True), ("archive.zip · Saved", True),
                          ("archive.zip · Canceled", False), ("archive.zip · Saved", True)])

        # The session has no file manager: revealing says so, and where the file is.
        self.assertTrue(b.choose("renamed.zip · Saved"))
        b.wait_status(f"No file manager could be opened; the download is saved at {first}.")
        self.assertTrue(os.path.getsize(b.screenshot("browser-reveal-without-file-manager")) > 0)

        # With a file manager on the bus, the file is shown there and that word is taken back.
        shown = os.path.join(self.session.root, "shown.log")
        manager = subprocess.Popen([FILE_MANAGER, shown], env=self.session.env(), stdout=subprocess.PIPE, text=True)
        self.addCleanup(manager.wait, WAIT.exit)
        self.addCleanup(manager.terminate)
        self.assertEqual(manager.stdout.readline().strip(), "READY")
        self.assertTrue(b.click("Downloads"))
        self.assertTrue(b.choose("renamed.zip · Saved"))
        uri = "file://" + urllib.parse.quote(first)
        wait_for(lambda: os.path.exists(shown) and open(shown).read().split() == [uri], what="the file shown")
        b.wait_status("")


def serve_on(held, test):
    """Listens on the bound socket `held` and answers every request with a page titled Retried."""
    class Retried(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            body = b"<!doctype html><title>Retried</title><p>Here now."
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(held.getsockname(), Retried, bind_and_activate=False)
    server.socket.close()
    server.socket = held
    server.server_activate()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    test.addCleanup(server.server_close)
    test.addCleanup(server.shutdown)


class ProfileTest(BrowserJourneyTest):
    def sign_in_workspace(self):
        s = self.session
        minted = s.emulator.control("/__control/session", format="json")
        cookie = minted["cookies"][0]
        answer = s.command("set-cookie", cookieName=cookie["name"], value=cookie["value"], domain=cookie["domain"],
                           path="/", secure=True, httpOnly=True, expiresIn=3600)
        self.assertTrue(answer.get("done"))
        self.assertIn("value", s.command("api", path="api/v1/desktop/bookmarks", method="GET"))

    def test_clearing_the_browsers_cookies_leaves_the_workspace_signed_in(self):
        s, b = self.session, self.browser
        self.sign_in_workspace()
        desktop = s.emulator.url("/desktop")
        b.open(desktop)
        b.eval("document.cookie = 'probe=kept; path=/; max-age=3600'")
        self.assertIn("probe=kept", b.eval("document.cookie"))

        self.assertTrue(b.click("Browser options"))
        self.assertTrue(b.choose("Clear browser cookies…"))
        dialog = wait_for(lambda: s.state()["dialogs"], what="the confirmation")[0]
        self.assertEqual(dialog["heading"], "Clear browser cookies?")
        self.assertEqual(dialog["body"],
                         "This signs you out of websites in Browser. Your Vantu workspace session is separate.")
        # Return keeps the cookies: the destructive answer is never the default.
        self.assertEqual(s.press_return_on("Clear browser cookies?"), "Cancel")
        wait_for(lambda: not s.state()["dialogs"], what="the confirmation to close")
        self.assertIn("probe=kept", b.eval("document.cookie"))
        self.assertTrue(b.click("Browser options"))
        self.assertTrue(b.choose("Clear browser cookies…"))
        wait_for(lambda: s.state()["dialogs"], what="the confirmation again")
        s.respond(0)
        b.wait_status("Browser cookies cleared.")
        b.command("click", label="Reload")
        wait_for(lambda: not b.tabs()[0]["loading"], what="the reload")
        wait_for(lambda: "probe" not in (b.eval("document.cookie") or ""), what="the browser's cookie to go")
        self.assertIn("value", s.command("api", path="api/v1/desktop/bookmarks", method="GET"))

    def test_site_cookies_persist_across_restarts_in_the_fixed_profile(self):
        s, b = self.session, self.browser
        desktop = s.emulator.url("/desktop")
        b.open(desktop)
        b.eval("document.cookie = 'probe=persisted; path=/; max-age=3600'")
        env = s.env()
        self.assertTrue(os.path.isdir(os.path.join(env["XDG_DATA_HOME"], "vantu", PROFILE)))
        self.assertTrue(os.path.isdir(os.path.join(env["XDG_CACHE_HOME"], "vantu", PROFILE)))
        self.assertEqual(s.quit(), 0)

        s.launch()
        again = BrowserPanel(s).show(1280, 800)
        again.open(desktop)
        self.assertIn("probe=persisted", again.eval("document.cookie"))
        # The workspace's own store never saw it.
        self.assertNotIn("probe", s.eval("document.cookie") or "")


class TabStripTest(BrowserJourneyTest):
    def strip(self):
        state = self.browser.state()
        return state, state["tabStrip"]

    def assert_selected_shown(self, what):
        state, strip = self.strip()
        area = strip["bounds"]
        tab = strip["tabs"][state["selected"]]["bounds"]
        self.assertGreaterEqual(tab["x"], area["x"] - 0.5, what)
        self.assertLessEqual(tab["x"] + tab["width"], area["x"] + area["width"] + 0.5, what)
        # The strip ends before the buttons beside it: no title runs under "+".
        self.assertLessEqual(area["x"] + area["width"], state["buttons"]["New tab"]["bounds"]["x"], what)

    def wait_selected_shown(self, what):
        def shown():
            state, strip = self.strip()
            area, tab = strip["bounds"], strip["tabs"][state["selected"]]["bounds"]
            return tab["x"] >= area["x"] - 0.5 and tab["x"] + tab["width"] <= area["x"] + area["width"] + 0.5
        wait_for(shown, what=what)
        self.assert_selected_shown(what)

    def test_twelve_tabs_narrow_with_ellipses_and_the_selected_one_stays_in_view(self):
        b = self.browser
        for count in range(2, 13):
            b.click("New tab")
            wait_for(lambda: len(b.tabs()) == count, what=f"tab {count}")
        wait_for(lambda: all(t["button"] == "Creative references" for t in b.tabs()), what="twelve landing tabs")
        self.assertEqual(b.state()["selected"], 11)
        # At 1280 points the twelve tabs fit by narrowing: every title ends with an ellipsis.
        wait_for(lambda: all(t["ellipsized"] for t in self.strip()[1]["tabs"]), what="ellipsized titles")
        state, strip = self.strip()
        area = strip["bounds"]
        for tab in strip["tabs"]:
            self.assertLessEqual(tab["bounds"]["width"], 120 + 22)
            self.assertGreaterEqual(tab["bounds"]["x"], area["x"] - 0.5)
            self.assertLessEqual(tab["bounds"]["x"] + tab["bounds"]["width"], area["x"] + area["width"] + 0.5)
            # Each close button sits inside its own tab, after the title.
            self.assertLessEqual(tab["close"]["x"] + tab["close"]["width"], tab["bounds"]["x"] + tab["bounds"]["width"] + 0.5)
        self.assert_selected_shown("the twelfth tab at 1280 points")
        b.screenshot("browser-twelve-tabs-1280")

        # Narrower, the strip scrolls, and always to the selected tab.
        b.resize(700)
        self.wait_selected_shown("the twelfth tab at 700 points")
        state, strip = self.strip()
        first = strip["tabs"][0]["bounds"]
        self.assertLess(first["x"] + first["width"], strip["bounds"]["x"] + 1, "the first tab scrolled away")
        b.screenshot("browser-twelve-tabs-700")
        b.command("select-tab", index=0)
        wait_for(lambda: b.state()["selected"] == 0, what="the first tab selected")
        self.wait_selected_shown("the first tab selected at 700 points")
        b.command("select-tab", index=6)
        wait_for(lambda: b.state()["selected"] == 6, what="the seventh tab selected")
        self.wait_selected_shown("the seventh tab")
        # Closing the selected last tab selects the one before it, which comes into view.
        b.command("select-tab", index=11)
        self.wait_selected_shown("the twelfth tab again")
        b.command("close-tab", index=11)
        wait_for(lambda: len(b.tabs()) == 11, what="eleven tabs")
        self.wait_selected_shown("the new last tab")


if __name__ == "__main__":
    unittest.main()
