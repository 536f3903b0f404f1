#!/usr/bin/env python3
"""The online installation on loopback, unattended, with a summary (what scripts/run runs).

  scripts/run [--no-build] [--language LOCALE] [--display auto|user|private] [--elevate]
              [--timeout SECONDS] [--interval SECONDS] [--prepare-only] [--keep-machine]
              [--check-page] [--bin DIR] [--tree DIR] [--setup FILE] [--work DIR] [--sandbox DIR]
  tools/demo/demo.py [the same options]   (never installs or builds anything)

1. The release: a setup program made by scripts/make-setup in the build tree --tree for mirrors
   on 127.0.0.21, 127.0.0.22 and the CDN reserve 127.0.0.9 (remade only when something it is
   made from changed), or the ready one of --setup (its FILE.descriptor.xml names the mirrors).
   --prepare-only stops here and prints the setup's path.
2. The servers: one mirror-server with the three listeners, serving the sample product's full
   installer (--bin DIR/quillar-full-installer), and maker-services over HTTPS with its own
   authority. The setup trusts the authority through SSL_CERT_FILE and is pointed at the
   services by a deployment file (QUILLAR_DEPLOYMENT_FILE). The maker's web pages (the
   thank-you page the setup opens in the browser) are served over plain HTTP on loopback as
   well, and the deployment file points the browser there, so the browser, which does not know
   that authority, shows them without a certificate warning; the setup's reports stay HTTPS.
3. The setup runs on the user's display ($DISPLAY), or on a private Xvfb display when there is
   none (--display private asks for one); on a private display the screen is photographed
   every --interval seconds into WORK/screenshots, keeping the pictures where it changed. The
   countdown starts the installation (a person may press the button first); --language
   LOCALE (de_DE.UTF-8, ja, ...) is the language it shows (LANG of the setup). Machine-wide
   places are in the sandbox (QUILLAR_SANDBOX); the full installer starts with the setup's own
   rights (QUILLAR_ELEVATION=none) unless --elevate asks for pkexec.
4. It waits until the setup ends by itself (at most --timeout seconds, then it is stopped),
   prints the summary and exits 0 only when the product was installed (the main program in the
   install folder, the uninstall entry in the machine registry hive, the verified installer in
   Downloads) and the maker's services received a start report and a result report that says
   "success". Every server it started is stopped, also on Ctrl+C.

--elevate: the elevated installer runs as root, so the setup hands pkexec only a sandbox that,
with every folder above it, belongs to root and no other user may change (a sticky folder above
such as /var/tmp is fine), and the registry refuses a machine hive in a folder that another user
owns; a sandbox of the user's (the default build/demo-machine) does not work with it: give a
root-owned --sandbox (sudo install -d -o root -m 0755 /var/tmp/qdemo).
"""

import argparse
import os
import pwd
import re
import shutil
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # the sources may be read-only, or another user's
import loopback  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SETUP_NAME = "quillar_setup.exe"


def command_name(argv):
    """The command the user typed: scripts/run hands its own name over, so that its help and
    its errors name it rather than this file."""
    for i, arg in enumerate(argv):
        if arg == "--command-name" and i + 1 < len(argv):
            return argv[i + 1]
        if arg.startswith("--command-name="):
            return arg.split("=", 1)[1]
    return "tools/demo/demo.py"


PROG = "tools/demo/demo.py"


def fail(text):
    """Ends the run with a message that names the command the user typed."""
    raise SystemExit(f"{PROG}: {text}")


