"""Desktop sign-in against the emulator: the attempt, its code dialog, the default browser, the
approval on the emulator's authorisation page, the installed session cookie and the failures."""

import hashlib
import json
import os
import re
import unittest
import urllib.request

from harness import WAIT, JourneyTest, wait_for

COOKIE = "__Host-lumaform-desktop"
SIGN_IN_PATH = "/api/v1/desktop/sign-in"
SIGN_IN_TEXT = ("Sign in in your browser, then confirm this matching code. Your Vantu account and saved projects "
                "stay the same.")
SIGN_UP_TEXT = ("Create your Vantu account in your browser, then confirm this matching code to connect this "
                "computer. Studio access follows the current preview approval policy.")
ALERT = "Sign-in didn’t finish"
NO_BROWSER = "No default browser"


class SignInTest(JourneyTest):
    def setUp(self):
        super().setUp()
        s = self.session
        s.wait_url("/desktop")
        wait_for(lambda: s.eval("!!(window.emu && emu.journal)"), what="the desktop page's script")

    # Helpers

    def control(self, control_path, **query):
        return self.session.emulator.control(control_path, **query)

    def attempts(self):
        return self.control("/__control/sign-in/attempts")["attempts"]

    def last_sign_in_request(self):
        return self.control("/__control/last-request", path=SIGN_IN_PATH)

    def dialogs(self):
        return self.session.state()["dialogs"]

    def code_dialog(self):
        """Waits for the code dialog and answers it with the attempt the emulator started."""
        dialog = wait_for(lambda: self.dialogs(), what="the code dialog")
        self.assertEqual(len(dialog), 1, dialog)
        match = re.fullmatch(r"Sign-(in|up) code: ([0-9A-F]{6})", dialog[0]["heading"])
        self.assertTrue(match, dialog[0]["heading"])
        attempts = self.attempts()
        self.assertEqual(len(attempts), 1, attempts)
        self.assertEqual(attempts[0]["code"], match.group(2))
        return dialog[0], attempts[0]

    def journal(self):
        return self.session.eval("emu.journal()")

    def session_cookies(self):
        return [c for c in self.session.command("cookies")["cookies"] if c["name"] == COOKIE]

    def open_authorisation_page(self, url):
        """What the default browser shows: the emulator's authorisation page for the attempt."""
        with urllib.request.urlopen(url, context=self.session.emulator.context, timeout=WAIT.reply) as reply:
            return reply.read().decode()

    def approve_on_the_page(self, attempt_id):
        """The request the authorisation page's Approve button sends."""
        request = urllib.request.Request(self.session.emulator.url("/desktop/authorize/approve"), method="POST",
                                         data=json.dumps({"id": attempt_id}).encode(),
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, context=self.session.emulator.context, timeout=WAIT.reply) as reply:
            return json.loads(reply.read().decode())

    def banner(self):
        return self.session.state()["window"]["banner"]

    def wait_idle(self):
        return wait_for(lambda: not self.session.state()["signIn"]["signingIn"], WAIT.ui, what="the attempt to end")

    # Journeys

    def test_a_click_on_sign_in_cancels_the_navigation_and_shows_the_code_dialog(self):
        s = self.session
        s.click_element("#link-sign-in")
        dialog, attempt = self.code_dialog()
        code = attempt["code"]
        self.assertEqual(dialog["heading"], f"Sign-in code: {code}")
        self.assertEqual(dialog["body"], SIGN_IN_TEXT)
        self.assertEqual(dialog["parent"], f"Vantu · Sign-in code {code}")
        state = s.state()
        self.assertEqual(state["window"]["title"], f"Vantu · Sign-in code {code}")
        self.assertEqual(state["signIn"], {"signingIn": True, "attempt": True, "task": True, "timer": True})
        self.assertTrue(s.workspace_url().endswith("/desktop"))
        self.assertEqual(s.eval("document.body.dataset.page"), "desktop")
        self.assertEqual(attempt["mode"], "sign-in")

        start = self.last_sign_in_request()
        self.assertIsNone(start["cookie"])
        self.assertEqual(start["contentType"], "application/json")
        self.assertEqual(sorted(start["json"]), ["action", "challenge", "mode", "transport"])
        self.assertEqual((start["json"]["action"], start["json"]["transport"], start["json"]["mode"]),
                         ("start", "browser", "sign-in"))
        self.assertRegex(start["json"]["challenge"], r"^[0-9a-f]{64}$")

        # No second attempt while this one runs, not even from a script: once the app has decided
        # the script's navigation, the attempt it would have started has been refused. The engine
        # cannot say which frame a script's navigation is for, so the app lets it through and
        # judges the main frame's response: that decision is the sign.
        responses = s.state()["workspace"]["responsesDecided"]
        s.eval("emu.navigate('/sign-up'); 1")
        wait_for(lambda: s.state()["workspace"]["responsesDecided"] > responses, what="the response decided")
        self.assertEqual(s.state()["signIn"]["attempt"], True)
        self.assertEqual(len(self.attempts()), 1)
        self.assertEqual(len(self.dialogs()), 1)

        # "Cancel" ends it quietly; nothing was opened.
        s.respond(1)
        self.wait_idle()
        wait_for(lambda: s.state()["window"]["title"] == "Vantu", what="the title back")
        self.assertEqual(self.dialogs(), [])
        self.assertEqual(s.opened_urls(), [])
        finished = lambda: [e["type"] for e in self.journal()].count("lumaform-auth-finished")
        wait_for(lambda: finished() == 1, what="lumaform-auth-finished")
        self.assertTrue(s.workspace_url().endswith("/desktop"))

        # With no attempt running, Cancel Sign-in has nothing to end and tells the page nothing. The
        # action's reply comes once the app has handled it, and the page runs the scripts it is sent
        # in order: the journal read after it has seen any event the action sent.
        s.action("cancel-sign-in")
        self.assertEqual(finished(), 1)
        self.assertEqual(s.state()["window"]["title"], "Vantu")

    def test_approval_on_the_authorisation_page_signs_the_workspace_in(self):
        s = self.session
        s.click_element("#link-sign-in")
        _, attempt = self.code_dialog()
        challenge = self.last_sign_in_request()["json"]["challenge"]

        s.respond(0)  # "Continue to sign in"
        opened = wait_for(lambda: s.opened_urls(), what="the authorisation page in the browser")
        self.assertEqual(opened, [attempt["url"]])
        self.assertEqual(attempt["url"], s.emulator.url(f"/desktop/authorize?id={attempt['id']}&transport=browser"))
        self.assertEqual(self.dialogs(), [])
        self.assertTrue(s.state()["signIn"]["signingIn"])
        # The code stays in sight in the window while the person is in the browser.
        self.assertEqual(self.banner(), {"text": f"Sign-in code {attempt['code']} · Confirm this code in your browser.",
                                         "button": "Cancel"})

        # The page in the browser shows the same matching code; the user approves there.
        page = self.open_authorisation_page(opened[0])
        self.assertIn(f'<p id="code">{attempt["code"]}</p>', page)
        self.assertEqual(self.approve_on_the_page(attempt["id"])["status"], "approved")

        # The next poll installs the cookie and the workspace reloads its desktop path signed in.
        wait_for(lambda: [e for e in self.journal() if e["type"] == "load"][-1:] ==
                 [{"type": "load", "page": "desktop", "signedIn": True}], 20, what="the signed-in reload")
        self.assertEqual(self.journal(), [{"type": "load", "page": "desktop", "signedIn": False},
                                          {"type": "lumaform-auth-finished"},
                                          {"type": "load", "page": "desktop", "signedIn": True}])
        state = s.state()
        self.assertEqual(state["window"]["title"], "Vantu")
        self.assertEqual(state["window"]["banner"], None)
        self.assertEqual(state["signIn"], {"signingIn": False, "attempt": False, "task": False, "timer": False})
        self.assertEqual(state["dialogs"], [])
        self.assertTrue(s.workspace_url().endswith("/desktop"))

        # The cookie in the workspace store is the session the backend minted for this attempt.
        minted = next(a for a in self.attempts() if a["id"] == attempt["id"])["session"]
        self.assertRegex(minted, r"^[0-9a-f]{64}$")
        cookies = self.session_cookies()
        self.assertEqual(len(cookies), 1, cookies)
        cookie = cookies[0]
        self.assertEqual((cookie["value"], cookie["domain"], cookie["path"], cookie["secure"], cookie["httpOnly"]),
                         (minted, "127.0.0.1", "/", True, True))

        # The verifier travelled in the polls, and its SHA-256 is the challenge of the start.
        poll = self.last_sign_in_request()["json"]
        self.assertEqual(sorted(poll), ["action", "id", "verifier"])
        self.assertEqual((poll["action"], poll["id"]), ("poll", attempt["id"]))
        self.assertEqual(hashlib.sha256(poll["verifier"].encode()).hexdigest(), challenge)

        # A native request afterwards is authenticated with that cookie.
        self.assertEqual(s.command("api", path="api/v1/desktop/bookmarks", method="GET", mime="application/json"),
                         {"value": {"bookmarks": []}})
        self.assertEqual(self.control("/__control/last-request", path="/api/v1/desktop/bookmarks")["cookie"],
                         f"{COOKIE}={minted}")

    def test_sign_up_runs_in_register_mode_with_its_own_texts(self):
        s = self.session
        s.click_element("#link-sign-up")
        dialog, attempt = self.code_dialog()
        code = attempt["code"]
        self.assertEqual(dialog["heading"], f"Sign-up code: {code}")
        self.assertEqual(dialog["body"], SIGN_UP_TEXT)
        # The window says "Sign-in code" for a sign-up too.
        self.assertEqual(s.state()["window"]["title"], f"Vantu · Sign-in code {code}")
        self.assertEqual(attempt["mode"], "sign-up")
        self.assertEqual(self.last_sign_in_request()["json"]["mode"], "sign-up")

        s.respond(0)  # "Continue to sign up"
        opened = wait_for(lambda: s.opened_urls(), what="the authorisation page in the browser")
        self.assertEqual(opened, [s.emulator.url(f"/desktop/authorize?id={attempt['id']}&transport=browser"
                                                 "&mode=sign-up")])
        self.assertIn("Connect your new account", self.open_authorisation_page(opened[0]))

        # Cancel Sign-in (Ctrl+period, a real key press) ends the waiting attempt without an alert.
        wait_for(lambda: self.control("/__control/requests", path=SIGN_IN_PATH)[1:], what="the first poll")
        window = s.xdotool("search", "--onlyvisible", "--name", f"^Vantu · Sign-in code {code}$").split()[0]
        s.xdotool("mousemove", "--window", window, "8", "8")
        s.xdotool("key", "ctrl+period")
        self.wait_idle()
        state = s.state()
        self.assertEqual(state["window"]["title"], "Vantu")
        self.assertEqual(state["dialogs"], [])
        polls = self.attempts()[0]["polls"]
        # A fresh attempt polls every two seconds too: its second poll comes after the poll the
        # cancelled attempt would have sent next.
        s.eval("emu.navigate('/sign-in'); 1")
        wait_for(lambda: len(self.attempts()) == 2 and self.dialogs(), what="a fresh attempt's code dialog")
        s.respond(0)
        wait_for(lambda: self.attempts()[1]["polls"] >= 2, WAIT.extra(4), what="the fresh attempt's second poll")
        self.assertEqual(self.attempts()[0]["polls"], polls)
        self.assertEqual(self.dialogs(), [])
        self.assertEqual(self.session_cookies(), [])

    def test_a_wrong_cookie_ends_with_the_verification_failure_and_stores_nothing(self):
        s = self.session
        for variant in ("short", "upper", "nohttponly", "subdomain", "otherpath"):
            with self.subTest(variant):
                self.control("/__control/fault", path=SIGN_IN_PATH, method="POST", cookie=variant, times=1)
                s.eval("emu.navigate('/sign-in'); 1")
                _, attempt = self.code_dialog()
                s.respond(0)
                wait_for(lambda: s.opened_urls()[-1:] == [attempt["url"]], what="the authorisation page")
                self.approve_on_the_page(attempt["id"])
                alert = wait_for(lambda: self.dialogs(), WAIT.ui, what="the failure alert")
                self.assertEqual(alert, [{"heading": ALERT,
                                          "body": "The sign-in session could not be verified.",
                                          "parent": "Vantu"}])
                self.assertEqual(self.banner(), None)
                self.assertFalse(s.state()["signIn"]["signingIn"])
                self.assertEqual(self.session_cookies(), [])
                s.respond(0)
                wait_for(lambda: self.dialogs() == [], what="the alert to close")
                self.control("/__control/reset")
        # The workspace was never reloaded.
        self.assertEqual([e["type"] for e in self.journal()].count("load"), 1)

    def test_an_attempt_that_expires_with_its_dialog_open_shows_one_alert(self):
        s = self.session
        self.control("/__control/sign-in/ttl", seconds=3)
        s.click_element("#link-sign-in")
        self.code_dialog()
        alert = wait_for(lambda: [d for d in self.dialogs() if d["heading"] == ALERT], WAIT.extra(3),
                         what="the expiry alert")
        self.assertEqual(alert[0]["body"], "This sign-in expired. Choose Sign in to start a fresh attempt.")
        self.assertEqual(len(self.dialogs()), 1)
        self.assertEqual(s.state()["window"]["title"], "Vantu")
        # Nothing of the attempt is left that could act later: no task, no timer.
        self.assertEqual(s.state()["signIn"], {"signingIn": False, "attempt": False, "task": False, "timer": False})
        self.assertEqual(len(self.dialogs()), 1)
        self.assertEqual(s.opened_urls(), [])
        s.respond(0)
        wait_for(lambda: self.dialogs() == [], what="the alert to close")
        # A fresh attempt can start afterwards.
        s.eval("emu.navigate('/sign-in'); 1")
        wait_for(lambda: len(self.attempts()) == 2, what="a second attempt")


    def test_the_banner_keeps_the_code_and_its_cancel_ends_the_attempt(self):
        s = self.session
        s.click_element("#link-sign-in")
        _, attempt = self.code_dialog()
        self.assertEqual(self.banner(), None)
        s.respond(0)
        banner = wait_for(self.banner, what="the code banner")
        self.assertEqual(banner["text"], f"Sign-in code {attempt['code']} · Confirm this code in your browser.")
        wait_for(lambda: self.attempts()[0]["polls"] >= 1, WAIT.extra(2), what="the first poll")
        s.screenshot("signin-code-banner")
        # Its Cancel does what Cancel Sign-in does: the attempt ends quietly and the banner goes.
        self.assertEqual(s.command("press-banner-button"), {"done": True})
        self.wait_idle()
        self.assertEqual(self.banner(), None)
        self.assertEqual(self.dialogs(), [])
        self.assertEqual(s.state()["window"]["title"], "Vantu")
        finished = lambda: [e["type"] for e in self.journal()].count("lumaform-auth-finished")
        wait_for(lambda: finished() == 1, what="lumaform-auth-finished")
        polls = self.attempts()[0]["polls"]
        # No poll follows the cancel: a fresh attempt's polls come, the cancelled one's stay.
        s.eval("emu.navigate('/sign-in'); 1")
        dialog = wait_for(lambda: self.dialogs(), what="the next code dialog")
        s.respond(0)
        wait_for(lambda: len(self.attempts()) == 2 and self.attempts()[1]["polls"] >= 1, WAIT.extra(2),
                 what="the fresh attempt's first poll")
        self.assertEqual(self.attempts()[0]["polls"], polls)
        self.assertTrue(dialog[0]["heading"].startswith("Sign-in code: "))
        s.action("cancel-sign-in")
        self.wait_idle()
        self.assertEqual(self.banner(), None)


