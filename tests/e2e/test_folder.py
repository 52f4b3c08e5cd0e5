"""The local reference folder: the studio page's folder buttons and what the page hears back."""

import json
import os
import shutil
import unittest

from harness import WAIT, JourneyTest, wait_for

EVENT = "lumaform-local-folder-status"


def status(selected, name, note, busy=False):
    return {"available": True, "selected": selected, "name": name, "note": note, "busy": busy}


class LocalFolderTest(JourneyTest):
    def setUp(self):
        super().setUp()
        s = self.session
        s.command("load", url=s.emulator.studio_url())
        wait_for(lambda: s.eval("!!(window.emu && window.emu.post)"), what="the studio page")
        wait_for(lambda: s.state()["shell"]["studio"], what="studio")
        self.folders = os.path.join(s.root, "folders")
        os.makedirs(self.folders)

    def statuses(self):
        events = json.loads(self.session.eval("JSON.stringify(window.emuEvents || [])") or "[]")
        return [e["detail"] for e in events if e.get("type") == EVENT]

    def press(self, action):
        """Clicks the page's button for `action` and answers the report it brings."""
        before = len(self.statuses())
        self.session.click_element(f"#post-settings-local-folder-{action}")
        return wait_for(lambda: (lambda got: got[before] if len(got) > before else None)(self.statuses()),
                        what=f"the report of {action}")

    def answer_chooser(self, path):
        """Chooses `path` in the open chooser, or cancels it when `path` is None, and answers the
        reports that follow."""
        s = self.session
        wait_for(lambda: s.state()["fileChooser"], what="the folder chooser")
        before = len(self.statuses())
        if path:
            self.assertTrue(s.command("file-chooser", select=path)["done"])
            wait_for(lambda: s.state()["fileChooser"]["selected"] == path, what="the selection in the chooser")
            self.assertTrue(s.command("file-chooser", accept=True)["done"])
        else:
            self.assertTrue(s.command("file-chooser")["done"])
        return wait_for(lambda: self.statuses()[before:], what="the chooser's report")

    def test_every_folder_button_is_answered(self):
        s = self.session
        self.assertEqual(s.eval("document.documentElement.dataset.nativeLocalFolder"), "true")
        self.assertEqual(self.press("status"), status(False, "", ""))
        self.assertEqual(self.press("reveal"), status(False, "", "Choose a folder first."))

        # The chooser, as the page opened it, says what the folder is for.
        self.press("choose")
        self.assertEqual(self.statuses()[-1], status(False, "", "", busy=True))
        chooser = wait_for(lambda: s.state()["fileChooser"], what="the folder chooser")
        self.assertEqual(chooser, {
            "title": "Choose a local reference folder",
            "message": "Vantu remembers this folder so that you can open it in the file manager. It does not "
                       "scan, upload, execute or grant Agent access to its files. Saved projects remain in your "
                       "private workspace.",
            "accept": "Choose folder", "modal": True, "createFolders": False, "selected": None})
        # While it is open, the page's other requests wait for it.
        # The chooser is modal, so this request comes from the page's own script.
        before = len(self.statuses())
        s.eval("emu.post('settings-local-folder', 'forget')")
        self.assertEqual(wait_for(lambda: self.statuses()[before:], what="the held request"),
                         [status(False, "", "Finish the open dialog first.", busy=True)])
        # The chooser is the window's sheet: an agent's address is not reviewed over it.
        request = "7c1d2e3f-4a5b-4c6d-8e7f-9a0b1c2d3e4f"
        s.eval(f"emu.post('browser-open', 'valid', {{requestId: '{request}'}})")
        results = wait_for(lambda: [e["detail"] for e in json.loads(s.eval("JSON.stringify(emuEvents)"))
                                    if e["type"] == "lumaform-browser-navigation-result"], what="the review's answer")
        self.assertEqual(results, [{"requestId": request, "status": "unavailable"}])
        self.assertEqual(s.state()["dialogs"], [])

        stills = os.path.join(self.folders, "Reference stills")
        os.makedirs(stills)
        self.assertEqual(self.answer_chooser(stills), [status(True, "Reference stills",
                                             "Folder remembered on this computer. Agent access remains off.")])
        self.assertIsNone(s.state()["fileChooser"])

        self.assertEqual(self.press("reveal"), status(True, "Reference stills", "Folder opened in the file manager."))
        self.assertEqual(s.opened_urls()[-1], "file://" + stills.replace(" ", "%20"))
        # The page asking again by itself, past the once-a-second limit, opens nothing without a
        # person's click of its own; the report says the request was handled.
        opened = s.opened_urls()
        before = len(self.statuses())
        s.eval("setTimeout(() => emu.post('settings-local-folder', 'reveal'), 1500); 1")
        self.assertEqual(wait_for(lambda: self.statuses()[before:], WAIT.extra(1.5), what="the script's reveal"),
                         [status(True, "Reference stills", "")])
        self.assertEqual(s.opened_urls(), opened)
        self.assertEqual(self.press("reveal"), status(True, "Reference stills", "Folder opened in the file manager."))
        self.assertEqual(len(s.opened_urls()), len(opened) + 1)

        self.press("choose")
        self.assertEqual(self.answer_chooser(None), [status(True, "Reference stills", "Folder selection cancelled.")])

        self.assertEqual(self.press("forget"), status(False, "", "Folder access forgotten. Files were not deleted."))
        self.assertTrue(os.path.isdir(stills))

    def test_a_deleted_folder_is_reported_unavailable_until_forgotten(self):
        s = self.session
        boards = os.path.join(self.folders, "Boards")
        os.makedirs(boards)
        self.press("choose")
        self.assertEqual(self.answer_chooser(boards)[0]["name"], "Boards")

        shutil.rmtree(boards)
        self.assertEqual(self.press("status"), {
            "available": True, "selected": False, "name": "",
            "note": "The saved folder is unavailable. Choose it again or forget it.",
            "busy": False, "unavailable": True})
        self.assertEqual(self.press("forget"), status(False, "", "Folder access forgotten. Files were not deleted."))


if __name__ == "__main__":
    unittest.main()
