"""Answers that never end, for every kind of native request: the update feed, the sign-in start
and poll, the account's bookmarks, a screenshot's upload and a page text's save. The emulator
streams each one without end; the application stops reading at the request's limit, leaves the
connection, reports the failure with the sentence it has for an answer it cannot use, and its
resident memory grows by less than a bound all the while."""

import unittest

from harness import resident_kib, wait_for
from shell_harness import ShellJourney

FEED = "/updates/feed.json"
SIGN_IN = "/api/v1/desktop/sign-in"
BOOKMARKS = "/api/v1/desktop/bookmarks"
RESOURCES = "/api/v1/production/resources"
WEB_SOURCES = "/api/v1/production/web-sources"
SIGN_IN_ALERT = "Sign-in didn’t finish"
UNUSABLE = "The server sent an answer that could not be used."
# The largest limit of any request is 16 MiB (the bookmarks list); reading an answer whole would
# pass this within a second.
MEMORY_GROWTH_LIMIT_KIB = 64 * 1024
# The emulator's count of what it wrote of an endless answer before the application left it.
STREAMED_LIMIT_BYTES = 64 * 1024 * 1024


class EndlessAnswerJourney(ShellJourney):
    def endless(self, path, **fault):
        """The next request to `path` is answered with a body that never ends; the application's
        resident size now is what the answer may not grow by more than the bound."""
        self.before = resident_kib(self.session.app.pid)
        self.session.emulator.control("/__control/fault", path=path, body="endless", times=1, **fault)

    def within_bound(self):
        grown = resident_kib(self.session.app.pid) - self.before
        # An AssertionError, not the harness's own: the wait stops at once instead of polling on
        # while the application reads on.
        if grown >= MEMORY_GROWTH_LIMIT_KIB:
            raise AssertionError(f"the application grew by {grown} KiB while reading an endless answer")
        return True

    def watch(self, predicate, what, timeout=None):
        """Waits for `predicate` with the memory bound checked at every poll."""
        return wait_for(lambda: self.within_bound() and predicate(), timeout, interval=0.05, what=what)

    def left(self, path):
        """The application left the endless answer on `path`: the emulator stopped writing it."""
        streams = wait_for(lambda: (lambda all: all if all and all[-1]["ended"] else None)(
            self.session.emulator.control("/__control/streams", path=path)["streams"]), what=f"the end of {path}")
        self.within_bound()
        # What the application read (at most its limit and a chunk) and what the sockets held.
        self.assertLess(streams[-1]["bytes"], STREAMED_LIMIT_BYTES, path)
        return streams[-1]

    def alert(self, heading):
        s = self.session
        dialogs = self.watch(lambda: [d for d in s.state()["dialogs"] if d["heading"] == heading],
                             what=f"the alert {heading!r}")
        self.assertEqual(len(s.state()["dialogs"]), 1)
        return dialogs[0]["body"]

    def dismiss(self):
        s = self.session
        s.respond(0)
        wait_for(lambda: not s.state()["dialogs"], what="the alert to close")


