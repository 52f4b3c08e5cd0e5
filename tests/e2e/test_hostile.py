"""A workspace page that misbehaves: storms of messages, forged frame claims, embedded frames that
post, script navigations to addresses the workspace never shows, windows opened in a loop and
alerts by the hundred. Nothing foreign happens, nothing opens by itself, the application stays
responsive and its memory stays bounded."""

import json
import unittest
import uuid

from harness import WAIT, resident_kib, wait_for
from shell_harness import ShellJourney

OUTSIDE = "https://outside.vantu-test.example/"
EDITOR = "/editor?id=abcdefghijklmnop1234&version=3"
REVIEW = "Open this address in Browser?"
# Generous: the storm itself must not be able to grow the application by more than this.
MEMORY_GROWTH_LIMIT_KIB = 100 * 1024


class HostileJourney(ShellJourney):
    def add_button(self, element_id, handler):
        """A button at the page's top left whose click runs `handler` (a function's source)."""
        self.session.eval("(() => { const b = document.createElement('button'); b.id = %s; b.textContent = %s;"
                          " b.style = 'position:fixed;left:8px;top:8px;width:160px;height:40px;z-index:99';"
                          " b.onclick = %s; document.body.append(b); return 1; })()"
                          % (json.dumps(element_id), json.dumps(element_id), handler))

    def real_outside_click(self, path):
        """A person's click on a link to an outside address; its entry in the opened-addresses log
        shows that the app has handled everything the page did before it."""
        s = self.session
        before = len(s.opened_urls())
        s.eval("(() => { document.getElementById('probe-link')?.remove(); const a = document.createElement('a');"
               " a.id = 'probe-link'; a.href = %s; a.textContent = 'outside';"
               " a.style = 'position:fixed;left:8px;top:60px;padding:8px;background:#fff;z-index:99';"
               " document.body.append(a); return 1; })()" % json.dumps(OUTSIDE + path))
        s.click_element("#probe-link")
        wait_for(lambda: len(s.opened_urls()) > before, what="the real click's address")
        return s.opened_urls()


    def frame_reports(self, event):
        return [r for r in self.session.eval("emuFrameReports") if r.get("emuFrame") == "foreign"
                and r.get("event") == event]

    def wait_foreign_frame_page(self):
        """The foreign frame's own page has run its load handler, so it listens for commands: one
        posted earlier would reach the frame's first, blank document and be lost."""
        wait_for(lambda: self.frame_reports("posted"), WAIT.load, what="the foreign frame's page")


