#!/usr/bin/env python3
"""Smoke test of the end-to-end harness: the servers serve, the release is made for them, and
the setup made from it starts on the private display and writes its install log.

  smoke_test.py --bin BUILD/bin --tree BUILD --artifacts BUILD/test-artifacts/e2e [unittest args]
"""

import hashlib
import os
import re
import ssl
import sys
import unittest
import urllib.request

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

OPTIONS = None


def fetch(url, context=None):
    # Loopback only: no proxy from the environment may carry the request elsewhere.
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}), urllib.request.HTTPSHandler(context=context))
    with opener.open(url, timeout=20) as answer:
        return answer.status, answer.read()


class HarnessSmokeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = harness.E2ESession("smoke", OPTIONS)
        try:
            cls.origins = cls.session.start_servers()
            cls.setup = cls.session.make_release()
        except BaseException:
            cls.session.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        artifacts = os.path.join(OPTIONS.artifacts, "smoke")
        # What a failing scenario is diagnosed from must survive the session's own folder.
        if not os.path.isfile(os.path.join(artifacts, "install.log")):
            raise AssertionError(f"the install log was not collected into {artifacts}")

    def test_mirrors_serve_the_release_and_the_services_answer_over_their_own_authority(self):
        s = self.session
        self.assertEqual([o.split("//")[1].rsplit(":", 1)[0] for o in self.origins],
                         ["127.0.0.21", "127.0.0.22", "127.0.0.9"])
        with open(s.descriptor, encoding="utf-8") as f:
            listed = re.findall(r'value="(http://[^"]*)"', f.read())
        # Every mirror is listed, the CDN reserve last.
        self.assertEqual([url.split("/download/")[0] for url in listed], self.origins)
        with open(s.full_installer, "rb") as f:
            installer_md5 = hashlib.md5(f.read()).hexdigest()
        for url in listed:
            status, body = fetch(url)
            self.assertEqual(status, 200, url)
            self.assertEqual(hashlib.md5(body).hexdigest(), installer_md5, url)

        context = ssl.create_default_context(cafile=s.services.ca_file)
        status, body = fetch(f"https://{s.services.host()}/thankyou.htm?from=smoke", context)
        self.assertEqual(status, 200)
        self.assertIn("/thankyou.htm?from=smoke", s.services.page_visits())
        # Another authority's clients refuse the server.
        with self.assertRaises(Exception):
            fetch(f"https://{s.services.host()}/thankyou.htm", _empty_trust())

        self.assertTrue(os.access(self.setup, os.X_OK))

    def test_the_release_setup_starts_on_the_private_display_and_writes_its_log(self):
        s = self.session
        run = s.launch_setup()
        self.assertTrue(s.env["DISPLAY"].startswith(":"))
        s.wait_setup(run, timeout=120)
        outcome = s.outcome(run)
        self.assertFalse(outcome.timed_out, "the setup did not end by itself")
        self.assertIn("Setup Init. Version", outcome.install_log, outcome.install_log_path)
        self.assertTrue(outcome.install_log_path.startswith(s.home), outcome.install_log_path)
        self.assertTrue(s.screenshot() or s.screenshots.kept, "no screenshot of the private display")


def _empty_trust():
    """A TLS context that trusts no authority at all."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.verify_mode = ssl.CERT_REQUIRED
    return context


def main():
    global OPTIONS
    OPTIONS, argv = harness.parse_command_line()
    unittest.main(argv=argv, verbosity=2)


if __name__ == "__main__":
    main()
