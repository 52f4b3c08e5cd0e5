"""A normal `scripts/run.sh` says nothing it need not: an up-to-date build and a session in the
workspace leave both its output and its error output empty."""

import os
import subprocess
import unittest

import harness
from harness import Session, build_setting, meaningful_lines, wait_for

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
        wait_for(lambda: (s.state().get("window") or {}).get("visible"), 120, what="the main window")
        s.wait_url("/desktop")
        wait_for(lambda: not s.state()["cover"]["present"], what="the cover to go")
        s.command("load", url=s.emulator.url("/studio"))
        wait_for(lambda: s.state()["shell"]["studio"], 20, what="the studio")
        self.assertEqual(s.quit(), 0)
        with open(out_path) as out, open(err_path) as err:
            self.assertEqual((meaningful_lines(out.read()), meaningful_lines(err.read())), ([], []))


if __name__ == "__main__":
    unittest.main()