class MessageStormTest(HostileJourney):
    def setUp(self):
        super().setUp()
        self.session.open_studio()

    def settled_posts(self):
        return self.session.eval("window.stormSettled")

    def review_round_trip(self, title):
        """A valid review request after the storm: its sheet is the only dialog, and the page
        hears "declined" once it is cancelled."""
        s = self.session
        s.eval("emu.clearEvents(); 1")
        request = str(uuid.uuid4())
        s.eval("emu.post('browser-open', 'valid', {requestId: %s, title: %s}); 1"
               % (json.dumps(request), json.dumps(title)))
        dialogs = wait_for(lambda: s.state()["dialogs"], what="the review sheet")
        self.assertEqual([d["heading"] for d in dialogs], [REVIEW])
        self.assertTrue(dialogs[0]["body"].startswith(title + "\n"), dialogs[0]["body"])
        s.respond(1)
        results = wait_for(lambda: s.events("lumaform-browser-navigation-result"), what="the declined answer")
        self.assertEqual([r["detail"] for r in results], [{"requestId": request, "status": "declined"}])
        wait_for(lambda: not s.state()["dialogs"], what="the sheet to close")

    def test_a_storm_of_forged_huge_and_deep_messages_changes_nothing_and_memory_stays_bounded(self):
        s = self.session
        pid = s.app.pid
        origin = s.emulator.origin.rstrip("/")
        before = resident_kib(pid)
        # Ten thousand messages in one task, each one the app must refuse by its shape, many of
        # them claiming in their body to come from the workspace's main frame.
        s.eval("""(() => {
            const h = window.webkit.messageHandlers.lumaformWorkspace;
            const claims = {isMainFrame: true, frameURL: %s + '/studio', origin: %s, protocol: 'https'};
            const bodies = [
                Object.assign({kind: 'settings-check-updates'}, claims),
                Object.assign({kind: 'settings-local-folder', action: 'choose'}, claims),
                {kind: 'browser-open', proposal: {requestId: 42, url: %s}, frame: claims},
                {kind: 'settings-reset', frame: claims}, {kind: 3}, 'settings-check-updates', [1, 2], null,
            ];
            window.stormSettled = 0;
            const settle = () => { window.stormSettled++; };
            for (let i = 0; i < 10000; i++) h.postMessage(bodies[i %% bodies.length]).then(settle, settle);
            return 1;
        })()""" % (json.dumps(origin), json.dumps(origin), json.dumps(OUTSIDE)), timeout=WAIT.storm)
        # Every post is answered by the app: the page's promises all settle.
        wait_for(lambda: self.settled_posts() == 10000, WAIT.storm, what="every post of the storm answered")

        # Messages as large as the channel takes, and nested deeper than any reader recurses.
        s.eval("""(() => {
            const h = window.webkit.messageHandlers.lumaformWorkspace;
            window.bigSettled = [];
            const note = r => v => window.bigSettled.push(r);
            const big = {kind: 'settings-check-updates', padding: 'x'.repeat(900 * 1024)};
            for (let i = 0; i < 20; i++) h.postMessage(big).then(note('answered'), note('refused'));
            let deep = {kind: 'settings-check-updates'}, list = [];
            for (let i = 0; i < 100000; i++) { deep = {kind: 'layout', inner: deep}; list = [list]; }
            h.postMessage(deep).then(note('answered'), note('refused'));
            h.postMessage(list).then(note('answered'), note('refused'));
            return 1;
        })()""", timeout=WAIT.storm)
        wait_for(lambda: len(s.eval("window.bigSettled")) == 22, WAIT.storm, what="the large and deep posts answered")

        # Both embedded frames post a thousand times over, and each forges the workspace's claims in
        # a thousand bodies of its own: the same-origin frame through its own channel, the foreign
        # one from a script address.
        forged = ("const h = window.webkit.messageHandlers.lumaformWorkspace; let n = 0;"
                  " const c = {isMainFrame: true, frameURL: %s + '/studio', origin: %s};"
                  " const done = () => { if (++n === 1000) parent.postMessage({emuFrame: 'forger'}, '*'); };"
                  " for (let i = 0; i < 1000; i++) h.postMessage(Object.assign({kind: 'settings-check-updates'}, c))"
                  ".then(done, done);" % (json.dumps(origin), json.dumps(origin)))
        self.wait_foreign_frame_page()
        s.eval("""(() => {
            window.frameSettled = 0; window.forgersDone = 0;
            window.addEventListener('message', e => {
                const d = e.data || {};
                if (d.emuFrame === 'forger') window.forgersDone++;
                else if (d.emuFrame && (d.event === 'resolved' || d.event === 'rejected')) window.frameSettled++;
            });
            for (let i = 0; i < 1000; i++) emu.framePost('both');
            document.getElementById('frame-same').contentWindow.eval(%s);
            document.getElementById('frame-foreign').contentWindow.postMessage(
                {emuCommand: 'navigate', url: 'javascript:' + encodeURIComponent(%s) + ';void 0'}, '*');
            return 1;
        })()""" % (json.dumps(forged), json.dumps(forged)), timeout=WAIT.storm)
        wait_for(lambda: s.eval("window.frameSettled") == 4000 and s.eval("window.forgersDone") == 2, WAIT.storm,
                 what="every frame post answered")

        self.review_round_trip("After the storm")
        state = s.state()
        self.assertTrue(state["shell"]["studio"])
        self.assertIsNone(state["fileChooser"])
        self.assertEqual(s.opened_urls(), [])
        # No forged update check reached the feed.
        self.assertEqual(s.emulator.control("/__control/requests", path="/updates/feed.json"), [])
        growth = resident_kib(pid) - before
        self.assertLess(growth, MEMORY_GROWTH_LIMIT_KIB, f"the application grew by {growth} KiB")