def parse_arguments(argv):
    global PROG
    PROG = command_name(argv)
    # The usage lines of the docstring, without their indentation.
    usage = "\n".join(line[2:] for line in __doc__.split("\n\n")[1].split("\n"))
    parser = argparse.ArgumentParser(prog=PROG, usage=usage, description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog="\n\n".join(__doc__.split("\n\n")[2:]))
    parser.add_argument("--bin", metavar="DIR", default=os.path.join(ROOT, "build", "bin"),
                        help="the folder of mirror-server, maker-services and quillar-full-installer")
    parser.add_argument("--tree", metavar="DIR", default=os.path.join(ROOT, "build"),
                        help="the build tree make-setup builds in")
    parser.add_argument("--setup", metavar="FILE", help="a ready setup program (with FILE.descriptor.xml beside it)")
    parser.add_argument("--work", metavar="DIR", default=os.path.join(ROOT, "build", "demo"),
                        help="servers' folders, logs and screenshots")
    parser.add_argument("--sandbox", metavar="DIR", default=os.environ.get("QUILLAR_SANDBOX"),
                        help="root of the machine-wide places (default $QUILLAR_SANDBOX, else build/demo-machine, "
                             "which is emptied before each run; a sandbox named here is never emptied)")
    parser.add_argument("--display", choices=("auto", "user", "private"), default="auto",
                        help="where the setup's window opens: auto (yours when DISPLAY is set, else private), "
                             "user (yours) or private (an Xvfb display of the run's own, with screenshots)")
    parser.add_argument("--elevate", action="store_true",
                        help="start the full installer through pkexec (needs a root-owned --sandbox, see below)")
    parser.add_argument("--timeout", metavar="SECONDS", type=float, default=600,
                        help="the bound on the setup's run (default 600)")
    parser.add_argument("--interval", metavar="SECONDS", type=float, default=2,
                        help="between screenshots on a private display (default 2)")
    parser.add_argument("--prepare-only", action="store_true", help="make the release and stop")
    parser.add_argument("--keep-machine", action="store_true",
                        help="keep an earlier installation in build/demo-machine (default: it starts empty)")
    parser.add_argument("--language", metavar="LOCALE",
                        help="the language the setup shows, as a locale (de_DE.UTF-8, ja, fr_FR, ...; "
                             "default: yours, from LC_ALL, LC_MESSAGES or LANG)")
    parser.add_argument("--no-build", action="store_true",
                        help="scripts/run: use what is built (no apt-get, no build); demo.py never builds")
    parser.add_argument("--check-page", action="store_true",
                        help="also render the thank-you page the setup opened in headless Chromium (with a "
                             "profile of the run's own, WORK/browser) and check that it shows the page, not a "
                             "certificate warning")
    parser.add_argument("--command-name", help=argparse.SUPPRESS)
    parser.add_argument("--check-arguments", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args(argv)
    args.own_sandbox = not args.sandbox
    if args.own_sandbox:
        args.sandbox = os.path.join(ROOT, "build", "demo-machine")
    if args.display == "user" and not os.environ.get("DISPLAY"):
        parser.error("--display user: DISPLAY is not set")
    return args


def release_listeners(descriptor):
    """The (address, port) of every mirror the descriptor lists, in its order."""
    with open(descriptor, encoding="utf-8") as f:
        origins = re.findall(r'value="http://(127\.[\d.]+):(\d+)/', f.read())
    seen = []
    for address, port in origins:
        if (address, int(port)) not in seen:
            seen.append((address, int(port)))
    if not seen:
        fail(f"{descriptor} lists no loopback mirror")
    return seen


def prepare_release(args):
    """The setup program and its descriptor: ready (--setup) or made for free loopback ports."""
    if args.setup:
        descriptor = args.setup + ".descriptor.xml"
        for path in (args.setup, descriptor, os.path.join(args.bin, "quillar-full-installer"),
                     os.path.join(args.bin, "mirror-server"), os.path.join(args.bin, "maker-services")):
            if not os.path.isfile(path):
                fail(f"{path} is missing (--setup needs FILE and FILE.descriptor.xml beside it, --bin the folder "
                     "of quillar-full-installer, mirror-server and maker-services)")
        return args.setup, descriptor
    folder = os.path.join(args.work, "release")
    os.makedirs(folder, exist_ok=True)
    setup = os.path.join(folder, SETUP_NAME)
    descriptor = setup + ".descriptor.xml"
    addresses = list(loopback.MIRROR_ADDRESSES) + [loopback.CDN_ADDRESS]
    # The ports of the last release when they are still free: the program need not be made again.
    listeners = None
    if os.path.isfile(descriptor):
        earlier = release_listeners(descriptor)
        if [a for a, _ in earlier] == addresses and all(loopback.port_is_free(a, p) for a, p in earlier):
            listeners = earlier
    if listeners is None:
        listeners = [(a, loopback.free_port(a)) for a in addresses]
    origins = [f"http://{a}:{p}" for a, p in listeners]
    # The embedded deployment names the CDN reserve; the services' hosts come at run time.
    embedded = loopback.write_deployment(os.path.join(folder, "embedded-deployment.ini"), "127.0.0.1:9")
    print(f"{PROG}: the release for {', '.join(origins)} (scripts/make-setup, log {folder}/make-setup.log)")
    loopback.make_release(ROOT, args.tree, os.path.join(args.bin, "quillar-full-installer"), origins[:-1],
                          origins[-1], setup, embedded, log_path=os.path.join(folder, "make-setup.log"))
    return setup, descriptor


def tail(path, offset, lines=40):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            f.seek(offset)
            text = f.read().splitlines()
    except OSError:
        return None
    return text[-lines:], len(text)


def _text_since(path, offset):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            f.seek(offset)
            return f.read()
    except OSError:
        return ""


def app_starts_logs(env):
    """Where the application may record its starts in this run: under our own HOME, and, when we
    are root, under the home of every account a desktop user can be (root's own, and the people
    with a login), since the setup starts the application as the desktop user with that user's
    HOME from the password database."""
    paths = [loopback.app_starts_log(env)]
    if os.geteuid() == 0:
        for entry in pwd.getpwall():
            if (entry.pw_uid == 0 or entry.pw_uid >= 1000) and entry.pw_uid != 65534 and os.path.isdir(entry.pw_dir):
                path = loopback.app_starts_log({"HOME": entry.pw_dir})
                if path not in paths:
                    paths.append(path)
    return paths


def new_app_starts(offsets):
    """(path, its last lines) of the first start record that grew past its offset in OFFSETS
    ({path: size before the run}), or None."""
    for path, offset in offsets.items():
        shown = tail(path, offset, lines=5)
        if shown and shown[0]:
            return path, shown[0]
    return None


def check_page(summary, url, profile):
    """Renders the thank-you page the setup opened in headless Chromium, as a browser that knows
    nothing of the demonstration's authority sees it, and records whether the page itself showed."""
    if not url:
        summary.check(False, "the thank-you page renders in Chromium (no page was opened)")
        return
    shutil.rmtree(profile, ignore_errors=True)
    document, error = loopback.render_page(url, profile)
    if document is not None:
        with open(os.path.join(os.path.dirname(profile), "thank-you-page.html"), "w", encoding="utf-8") as f:
            f.write(document)
    shown = document is not None and "Thank you for installing" in document
    warned = loopback.CERTIFICATE_INTERSTITIAL.search((document or "") + (error or "")) is not None
    if error:
        print(f"  Chromium: {error}")
    summary.check(shown and not warned, "the thank-you page renders in headless Chromium without a certificate "
                  "warning" + (" (it showed a warning)" if warned else ""))


class Summary:
    def __init__(self):
        self.checks = []

    def check(self, ok, text):
        self.checks.append((ok, text))
        print(f"  [{'ok' if ok else 'FAILED'}] {text}")

    def passed(self):
        return all(ok for ok, _ in self.checks)


def fresh(path, since):
    """Whether PATH was written during this run (an earlier run's files do not count)."""
    try:
        return os.stat(path).st_mtime >= since
    except OSError:
        return False


def summarise(args, env, services, screenshots, setup_run, offsets, installer_md5, sandbox, since):
    summary = Summary()
    print("\n== the setup")
    if setup_run.timed_out:
        print(f"  did not end by itself within {args.timeout:.0f} s and was stopped")
    else:
        print(f"  ended by itself with exit code {setup_run.process.returncode}")
    summary.check(not setup_run.timed_out, "the setup ended by itself")

    log = loopback.install_log_path(env)
    print(f"\n== install log: {log}")
    shown = tail(log, offsets["log"])
    if shown is None:
        print("  (missing)")
    else:
        lines, count = shown
        if count > len(lines):
            print(f"  ... ({count - len(lines)} earlier lines of this run)")
        for line in lines:
            print("  " + line)

    folder = os.path.join(sandbox, loopback.INSTALL_SUBFOLDER)
    print(f"\n== install folder: {folder}")
    if os.path.isdir(folder):
        for name in sorted(os.listdir(folder)):
            print(f"  {name}")
    else:
        print("  (missing)")
    summary.check(fresh(os.path.join(folder, loopback.MAIN_PROGRAM), since),
                  f"the install folder holds {loopback.MAIN_PROGRAM}, written by this run")

    hive = loopback.machine_hive(sandbox, env)
    print(f"\n== uninstall entry: {hive}\n   HKLM\\{loopback.UNINSTALL_KEY}")
    try:
        values = loopback.registry_values(hive, loopback.UNINSTALL_KEY)
    except Exception as error:  # a locked or foreign file: said, and the check fails
        print(f"  cannot read: {error}")
        values = None
    if values is None:
        print("  (missing)")
    else:
        for name in sorted(values):
            print(f"  {name} = {values[name]}")
    summary.check(values is not None and values.get("InstallLocation", "").rstrip("/") == folder.rstrip("/")
                  and fresh(hive, since), "the uninstall entry \"Quillar (x64)\" names the install folder "
                  "(the hive written by this run)")

    downloads = os.path.join(loopback.downloads_folder(env), "Corvanta", "Quillar")
    print(f"\n== downloaded installer: {downloads}")
    verified = []
    if os.path.isdir(downloads):
        for name in sorted(os.listdir(downloads)):
            path = os.path.join(downloads, name)
            # The engine may keep a verified file of an earlier run instead of fetching it again.
            same = os.path.isfile(path) and loopback.file_md5(path) == installer_md5
            print(f"  {name}{'  (the full installer, verified)' if same else ''}")
            if same:
                verified.append(name)
    else:
        print("  (missing)")
    summary.check(bool(verified), "Downloads holds the full installer")

    # The application runs as the desktop user, which for a setup of root's is not always us
    # with our HOME: its record is wherever this run added lines.
    found = new_app_starts(offsets["app"])
    print(f"\n== application starts: {found[0] if found else loopback.app_starts_log(env)}")
    for line in (found[1] if found else ["(none in this run)"]):
        print("  " + line)

    # The thank-you page as the setup opened it (a machine without a browser opens nothing).
    added = _text_since(log, offsets["log"])
    page = re.findall(r"thankyou url: (\S+)", added)
    answer = re.findall(r"ShellExecute return : (-?\d+)", added)
    print("\n== the thank-you page")
    if page:
        code = int(answer[-1]) if answer else None
        print(f"  {page[-1]}")
        if code is not None and code > 32:
            print(f"  handed to the desktop's web browser (the shell's answer {code})")
        else:
            print(f"  no program opened it (the shell's answer {code}; 31: xdg-open knows no web browser here)")
    else:
        print("  (not opened in this run)")
    if args.check_page:
        check_page(summary, page[-1] if page else None, os.path.join(args.work, "browser"))

    starts, results = loopback.reports(services)
    print(f"\n== the maker's services: {services.store}")
    for name, document, _ in services.documents():
        print(f"  {name}: install_status={loopback.install_status(document)}")
    for visit in services.page_visits():
        print(f"  page: {visit}")
    summary.check(len(starts) >= 1, "a start report was received")
    last = results[-1][1] if results else None
    summary.check(last == "success", f"the result report says \"success\" (it says {last!r})" if results
                  else "a result report was received")

    if screenshots is not None:
        print(f"\n== screenshots ({len(screenshots.kept)} where the screen changed): {screenshots.folder}")
        for path in screenshots.kept:
            print(f"  {os.path.basename(path)}")
    return summary


def run(args):
    setup, descriptor = prepare_release(args)
    if args.prepare_only:
        print(f"setup: {setup}\ndescriptor: {descriptor}")
        return 0

    work = os.path.abspath(args.work)
    sandbox = os.path.abspath(args.sandbox)
    logs = os.path.join(work, "logs")
    for name in ("maker", "mirror", "logs", "screenshots"):
        shutil.rmtree(os.path.join(work, name), ignore_errors=True)
    os.makedirs(logs, exist_ok=True)
    if args.own_sandbox and not args.keep_machine:
        shutil.rmtree(sandbox, ignore_errors=True)
    os.makedirs(sandbox, exist_ok=True)
    if args.elevate and os.stat(sandbox).st_uid != 0:
        print(f"{PROG}: warning: {sandbox} is not root's; the elevated installer's registry writes will be "
              "refused (see --help)", file=sys.stderr)

    installer = os.path.join(args.bin, "quillar-full-installer")
    services = loopback.MakerServices(os.path.join(args.bin, "maker-services"), os.path.join(work, "maker"),
                                      os.path.join(logs, "maker-services.log"))
    mirrors = loopback.Mirrors(os.path.join(args.bin, "mirror-server"), os.path.join(work, "mirror"),
                               os.path.join(logs, "mirror-server.log"))
    display = None
    screenshots = None
    setup_run = None
    try:
        services.start(web_pages=True)
        deployment = loopback.write_deployment(os.path.join(work, "deployment.ini"), services.host(),
                                               web_host=services.web_host())
        listeners = release_listeners(descriptor)
        for address, port in listeners:
            if not loopback.port_is_free(address, port):
                again = ("run again: a new release is made for free ports" if not args.setup else
                         "stop that program, or make a release for free ports with --prepare-only and give that "
                         "--setup")
                fail(f"{address}:{port}, a mirror of the release, is held by another program "
                     f"(`ss -ltnp 'sport = :{port}'` names it); {again}")
        origins = mirrors.start([(a, p, []) for a, p in listeners])
        loopback.publish(descriptor, installer, mirrors.root)
        print(f"{PROG}: mirrors {', '.join(origins)} (CDN reserve: {loopback.CDN_ADDRESS}); "
              f"maker-services https://{services.host()}, its web pages http://{services.web_host()}")

        env = dict(os.environ)
        env.update({
            "QUILLAR_SANDBOX": sandbox,
            "QUILLAR_ELEVATION": "pkexec" if args.elevate else "none",
            "SSL_CERT_FILE": services.ca_file,
            "QUILLAR_DEPLOYMENT_FILE": deployment,
        })
        # A demonstration run as root keeps the HOME it was given, where this script looks for the
        # install log (the setup is a test build's; a release as root takes root's home from the
        # password database).
        env.setdefault("QUILLAR_ROOT_FOLDERS_FROM_ENV", "1")
        if args.language:
            # LANG decides only when LC_ALL and LC_MESSAGES are not set.
            env["LANG"] = args.language
            env.pop("LC_ALL", None)
            env.pop("LC_MESSAGES", None)
            env.pop("QUILLAR_LANGID", None)
        env.setdefault("ASAN_OPTIONS", "detect_leaks=1")
        private = args.display == "private" or (args.display == "auto" and not os.environ.get("DISPLAY"))
        if private:
            display = loopback.PrivateDisplay(logs)
            env["DISPLAY"] = display.start()
            env.pop("WAYLAND_DISPLAY", None)
            # Nobody looks at the application there: it closes itself.
            env.setdefault("QUILLAR_SAMPLE_APP_CLOSE_SECONDS", "5")
            screenshots = loopback.ScreenshotLoop(env["DISPLAY"], os.path.join(work, "screenshots"), args.interval)
            screenshots.start()
            print(f"{PROG}: the setup runs on the private display {env['DISPLAY']}; "
                  f"screenshots in {screenshots.folder}")
        else:
            print(f"{PROG}: the setup runs on your display {env['DISPLAY']}: the countdown starts the installation, "
                  "or press the button")

        # Only what this run adds to the user's logs is shown.
        def size(path):
            return os.path.getsize(path) if os.path.isfile(path) else 0

        offsets = {"log": size(loopback.install_log_path(env)),
                   "app": {path: size(path) for path in app_starts_logs(env)}}
        since = time.time() - 1  # file times are not finer than the clock's tick
        setup_run = loopback.SetupRun(setup, env, os.path.join(logs, "setup-output.log"))
        setup_run.start()
        print(f"{PROG}: waiting for the setup (at most {args.timeout:.0f} s) ...")
        setup_run.wait(args.timeout)
        if screenshots is not None:
            # The application the setup started shows itself until it closes by itself.
            time.sleep(float(env["QUILLAR_SAMPLE_APP_CLOSE_SECONDS"]) + 1)
            screenshots.stop()
            screenshots.take()
        # A report still being written is finished shortly after the setup ended.
        time.sleep(0.5)
        summary = summarise(args, env, services, screenshots, setup_run, offsets,
                            loopback.file_md5(installer), sandbox, since)
        print(f"\n== logs of the servers and the setup's output: {logs}")
        print("== result: " + ("installed, and the maker's services heard \"success\"" if summary.passed()
                               else "FAILED (see the checks above)"))
        return 0 if summary.passed() else 1
    finally:
        if screenshots is not None:
            screenshots.stop()
        if setup_run is not None:
            setup_run.stop()
        mirrors.stop()
        services.stop()
        if display is not None:
            display.stop()
        loopback.close_all()


def main(argv):
    args = parse_arguments(argv)
    if args.check_arguments:
        return 0

    def interrupted(signum, _frame):
        raise KeyboardInterrupt(signum)

    signal.signal(signal.SIGTERM, interrupted)
    signal.signal(signal.SIGHUP, interrupted)
    try:
        return run(args)
    except KeyboardInterrupt:
        print(f"\n{PROG}: interrupted; every server it started is stopped", file=sys.stderr)
        return 130


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
