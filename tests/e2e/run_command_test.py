#!/usr/bin/env python3
"""The run command as the README gives it: its help, its errors, the prepared pieces, the
language option and the thank-you page in a real browser.

One demonstration run covers the slow part: the pieces prepared by `scripts/run --prepare-only`
are copied as the README says and run with `tools/demo/demo.py --setup ...` in German, and the
thank-you page the setup opened is rendered by headless Chromium, which must show the page and
no certificate warning, while the machine's and the user's trust stores stay as they were.
Without Chromium that test is skipped, and the program then ends with 77 (ctest: skipped).

  run_command_test.py [--bin DIR --tree DIR --artifacts DIR] [unittest args]
"""

import argparse
import hashlib
import os
import pwd
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools", "demo"))
import loopback  # noqa: E402

OPTIONS = dict(bin=os.path.join(ROOT, "build", "bin"), tree=os.path.join(ROOT, "build"),
               artifacts=os.path.join(ROOT, "build", "test-artifacts", "e2e"))

# Every option of the run command, as its help must list it.
RUN_OPTIONS = ("--no-build", "--language", "--display", "--elevate", "--timeout", "--interval", "--prepare-only",
               "--keep-machine", "--check-page", "--bin", "--tree", "--setup", "--work", "--sandbox")

# Where certificate authorities are trusted: the machine's stores and the user's own NSS
# database, which Chromium and Firefox read.
TRUST_STORES = ("/etc/ssl/certs", "/usr/local/share/ca-certificates", "/usr/share/ca-certificates",
                "/etc/ca-certificates.conf", "/etc/pki", "/etc/pki/nssdb",
                os.path.join(pwd.getpwuid(os.geteuid()).pw_dir, ".pki"),
                os.path.join(os.path.expanduser("~"), ".pki"))


def digest_of(path):
    """One digest over everything below PATH (names, link targets, contents); "absent" when missing."""
    if not os.path.lexists(path):
        return "absent"
    digest = hashlib.sha256()
    entries = [path] if not os.path.isdir(path) or os.path.islink(path) else []
    if not entries:
        for folder, folders, files in os.walk(path):
            folders.sort()
            entries += [os.path.join(folder, name) for name in sorted(files + folders)]
    for entry in entries:
        digest.update(os.path.relpath(entry, path).encode() + b"\0")
        if os.path.islink(entry):
            digest.update(b"link:" + os.readlink(entry).encode())
        elif os.path.isfile(entry):
            with open(entry, "rb") as f:
                digest.update(f.read())
    return digest.hexdigest()


def run(args, timeout, env=None):
    return subprocess.run(args, cwd=ROOT, capture_output=True, text=True, timeout=timeout, env=env)


class RunCommandOptionsTest(unittest.TestCase):
    def test_help_lists_every_option_under_the_commands_name(self):
        done = run([os.path.join(ROOT, "scripts", "run"), "--help"], 60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(done.stdout.startswith("usage: scripts/run "), done.stdout[:200])
        for option in RUN_OPTIONS:
            self.assertRegex(done.stdout, rf"\n  {option}\b", f"{option} is not described")

    def test_a_wrong_option_is_reported_at_once_naming_the_command(self):
        cases = [(["--bogus"], "unrecognized arguments: --bogus"),
                 (["--timeout", "soon"], "argument --timeout: invalid float value"),
                 (["--display", "theirs"], "argument --display: invalid choice")]
        for arguments, said in cases:
            # Nothing is installed or built first: the answer comes within seconds.
            done = run([os.path.join(ROOT, "scripts", "run")] + arguments, 60)
            self.assertEqual(done.returncode, 2, arguments)
            self.assertIn(f"scripts/run: error: {said}", done.stderr, arguments)
            self.assertNotIn("demo.py:", done.stderr, arguments)


class PortCheckTest(unittest.TestCase):
    """The release's mirror ports: taken only when a program holds them, not because an earlier
    run's mirror closed connections there a moment ago."""

    def listener(self, port=0, reuse_port=True):
        s = socket.socket()
        self.addCleanup(s.close)
        if reuse_port:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)  # as mirror-server listens
        s.bind(("127.0.0.21", port))
        return s

    def test_closed_connections_do_not_take_the_port_but_a_program_does(self):
        server = self.listener()
        server.listen()
        port = server.getsockname()[1]
        with socket.create_connection(("127.0.0.21", port)) as client:
            accepted, _ = server.accept()
            accepted.close()  # the server side closes first: its end lingers in TIME_WAIT
            client.recv(1)
        server.close()
        self.assertTrue(loopback.port_is_free("127.0.0.21", port), "an earlier run's closed connections")
        listening = self.listener(port)
        listening.listen()
        self.assertFalse(loopback.port_is_free("127.0.0.21", port), "a program listening there")
        bound = self.listener(reuse_port=False)
        self.assertFalse(loopback.port_is_free("127.0.0.21", bound.getsockname()[1]), "a program that bound it")