class RefusedBrowserTest(JourneyTest):
    # The development stand-in for the default browser cannot write its log: the system refuses.
    config_extra = {"opened-urls-log": "/nonexistent-vantu-directory/opened.log"}

    def test_with_no_browser_sign_in_offers_its_address_and_a_copy_lets_it_go_on(self):
        s = self.session
        s.wait_desktop_script()
        for copy in (False, True):
            with self.subTest(copy=copy):
                s.eval("emu.navigate('/sign-in'); 1")
                dialog = wait_for(lambda: s.state()["dialogs"], what="the code dialog")
                self.assertTrue(dialog[0]["heading"].startswith("Sign-in code: "))
                attempt = s.emulator.control("/__control/sign-in/attempts")["attempts"][-1]
                s.respond(0)
                offer = wait_for(lambda: [d for d in s.state()["dialogs"] if d["heading"] == NO_BROWSER],
                                 what="the offer of the address")
                self.assertIn(attempt["url"], offer[0]["body"])
                state = s.state()
                self.assertEqual(len(state["dialogs"]), 1)
                # The code stays in sight while the person decides.
                self.assertTrue(state["window"]["banner"]["text"].startswith(f"Sign-in code {attempt['code']} "))
                if copy:
                    s.screenshot("signin-no-browser")
                s.respond(0 if copy else 1)
                if not copy:
                    # Cancel ends the attempt, which sent no poll.
                    wait_for(lambda: not s.state()["signIn"]["signingIn"], what="the attempt to end")
                    self.assertEqual(s.state()["window"]["banner"], None)
                    self.assertEqual(len(s.emulator.control("/__control/requests", path=SIGN_IN_PATH)), 1)
                    continue
                # The address is on the clipboard, and the attempt polls for it opened elsewhere.
                self.assertEqual(s.command("clipboard"), {"text": attempt["url"]})
                wait_for(lambda: s.emulator.control("/__control/sign-in/attempts")["attempts"][-1]["polls"] >= 1,
                         WAIT.extra(2), what="the first poll")
                self.assertTrue(s.state()["signIn"]["signingIn"])
                self.assertEqual(s.state()["dialogs"], [])
                s.action("cancel-sign-in")
                wait_for(lambda: not s.state()["signIn"]["signingIn"], what="the attempt to end")
                self.assertEqual(s.state()["window"]["banner"], None)

    def test_an_outside_link_with_no_browser_offers_its_address(self):
        s = self.session
        s.wait_desktop_script()
        outside = "https://outside.vantu-test.example/page"
        s.eval("(() => { const a = document.createElement('a'); a.id = 'probe-link'; a.href = %s;"
               " a.textContent = 'outside';"
               " a.style = 'position:fixed;left:8px;top:60px;padding:8px;background:#fff;z-index:99';"
               " document.body.append(a); return 1; })()" % json.dumps(outside))
        s.click_element("#probe-link")
        offer = wait_for(lambda: [d for d in s.state()["dialogs"] if d["heading"] == NO_BROWSER],
                         what="the offer of the address")
        self.assertIn(outside, offer[0]["body"])
        s.respond(0)
        wait_for(lambda: s.state()["dialogs"] == [], what="the offer to close")
        self.assertEqual(s.command("clipboard"), {"text": outside})