class FeedAndSignInTest(EndlessAnswerJourney):
    def test_an_endless_feed_start_or_poll_is_cut_off_and_reported_as_an_unusable_answer(self):
        s = self.session
        control = s.emulator.control
        s.wait_desktop_script()

        # The update feed: the sentence of a feed that cannot be read, as for one that is no JSON.
        self.endless(FEED)
        s.action("check-for-updates")
        self.assertEqual(self.alert("Vantu couldn’t check for updates"),
                         "The update information could not be read. Try again later.")
        self.dismiss()
        self.left(FEED)
        control("/__control/fault", path=FEED, body="notjson", times=1)
        s.action("check-for-updates")
        self.assertEqual(self.alert("Vantu couldn’t check for updates"),
                         "The update information could not be read. Try again later.")
        self.dismiss()

        # The sign-in start: the sentence of a start answer that fails its checks.
        self.endless(SIGN_IN, method="POST")
        s.eval("emu.navigate('/sign-in'); 1")
        self.assertEqual(self.alert(SIGN_IN_ALERT), "Invalid sign-in response.")
        self.dismiss()
        self.left(SIGN_IN)
        self.assertFalse(s.state()["signIn"]["signingIn"])
        self.assertEqual(s.state()["window"]["title"], "Vantu")

        # A poll: the sentence of a poll that verifies nothing.
        s.eval("emu.navigate('/sign-in'); 1")
        wait_for(lambda: s.state()["dialogs"], what="the code dialog")
        s.respond(0)
        wait_for(lambda: len(control("/__control/requests", path=SIGN_IN)) >= 3, what="the first poll")
        self.endless(SIGN_IN, method="POST")
        self.assertEqual(self.alert(SIGN_IN_ALERT), "The sign-in session could not be verified.")
        self.dismiss()
        self.left(SIGN_IN)
        self.assertFalse(s.state()["signIn"]["signingIn"])

        # The application still reads a feed.
        s.action("check-for-updates")
        self.alert("Vantu is up to date")
        self.dismiss()


class WorkspaceRepliesTest(EndlessAnswerJourney):
    """The studio's browser panel, signed in, on a page of the emulator."""

    def setUp(self):
        super().setUp()
        self.browser = self.session.studio_browser_on(self.session.emulator.url("/desktop"))

    def status(self, text):
        self.watch(lambda: self.browser.state()["status"] == text, what=f"the status {text!r}")

    def test_an_endless_upload_page_text_or_bookmarks_answer_is_cut_off_and_reported(self):
        s, b = self.session, self.browser

        # A screenshot's upload: the direct save's failure, and the panel free to capture again.
        self.endless(RESOURCES)
        self.assertTrue(b.click("Screenshot"))
        self.status(UNUSABLE + " Check Files before capturing again if the save is uncertain.")
        self.assertFalse(b.state()["captureBusy"])
        self.assertEqual(s.events("lumaform-native-capture"), [])
        self.left(RESOURCES)

        # A page text's save that the backend kept but answered without end: the window keeps its
        # request and says what failed, as for an answer that is no JSON; its status check then
        # confirms the save.
        self.assertTrue(b.click("Browser options"))
        self.assertTrue(b.choose("Save page text to Files…"))
        state = wait_for(lambda: (b.state()["pageText"] or {}).get("visible") and b.state()["pageText"], 20,
                         what="the page-text window")
        request_id = state["requestId"]
        self.endless(WEB_SOURCES, **{"pass": 1})
        self.assertTrue(b.command("page-text-button", label="Save source")["done"])
        state = self.watch(lambda: (lambda st: st if st["save"]["sensitive"] else None)(b.state()["pageText"]),
                           what="the answer to the save")
        self.assertEqual(state["feedback"], UNUSABLE + " Request: " + request_id)
        self.assertEqual(state["save"]["label"], "Check status")
        self.left(WEB_SOURCES)
        self.assertTrue(b.command("page-text-button", label="Check status")["done"])
        wait_for(lambda: not b.state()["pageText"]["visible"], what="the confirmed check")

        # The next upload is read as ever.
        self.assertTrue(b.click("Screenshot"))
        b.wait_status("Reference saved. Review it in the prompt with your direction before sending.")

        # The bookmarks list: the menu is empty and the status line says why.
        self.endless(BOOKMARKS, method="GET")
        self.assertTrue(b.click("Browser options"))
        self.assertTrue(b.choose("Bookmarks"))
        self.status(UNUSABLE)
        self.watch(lambda: [(m["title"], m["enabled"]) for m in b.state()["menu"] or []]
                   == [("Bookmarks", False), ("No saved bookmarks", False)], what="the empty bookmarks menu")
        self.left(BOOKMARKS)


if __name__ == "__main__":
    unittest.main()