class PreparedPiecesTest(unittest.TestCase):
    def test_prepared_pieces_in_german_and_the_thank_you_page_in_chromium(self):
        if loopback.chromium_program() is None:
            self.skipTest("Chromium is not installed (apt-get install chromium): the thank-you page cannot be "
                          "rendered")
        work = os.path.join(OPTIONS["artifacts"], "run_command")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        before = {store: digest_of(store) for store in TRUST_STORES}

        # As the README has it: scripts/run --prepare-only (the tree is built: --no-build), then
        # the pieces copied into a folder of their own and run from there.
        prepared = run([os.path.join(ROOT, "scripts", "run"), "--no-build", "--prepare-only", "--bin", OPTIONS["bin"],
                        "--tree", OPTIONS["tree"], "--work", os.path.join(work, "prepare")], 900)
        self.assertEqual(prepared.returncode, 0, prepared.stdout + prepared.stderr)
        setup = re.search(r"^setup: (\S+)$", prepared.stdout, re.M).group(1)
        pieces = os.path.join(work, "pieces")
        os.makedirs(pieces)
        programs = [os.path.join(OPTIONS["bin"], name)
                    for name in ("mirror-server", "maker-services", "quillar-full-installer")]
        for path in programs + [setup, setup + ".descriptor.xml"]:
            shutil.copy2(path, pieces)

        home = os.path.join(work, "home")
        os.makedirs(home)
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        env.update(HOME=home, LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8")  # --language must win over both
        env.pop("QUILLAR_SANDBOX", None)
        demo = run([sys.executable, os.path.join(ROOT, "tools", "demo", "demo.py"), "--bin", pieces,
                    "--setup", os.path.join(pieces, "quillar_setup.exe"), "--work", os.path.join(pieces, "work"),
                    "--sandbox", os.path.join(pieces, "machine"), "--display", "private",
                    "--language", "de_DE.UTF-8", "--check-page", "--timeout", "400"], 700, env=env)
        with open(os.path.join(work, "demo-output.txt"), "w", encoding="utf-8") as f:
            f.write(demo.stdout + "\n--- stderr\n" + demo.stderr)
        self.assertEqual(demo.returncode, 0, demo.stdout[-4000:] + demo.stderr[-2000:])
        self.assertIn("[ok] the thank-you page renders in headless Chromium without a certificate warning",
                      demo.stdout)

        log = loopback.install_log_path({"HOME": home})
        with open(log, encoding="utf-8", errors="replace") as f:
            text = f.read()
        self.assertIn("Language is DE", text)
        # The browser's page over plain HTTP on loopback; the reports over HTTPS.
        self.assertRegex(text, r"thankyou url: http://127\.0\.0\.1:\d+/thankyou\.htm\?")
        with open(os.path.join(pieces, "work", "deployment.ini"), encoding="utf-8") as f:
            deployment = f.read()
        hosts = dict(re.findall(r"^(\w+) = (\S*)$", deployment, re.M))
        self.assertEqual(hosts["web_scheme"], "http")
        # The services' listener speaks only TLS: the reports it received came over HTTPS.
        self.assertNotEqual(hosts["domain"], hosts["web_host"])
        self.assertIn('[ok] the result report says "success"', demo.stdout)

        after = {store: digest_of(store) for store in TRUST_STORES}
        self.assertEqual(after, before, "a trust store changed")


def main():
    parser = argparse.ArgumentParser()
    for option in ("--bin", "--tree", "--artifacts"):
        parser.add_argument(option)
    known, rest = parser.parse_known_args()
    OPTIONS.update({k: os.path.abspath(v) for k, v in vars(known).items() if v})
    program = unittest.main(argv=[sys.argv[0]] + rest, verbosity=2, exit=False)
    result = program.result
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(77 if result.skipped else 0)


if __name__ == "__main__":
    main()