class SystemWithoutBrowserTest(JourneyTest):
    # The system's own lookup, with no stand-in: no desktop entry anywhere handles web addresses.
    launch_app = False

    def setUp(self):
        super().setUp()
        s = self.session
        with open(s.config) as f:
            lines = [line for line in f if not line.startswith("opened-urls-log=")]
        with open(s.config, "w") as f:
            f.writelines(lines)
        # The system's shared data as it is, less its desktop entries and default handlers.
        shared = os.path.join(s.root, "shared-without-applications")
        os.makedirs(shared)
        for name in os.listdir("/usr/share"):
            if name != "applications":
                os.symlink(os.path.join("/usr/share", name), os.path.join(shared, name))
        nowhere = os.path.join(s.root, "no-defaults")
        os.makedirs(nowhere)
        system_env = s.env
        s.env = lambda: dict(system_env(), XDG_DATA_DIRS=shared, XDG_CONFIG_DIRS=nowhere)
        try:
            s.launch()
        except AssertionError as error:
            raise AssertionError(f"{error}:\n{s.log()}")

    def test_sign_in_says_there_is_no_default_browser_and_copies_the_address(self):
        s = self.session
        s.wait_desktop_script()
        s.click_element("#link-sign-in")
        wait_for(lambda: s.state()["dialogs"], what="the code dialog")
        attempt = s.emulator.control("/__control/sign-in/attempts")["attempts"][-1]
        s.respond(0)
        offer = wait_for(lambda: [d for d in s.state()["dialogs"] if d["heading"] == NO_BROWSER],
                         what="the offer of the address")
        self.assertIn(attempt["url"], offer[0]["body"])
        s.respond(0)
        wait_for(lambda: s.state()["dialogs"] == [], what="the offer to close")
        self.assertEqual(s.command("clipboard"), {"text": attempt["url"]})
        self.assertTrue(s.state()["signIn"]["signingIn"])
        s.action("cancel-sign-in")
        wait_for(lambda: not s.state()["signIn"]["signingIn"], what="the attempt to end")


if __name__ == "__main__":
    unittest.main()