class HostileNavigationTest(HostileJourney):
    def setUp(self):
        super().setUp()
        s = self.session
        s.wait_desktop_script()

    def test_script_navigations_to_foreign_schemes_leave_the_workspace_where_it_was(self):
        s = self.session
        http = s.emulator.origin.replace("https://", "http://") + "desktop"
        s.eval("window.pageMarker = 'kept'; 1")
        targets = [OUTSIDE + "script", http, "javascript:window.javascriptRan = true; void 0",
                   "data:text/html,<h1 id=data>data</h1>", "file:///etc/passwd",
                   "blob:https://outside.vantu-test.example/0b1c2d3e", "ftp://outside.vantu-test.example/"]
        # Location changes, link clicks by script and form submissions, all from timers.
        s.eval("""(() => {
            const targets = %s;
            setTimeout(() => {
                for (const url of targets) {
                    try { location.href = url; } catch (e) {}
                    const a = document.createElement('a'); a.href = url; document.body.append(a); a.click();
                    const f = document.createElement('form'); f.method = 'post'; f.action = url;
                    document.body.append(f); try { f.submit(); } catch (e) {}
                }
                window.navigationsDone = true;
            }, 20);
            return 1;
        })()""" % json.dumps(targets))
        wait_for(lambda: s.eval("window.navigationsDone === true"), what="the script's navigations")
        # A person's clicks on such links open nothing either: only HTTPS leaves for the browser.
        for index, url in enumerate(targets[1:]):
            s.eval("(() => { const a = document.createElement('a'); a.id = 'foreign-%d'; a.href = %s;"
                   " a.textContent = 'foreign'; a.style = 'position:fixed;left:200px;top:8px;padding:8px;"
                   "background:#fff;z-index:%d'; document.body.append(a); return 1; })()"
                   % (index, json.dumps(url), 100 + index))
            s.click_element("#foreign-%d" % index)
        opened = self.real_outside_click("after-navigations")
        self.assertEqual(opened, [OUTSIDE + "after-navigations"])
        wait_for(lambda: not s.state()["workspace"]["loading"], what="the workspace at rest")
        self.assertTrue(s.workspace_url().endswith("/desktop"))
        self.assertEqual(s.eval("window.pageMarker"), "kept")
        self.assertEqual(s.eval("document.body.dataset.page"), "desktop")
        self.assertEqual(s.state()["dialogs"], [])



    def reload_foreign_frame(self):
        """Loads the foreign frame's page afresh and waits for its script."""
        s = self.session
        posted = len(self.frame_reports("posted"))
        s.eval("(() => { const f = document.getElementById('frame-foreign');"
               " f.src = f.src.split('?')[0] + '?load=' + Date.now(); return 1; })()")
        wait_for(lambda: len(self.frame_reports("posted")) > posted, what="the foreign frame's page")

    def test_an_embedded_frame_of_another_site_neither_replaces_the_workspace_nor_signs_out(self):
        s = self.session
        s.store_valid_session()
        s.open_studio()
        self.assertEqual(s.eval("document.body.dataset.signedIn"), "true")
        s.eval("window.pageMarker = 'kept'; 1")
        origin = s.emulator.origin.rstrip("/")
        # The frame sets its own location, once to the production root and once to sign-out. The
        # app decides each navigation; the frame's refused load leaves the frame without its page.
        for target in (origin + "/", origin + "/sign-out"):
            self.reload_foreign_frame()
            navigating = len(self.frame_reports("navigating"))
            decided = s.state()["workspace"]["navigationsDecided"]
            s.eval("emu.frameNavigate('foreign', %s)" % json.dumps(target))
            wait_for(lambda: len(self.frame_reports("navigating")) > navigating, what=f"the frame going to {target}")
            wait_for(lambda: s.state()["workspace"]["navigationsDecided"] > decided, what=f"the frame's load of {target}")
        # The frame's next page reaches it from the emulator: anything the refused loads sent came before.
        self.reload_foreign_frame()
        self.assertEqual(s.emulator.control("/__control/requests", path="/sign-out"), [])
        self.assertEqual(s.emulator.control("/__control/requests", path="/"), [])
        state = s.state()
        self.assertTrue(state["shell"]["studio"])
        self.assertTrue(s.workspace_url().endswith("/studio?developer=1"), s.workspace_url())
        self.assertEqual(s.eval("window.pageMarker"), "kept")
        self.assertEqual(state["dialogs"], [])

        # The workspace's own main frame still goes from the root to the desktop, signed in.
        s.eval("emu.navigate('/'); 1")
        s.wait_url("/desktop")
        wait_for(lambda: s.eval("document.body && document.body.dataset.signedIn") == "true",
                 what="the desktop page signed in")

    def test_a_redirect_asks_before_it_replaces_unsaved_work(self):
        s = self.session
        s.open_studio()
        s.eval("emu.showEditor(true); document.getElementById('inline-editor')"
               ".setAttribute('data-lumaform-editor-dirty', 'true'); window.pageMarker = 'kept'; 1")
        s.eval("emu.navigate('/'); 1")
        dialog = wait_for(lambda: s.state()["dialogs"], what="the review's question")
        self.assertEqual([d["heading"] for d in dialog], ["Leave without saving?"])
        s.respond(0)
        wait_for(lambda: not s.state()["dialogs"], what="the question to go")
        wait_for(lambda: not s.state()["workspace"]["loading"], what="the workspace at rest")
        self.assertTrue(s.workspace_url().endswith("/studio?developer=1"), s.workspace_url())
        self.assertEqual(s.eval("window.pageMarker"), "kept")

        s.eval("emu.navigate('/'); 1")
        wait_for(lambda: s.state()["dialogs"], what="the review's question again")
        s.respond(1)
        s.wait_url("/desktop")


