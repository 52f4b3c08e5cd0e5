"""A normal `scripts/run.sh` says nothing it need not: an up-to-date build and a session in the
workspace leave both its output and its error output empty. Run again while Vantu runs, it says so
and brings the running window forward instead of starting a second workspace emulator."""

import os
import subprocess
import unittest

import harness
from harness import WAIT, Session, build_setting, meaningful_lines, wait_for

RUN = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "run.sh")


class QuietRunTest(unittest.TestCase):
    def test_a_run_through_the_studio_prints_nothing(self):
        s = Session(self.id())
        self.addCleanup(s.close)
        out_path, err_path = os.path.join(s.root, "run.out"), os.path.join(s.root, "run.err")
        # The run command against the session's emulator, with this build's own settings so that
        # its build step finds nothing to do.
        env = dict(s.env(), VANTU_CONFIG=s.config, VANTU_BUILD_DIR=harness.BUILD_DIR,
                   VANTU_TEST_HOOKS=build_setting("VANTU_TEST_HOOKS"))
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            s.app = subprocess.Popen(["bash", RUN], env=env, stdout=out, stderr=err)
        # The run command checks the whole build tree before it launches.
        wait_for(lambda: (s.state().get("window") or {}).get("visible"), WAIT.install, what="the main window")
        s.wait_url("/desktop")
        wait_for(lambda: not s.state()["cover"]["present"], what="the cover to go")
        s.command("load", url=s.emulator.url("/studio"))
        wait_for(lambda: s.state()["shell"]["studio"], WAIT.load, what="the studio")
        self.assertEqual(s.quit(), 0)
        with open(out_path) as out, open(err_path) as err:
            self.assertEqual((meaningful_lines(out.read()), meaningful_lines(err.read())), ([], []))


class SecondRunTest(harness.JourneyTest):
    def test_a_second_run_brings_the_running_window_forward(self):
        s = self.session
        s.wait_url("/desktop")
        # No configuration: the run command would start the demo's emulator.
        env = {k: v for k, v in s.env().items() if k != "VANTU_CONFIG"}
        env.update(VANTU_BUILD_DIR=harness.BUILD_DIR, VANTU_TEST_HOOKS=build_setting("VANTU_TEST_HOOKS"),
                   VANTU_DEMO_PORT="0")
        result = subprocess.run(["bash", RUN], env=env, capture_output=True, text=True, timeout=WAIT.install)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(meaningful_lines(result.stdout), ["Vantu is already running; its window is brought forward."])
        self.assertEqual(meaningful_lines(result.stderr), [])
        # The running application is still the one the session drives, on its own emulator.
        self.assertTrue(s.workspace_url().startswith(s.emulator.origin))
        self.assertIsNone(s.app.poll())


if __name__ == "__main__":
    unittest.main()