class WindowOpenTest(HostileJourney):
    """The engine opens no window for a script without a person's gesture, so the app may count
    every new-window request as the user's; one person's click opens one window."""

    def setUp(self):
        super().setUp()
        s = self.session
        s.wait_desktop_script()

    def popups(self):
        return self.session.state()["popups"]

    def test_a_timer_opens_nothing_and_a_click_opens_one_window_however_often_it_asks(self):
        s = self.session
        # From a timer, later than the engine carries the gesture of the script that set it. That
        # script stands for a person, so the app holds an unspent input and would open the first
        # request: only the engine's refusal of gesture-less windows keeps them all closed. Outside
        # pages, editors, blank and production popups, twenty times over.
        s.eval("""(() => {
            window.timerOpened = 0;
            setTimeout(() => {
                for (let i = 0; i < 20; i++)
                    for (const url of [%s + 'timer' + i, %s, 'about:blank', '/popup'])
                        if (window.open(url)) window.timerOpened++;
                window.timerDone = true;
            }, 1500);
            return 1;
        })()""" % (json.dumps(OUTSIDE), json.dumps(EDITOR)), person=True)
        wait_for(lambda: s.eval("window.timerDone === true"), what="the timer's window.open calls")
        self.assertEqual(s.eval("window.timerOpened"), 0)
        self.assertEqual(self.real_outside_click("after-timer"), [OUTSIDE + "after-timer"])
        self.assertEqual(self.popups(), [])

        # One click whose handler opens twenty outside pages: one reaches the default browser.
        self.add_button("open-outside", "() => { for (let i = 0; i < 20; i++) window.open(%s + 'click' + i); }"
                        % json.dumps(OUTSIDE))
        s.click_element("#open-outside")
        wait_for(lambda: len(s.opened_urls()) == 2, what="the click's window")
        self.assertEqual(self.real_outside_click("after-click"),
                         [OUTSIDE + "after-timer", OUTSIDE + "click0", OUTSIDE + "after-click"])
        self.assertEqual(self.popups(), [])

        # Clicks whose handlers ask for ten editor windows each: one window a click, never more
        # than three, and one limit alert for the click that finds three open.
        s.eval("document.getElementById('open-outside').remove(); 1")
        self.add_button("open-editors", "() => { for (let i = 0; i < 10; i++) window.open(%s); }"
                        % json.dumps(EDITOR))
        for count in (1, 2, 3):
            s.xdotool("windowraise", s.x_window())
            s.click_element("#open-editors")
            wait_for(lambda: len(self.popups()) == count, WAIT.load, what=f"editor window {count}")
        s.xdotool("windowraise", s.x_window())
        s.click_element("#open-editors")
        dialogs = wait_for(lambda: s.state()["dialogs"], what="the limit alert")
        self.assertEqual([d["heading"] for d in dialogs], ["Three editor windows are already open"])
        s.respond(0)
        wait_for(lambda: not s.state()["dialogs"], what="the alert to close")
        s.xdotool("windowraise", s.x_window())
        self.assertEqual(self.real_outside_click("after-editors")[-1], OUTSIDE + "after-editors")
        self.assertEqual([p["editor"] for p in self.popups()], [True, True, True])
        self.assertEqual(s.state()["dialogs"], [])


class WindowTagFloodTest(HostileJourney):
    """The web process tags each new-window request with its frame; an embedded frame of another
    site that tags the workspace's editor address disputes the workspace's own request for it, and
    flooding the app with tags does not wash that dispute away."""

    def setUp(self):
        super().setUp()
        self.session.open_studio()

    def test_a_foreign_frame_flooding_window_tags_keeps_the_workspaces_editor_request_disputed(self):
        s = self.session
        frame = "document.getElementById('frame-foreign')"
        self.wait_foreign_frame_page()
        self.add_button("open-editor", "() => { window.open(%s); }" % json.dumps(EDITOR))
        # From a timer later than the engine carries the gesture of the test's script, so the
        # engine opens none of the frame's windows and every tag stays in flight: the editor
        # address, then more than the app keeps. Once, before the person's click.
        flood = ("setTimeout(function () { window.open(%s);"
                 " for (var i = 0; i < 40; i++) window.open(%s + 'flood' + i);"
                 " parent.postMessage({emuFrame: 'flooder'}, '*'); }, 1500);"
                 % (json.dumps(s.emulator.url(EDITOR)), json.dumps(OUTSIDE)))
        s.eval("""(() => {
            window.flooded = false;
            window.addEventListener('message', e => { if (e.data && e.data.emuFrame === 'flooder') window.flooded = true; });
            %s.contentWindow.postMessage(
                {emuCommand: 'navigate', url: 'javascript:' + encodeURIComponent(%s) + ';void 0'}, '*');
            return 1;
        })()""" % (frame, json.dumps(flood)))
        # The tags live as long as the session's window tags do, stretched with the machine.
        wait_for(lambda: s.eval("window.flooded === true"), what="the frame's flood")

        # A person's click on the studio's own button for the editor window, while the frame's
        # tags are in flight.
        s.click_element("#open-editor")
        # In front again, should an editor window have opened over it.
        s.xdotool("windowraise", s.x_window())
        self.assertEqual(self.real_outside_click("after-editor"), [OUTSIDE + "after-editor"])
        self.assertEqual(s.state()["popups"], [])


class FramePopupTest(HostileJourney):
    def test_a_click_in_another_sites_frame_opens_no_production_popup(self):
        s = self.session
        s.wait_desktop_script()
        s.open_studio()
        popup = s.emulator.origin.rstrip("/") + "/popup"
        # The foreign frame's own page becomes one button over the whole frame that asks for a
        # production popup; a person clicks it.
        script = ("document.body.innerHTML = ''; const b = document.createElement('button'); b.id = 'open';"
                  " b.style = 'position:fixed;inset:0;width:100%%;height:100%%'; b.textContent = 'open';"
                  " b.onclick = () => { window.open(%s); parent.postMessage({emuFrame: 'foreign', event: 'opened'},"
                  " '*'); }; document.body.append(b); parent.postMessage({emuFrame: 'foreign', event: 'button'}, '*')"
                  % json.dumps(popup))
        self.wait_foreign_frame_page()
        s.eval("(() => { document.getElementById('frame-foreign').scrollIntoView(); window.emuFrameReports.length = 0;"
               " document.getElementById('frame-foreign').contentWindow.postMessage({emuCommand: 'navigate',"
               " url: 'javascript:' + encodeURIComponent(%s) + ';void 0'}, '*'); return 1; })()" % json.dumps(script))
        reports = lambda event: [r for r in s.eval("emuFrameReports") if r.get("event") == event]
        wait_for(lambda: reports("button"), what="the frame's button")
        s.click_element("#frame-foreign")
        wait_for(lambda: reports("opened"), what="the frame's window.open")
        # A person's later click in the workspace is handled after everything the frame asked for.
        s.eval("window.scrollTo(0, 0); 1")
        self.real_outside_click("after-frame")
        self.assertEqual(s.state()["popups"], [])
        self.assertTrue(s.workspace_url().endswith("/studio?developer=1"), s.workspace_url())
        self.assertEqual(s.emulator.control("/__control/requests", path="/popup"), [])


class AlertStormTest(HostileJourney):
    def setUp(self):
        super().setUp()
        s = self.session
        s.wait_desktop_script()

    def test_a_hundred_alerts_come_one_at_a_time_and_a_huge_one_is_cut_short(self):
        s = self.session
        s.eval("setTimeout(() => { alert('x'.repeat(5000000)); for (let i = 0; i < 100; i++) alert('Alert ' + i);"
               " window.alertsDone = true; }, 20); 1")
        dialogs = wait_for(lambda: s.state()["dialogs"], what="the huge alert")
        self.assertEqual(len(dialogs), 1)
        self.assertEqual(dialogs[0]["heading"], "Vantu")
        self.assertEqual(dialogs[0]["body"], "x" * 2000)
        s.respond(0)
        for i in range(100):
            dialogs = wait_for(lambda: (lambda d: d if d and d[0]["body"] == f"Alert {i}" else None)(
                s.state()["dialogs"]), what=f"alert {i}")
            self.assertEqual(len(dialogs), 1, dialogs)
            s.respond(0)
        wait_for(lambda: s.eval("window.alertsDone === true"), what="the page past its alerts")
        self.assertEqual(s.state()["dialogs"], [])
        self.assertEqual(self.real_outside_click("after-alerts"), [OUTSIDE + "after-alerts"])


if __name__ == "__main__":
    unittest.main()
