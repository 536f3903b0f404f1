#!/usr/bin/env python3
"""Measures the setup's download engine against aria2 and curl on loopback mirrors.

For each scenario it generates a file, starts build/.../mirror-server with the scenario's rate
limits and faults on 127.0.0.21 and up, makes the descriptor with setup-descriptor and a
Metalink file carrying the same piece MD5s and the whole-file MD5, then runs, interleaved:

  engine  setup-download --descriptor D --output F --json --quiet (the setup's download phase)
  aria2   aria2c with the Metalink, the same mirrors and the same number of connections
  curl    curl from one mirror, then md5sum (the single-stream reference)

Each run is timed from its start to a verified file (setup-download and aria2 verify as they
go; curl's time includes md5sum) and its peak resident memory is read from GNU time (%M). After
every run the output's MD5 is compared with the file's, outside the timed part.

Scenarios:
  a  5 mirrors, each sending at most 20 MB/s in total, a 256 MiB file
  b  as a, one mirror stalling at 30 % of its first range (every answer of it stalls there)
  c  as a, one mirror inverting a 64 KiB range of the file
  d  one unthrottled mirror, a file of 587405464 bytes (CPU-bound)
  e  5 mirrors, four at 20 MB/s and one sending 2000 bytes a second in total, a 32 MiB file
  f  as a, without faults: each tool (the engine, aria2) is killed (SIGKILL) once the mirrors
     have sent about half of the file, then run again on the same output; the second run's
     time and the bytes the mirrors sent for it (mirror-server --bytes-file) are reported, and
     the engine's second run against a fresh download of the engine in the same round
  g  the internet's latency: 5 mirrors 80 ms away (mirror-server --round-trip 80
     --handshake-trips 2: every answer waits one round trip, a new connection's first answer
     two more, for TCP's and TLS 1.3's handshakes), 20 MB/s each, a 32 MiB file; besides the
     time to a verified file, the time to the first byte in the output (the bench polls its
     allocated blocks) and, for the engine, how many round trips after its mirror check (its
     last capacity answer, from mirror-server --request-log) that first byte came

Goals, as ratios of the engine's time to aria2's in the same run: (b) <= 0.5, (c) <= 1.0,
(e) <= 0.5, (g) <= 1.0; the table says whether each is met.

usage: download_bench.py --bin DIR [--runs N] [--quick] [--scenarios abcdefg] [--work DIR]
                         [--json FILE] [--markdown FILE]
--quick: small files (16 MiB, 32 MiB, 8 MiB, 8 MiB) and one run, to check that the bench works.
Only loopback addresses are used; the server is stopped at the end of each scenario.
"""
import argparse
import datetime
import hashlib
import json
import os
import platform
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

PIECE = 1048576
MB = 1000 * 1000
MIB = 1024 * 1024
TOOLS = ("engine", "aria2", "curl")
RESUME_TOOLS = ("engine", "aria2")
# The most the engine may take, as a share of aria2's time in the same run.
GOALS = {"b": 0.5, "c": 1.0, "e": 0.5, "g": 1.0}
# Scenario g: the mirrors' round trip, and the handshakes' round trips of a new connection
# (TCP, and TLS 1.3 modelled until mirror-server speaks TLS).
ROUND_TRIP_MS = 80
HANDSHAKE_TRIPS = 2


def scenarios(quick):
    size_abc = 16 * MIB if quick else 256 * MIB
    size_d = 32 * MIB if quick else 587405464
    size_e = 8 * MIB if quick else 32 * MIB
    size_g = 8 * MIB if quick else 32 * MIB
    five = 5
    first_range = size_abc // (five * 2)  # the engine's first cut: 2 ranges per mirror
    return {
        "a": dict(title="5 mirrors at 20 MB/s each, %s" % human(size_abc), size=size_abc, mirrors=five,
                  rate=20 * MB, faulty=None),
        "b": dict(title="as (a), one mirror stalling at 30 % of its first range", size=size_abc, mirrors=five,
                  rate=20 * MB, faulty=["--stall-after", str(int(first_range * 0.3))]),
        "c": dict(title="as (a), one mirror corrupting a 64 KiB range", size=size_abc, mirrors=five, rate=20 * MB,
                  # inside the faulty mirror's (the last one's) first range
                  faulty=["--corrupt", "%d-%d" % (4 * first_range + first_range // 2,
                                                  4 * first_range + first_range // 2 + 65535)]),
        "d": dict(title="1 unthrottled mirror, %d bytes" % size_d, size=size_d, mirrors=1, rate=0, faulty=None),
        # The last mirror's uplink is 2000 bytes a second for all its connections together.
        "e": dict(title="5 mirrors, one sending 2000 B/s, %s" % human(size_e), size=size_e, mirrors=five,
                  rate=20 * MB, faulty=["--total-rate", "2000"]),
        "f": dict(title="as (a), killed at about half, then run again", size=size_abc, mirrors=five, rate=20 * MB,
                  faulty=None, resume=True),
        "g": dict(title="5 mirrors %d ms away, 20 MB/s each, %s" % (ROUND_TRIP_MS, human(size_g)), size=size_g,
                  mirrors=five, rate=20 * MB, faulty=None, latency=True,
                  every=["--round-trip", str(ROUND_TRIP_MS), "--handshake-trips", str(HANDSHAKE_TRIPS)]),
    }


def human(size):
    return "%d MiB" % (size // MIB) if size % MIB == 0 else "%d bytes" % size


def make_file(path, size, seed):
    """Pseudo-random bytes (not compressible, distinct pieces), fast to produce."""
    import random
    rng = random.Random(seed)
    with open(path, "wb") as out:
        left = size
        while left > 0:
            n = min(left, 8 * MIB)
            out.write(rng.randbytes(n))
            left -= n


def md5_file(path):
    digest = hashlib.md5()
    with open(path, "rb") as f:
        while True:
            block = f.read(4 * MIB)
            if not block:
                break
            digest.update(block)
    return digest.hexdigest().upper()


class Mirrors:
    """mirror-server with one listener per mirror, started and stopped by the bench."""

    def __init__(self, binary, root, count, rate, faulty, every=None):
        self.bytes_file = os.path.join(root, "..", "bytes-sent")
        self.request_log = os.path.join(root, "..", "requests.log")
        args = [binary, "--root", root, "--bytes-file", self.bytes_file, "--request-log", self.request_log]
        for i in range(count):
            args += ["--listen", "127.0.0.%d:0" % (21 + i)]
            if rate:
                args += ["--total-rate", str(rate)]
            if every:
                args += every
            if faulty and i == count - 1:
                args += faulty
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
        self.origins = []
        for _ in range(count):
            line = self.process.stdout.readline()
            match = re.match(r"mirror \d+: (http://\S+)", line)
            if not match:
                self.stop()
                raise RuntimeError("mirror-server did not start: %r" % line)
            self.origins.append(match.group(1))

    def bytes_sent(self):
        """Body bytes all listeners have sent so far (updated every 50 ms)."""
        try:
            with open(self.bytes_file) as f:
                return int(f.read().strip() or 0)
        except (OSError, ValueError):
            return 0

    def requests_since(self, start_ms):
        """(steady-clock ms, listener, method, path) of the requests answered since start_ms."""
        found = []
        try:
            with open(self.request_log) as f:
                for line in f:
                    parts = line.split()
                    if len(parts) == 4 and float(parts[0]) >= start_ms:
                        found.append((float(parts[0]), int(parts[1]), parts[2], parts[3]))
        except OSError:
            pass
        return found

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def metalink(descriptor_path, file_name):
    """A Metalink 4 document with the descriptor's size, URLs, whole-file and piece MD5s."""
    root = ElementTree.parse(descriptor_path).getroot()
    size = int(root.get("size"))
    urls = [root.find("url").find("item_%d" % i).get("value") for i in range(int(root.find("url").get("size")))]
    hashes = [root.find("hash").find("item_%d" % i).get("value").lower()
              for i in range(int(root.find("hash").get("size")))]
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<metalink xmlns="urn:ietf:params:xml:ns:metalink">',
             '  <file name="%s">' % file_name,
             '    <size>%d</size>' % size,
             '    <hash type="md5">%s</hash>' % hashes[0],
             '    <pieces length="%d" type="md5">' % PIECE]
    lines += ['      <hash>%s</hash>' % h for h in hashes[1:]]
    lines.append('    </pieces>')
    lines += ['    <url priority="%d">%s</url>' % (i + 1, u) for i, u in enumerate(urls)]
    lines += ['  </file>', '</metalink>']
    return "\n".join(lines) + "\n", urls, hashes[0].upper()


def timed(command, time_file, stdout_file=None):
    """Runs command under GNU time; wall seconds (measured here) and peak RSS in KiB."""
    start = time.perf_counter()
    with open(stdout_file or os.devnull, "wb") as out:
        completed = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", time_file] + command, stdout=out,
                                   stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    with open(time_file) as f:
        rss = int(f.read().strip().splitlines()[-1])
    return completed.returncode, seconds, rss


def timed_watching(command, time_file, stdout_file, output):
    """As timed, and the time (monotonic clock, s) when output first holds data: its allocated
    blocks polled every 2 ms (a sparse write allocates them, a size set ahead does not)."""
    start = time.perf_counter()
    first_byte = None
    with open(stdout_file or os.devnull, "wb") as out:
        process = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", time_file] + command, stdout=out,
                                   stderr=subprocess.DEVNULL)
        while process.poll() is None:
            if first_byte is None:
                try:
                    if os.stat(output).st_blocks > 0:
                        first_byte = time.monotonic()
                except OSError:
                    pass
            time.sleep(0.002)
    seconds = time.perf_counter() - start
    with open(time_file) as f:
        rss = int(f.read().strip().splitlines()[-1])
    return process.returncode, seconds, rss, first_byte


def tool_command(tool, ctx, run_dir, output):
    if tool == "engine":
        return [ctx["bin"] + "/setup-download", "--descriptor", ctx["descriptor"], "--output", output, "--json",
                "--quiet"]
    # aria2 continues from its control file (Quillar.exe.aria2) when it finds one; it saves the
    # file every second here (its default, 60 s, would leave none behind a kill this early).
    return ["aria2c", "-M", ctx["metalink"], "-d", run_dir, "--file-allocation=none", "--continue=true",
            "--auto-save-interval=1",
            "--auto-file-renaming=false", "-s", str(ctx["connections"]), "-x", "2", "-k", "1M",
            "--console-log-level=warn", "--summary-interval=0", "--download-result=hide"]


def run_resumed(tool, ctx, run_dir, mirrors, size):
    """Scenario f: a first run killed once the mirrors sent about half the file, then a second
    run on the same output, timed; what the mirrors sent for the second run."""
    os.makedirs(run_dir, exist_ok=True)
    output = os.path.join(run_dir, ctx["file_name"])
    time_file = os.path.join(run_dir, "time.txt")
    command = tool_command(tool, ctx, run_dir, output)
    start = mirrors.bytes_sent()
    first = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while first.poll() is None and mirrors.bytes_sent() - start < size // 2:
        time.sleep(0.01)
    first.kill()
    first.wait()
    time.sleep(0.3)  # the mirrors notice the closed connections and their counts settle
    before = mirrors.bytes_sent()
    killed_at = before - start
    code, seconds, rss = timed(command, time_file, os.path.join(run_dir, "report.json"))
    time.sleep(0.2)
    fetched = mirrors.bytes_sent() - before
    verified = code == 0 and os.path.exists(output) and md5_file(output) == ctx["digest"]
    leftovers = sorted(n for n in os.listdir(run_dir) if n not in (ctx["file_name"], "time.txt", "report.json"))
    shutil.rmtree(run_dir, ignore_errors=True)
    note = "killed after %.0f %% sent" % (100.0 * killed_at / size)
    if leftovers:
        note += "; left beside the file: " + ", ".join(leftovers)
    return dict(seconds=seconds, rss_kib=rss, verified=verified, exit=code, fetched=fetched,
                fetched_share=fetched / size, killed_share=killed_at / size, note=note)


def run_tool(tool, ctx, run_dir):
    os.makedirs(run_dir, exist_ok=True)
    output = os.path.join(run_dir, ctx["file_name"])
    time_file = os.path.join(run_dir, "time.txt")
    note = ""
    extra = {}
    started_ms = time.monotonic() * 1000
    latency = ctx.get("latency")
    if latency:
        # The output's first data, as the clock that the mirror server's request log uses.
        def run(command, time_file, stdout_file=None):
            code, seconds, rss, first = timed_watching(command, time_file, stdout_file, output)
            extra["first_byte"] = None if first is None else first - started_ms / 1000
            if first is not None and tool == "engine":
                capacity = [t for t, _, method, path in ctx["mirrors"].requests_since(started_ms)
                            if path == "/flag.php"]
                if capacity:
                    extra["after_check_trips"] = (first * 1000 - max(capacity)) / ROUND_TRIP_MS
            return code, seconds, rss
    else:
        run = timed
    if tool == "engine":
        log = os.path.join(run_dir, "report.json")
        code, seconds, rss = run([ctx["bin"] + "/setup-download", "--descriptor", ctx["descriptor"], "--output",
                                  output, "--json", "--quiet"], time_file, log)
        with open(log, "rb") as f:
            text = f.read().decode("utf-8", "replace")
        report = json.loads(text) if text.strip() else {}
        notes = []
        if report.get("error_name") not in ("NoError", None):
            notes.append("status %s %s" % (report.get("status"), report.get("error_name")))
        if report.get("repair_url"):
            notes.append("damaged pieces fetched again")
        if report.get("substitutions"):
            notes.append("%d CDN substitutions" % len(report["substitutions"]))
        note = ", ".join(notes)
        ok = code == 0 and report.get("status") == 5
    elif tool == "aria2":
        log = os.path.join(run_dir, "aria2.log")
        # With the latency scenario aria2 writes without its disk cache, so its first byte
        # reaches the file (where the bench sees it) when it arrives, as the engine's does.
        code, seconds, rss = run(["aria2c", "-M", ctx["metalink"], "-d", run_dir, "--file-allocation=none",
                                  "--allow-overwrite=true", "--auto-file-renaming=false",
                                  "-s", str(ctx["connections"]), "-x", "2", "-k", "1M",
                                  "--console-log-level=warn", "--summary-interval=0", "--download-result=hide",
                                  "--log=" + log, "--log-level=notice"] + (["--disk-cache=0"] if latency else []),
                                 time_file, os.devnull)
        with open(log, errors="replace") as f:
            failures = f.read().count("validation failed")
        if failures:
            note = "%d chunk checksum failures seen" % failures
        ok = code == 0
    else:
        code, seconds, rss = run(["curl", "-sS", "--fail", "-o", output, ctx["urls"][0]], time_file)
        ok = code == 0
        if ok:
            code2, seconds2, rss2 = timed(["md5sum", output], time_file)
            seconds += seconds2
            rss = max(rss, rss2)
            ok = code2 == 0
    verified = ok and os.path.exists(output) and md5_file(output) == ctx["digest"]
    shutil.rmtree(run_dir, ignore_errors=True)
    return dict(seconds=seconds, rss_kib=rss, verified=verified, exit=code, note=note, **extra)


def run_scenario(key, spec, args, work):
    print("== scenario %s: %s" % (key, spec["title"]), flush=True)
    folder = tempfile.mkdtemp(prefix="scenario-%s-" % key, dir=work)
    try:
        source = os.path.join(folder, "release.bin")
        make_file(source, spec["size"], seed=ord(key))
        root = os.path.join(folder, "mirror")
        os.makedirs(root)
        mirrors = Mirrors(args.bin + "/mirror-server", root, spec["mirrors"], spec["rate"], spec["faulty"],
                          spec.get("every"))
        try:
            descriptor = os.path.join(folder, "descriptor.xml")
            subprocess.run([args.bin + "/setup-descriptor", "make", source] + mirrors.origins +
                           ["--file-name", "Quillar.exe", "--output", descriptor], check=True,
                           stderr=subprocess.DEVNULL)
            name = re.search(r'name="([^"]+)"', open(descriptor).read()).group(1)
            os.makedirs(os.path.join(root, os.path.dirname(name)))
            os.link(source, os.path.join(root, name))
            meta_text, urls, digest = metalink(descriptor, "Quillar.exe")
            meta = os.path.join(folder, "release.meta4")
            with open(meta, "w") as f:
                f.write(meta_text)
            ctx = dict(bin=args.bin, descriptor=descriptor, metalink=meta, urls=urls, digest=digest,
                       file_name="Quillar.exe", connections=spec["mirrors"] * 2, latency=spec.get("latency"),
                       mirrors=mirrors)
            if spec.get("resume"):
                results = {tool: [] for tool in RESUME_TOOLS + ("fresh",)}
                for run in range(args.runs):
                    order = RESUME_TOOLS[run % 2:] + RESUME_TOOLS[:run % 2]
                    # The engine's fresh download of the same file, in the same minutes: what
                    # the second run is measured against.
                    fresh = run_tool("engine", ctx, os.path.join(folder, "run-%d-fresh" % run))
                    results["fresh"].append(fresh)
                    print("  run %d engine fresh download %7.2f s  %s" % (
                        run + 1, fresh["seconds"], "verified" if fresh["verified"] else "NOT VERIFIED"), flush=True)
                    for tool in order:
                        result = run_resumed(tool, ctx, os.path.join(folder, "run-%d-%s" % (run, tool)), mirrors,
                                             spec["size"])
                        results[tool].append(result)
                        print("  run %d %-6s second run %7.2f s, fetched %5.1f %% of the file  %s  %s" % (
                            run + 1, tool, result["seconds"], 100 * result["fetched_share"],
                            "verified" if result["verified"] else "NOT VERIFIED", result["note"]), flush=True)
                return results
            results = {tool: [] for tool in TOOLS}
            for run in range(args.runs):
                # The order turns with every round so that no tool always runs first.
                order = TOOLS[run % 3:] + TOOLS[:run % 3]
                for tool in order:
                    result = run_tool(tool, ctx, os.path.join(folder, "run-%d-%s" % (run, tool)))
                    results[tool].append(result)
                    first = ""
                    if result.get("first_byte") is not None:
                        first = "  first byte %.3f s" % result["first_byte"]
                        if result.get("after_check_trips") is not None:
                            first += " (%.1f round trips after the mirror check)" % result["after_check_trips"]
                    print("  run %d %-6s %7.2f s  %7d KiB  %s %s%s" % (
                        run + 1, tool, result["seconds"], result["rss_kib"],
                        "verified" if result["verified"] else "NOT VERIFIED", result["note"], first), flush=True)
            return results
        finally:
            mirrors.stop()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def machine():
    cpu = "unknown"
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    memory = 0
    for line in open("/proc/meminfo"):
        if line.startswith("MemTotal:"):
            memory = int(line.split()[1]) // 1024
    version = lambda cmd: subprocess.run(cmd, capture_output=True, text=True).stdout.splitlines()[0]
    return dict(cores=os.cpu_count(), memory_mib=memory, cpu=cpu, kernel=platform.release(),
                date=datetime.datetime.now().strftime("%Y-%m-%d %H:%M"),
                aria2=version(["aria2c", "--version"]), curl=version(["curl", "--version"]))


def resume_summary(spec, results):
    median = lambda tool, key: statistics.median(r[key] for r in results[tool])
    row = dict(title=spec["title"], resume=True)
    for tool in RESUME_TOOLS:
        row[tool] = dict(seconds=median(tool, "seconds"), fetched_share=median(tool, "fetched_share"),
                         killed_share=median(tool, "killed_share"), rss_mib=median(tool, "rss_kib") / 1024,
                         verified="%d/%d" % (sum(r["verified"] for r in results[tool]), len(results[tool])),
                         notes=sorted({r["note"].split("; ", 1)[1] for r in results[tool] if "; " in r["note"]}))
    row["engine_to_aria2"] = statistics.median(e["seconds"] / o["seconds"]
                                               for e, o in zip(results["engine"], results["aria2"]))
    if results.get("fresh"):
        row["fresh_seconds"] = statistics.median(r["seconds"] for r in results["fresh"])
        row["engine_to_fresh"] = statistics.median(e["seconds"] / f["seconds"]
                                                   for e, f in zip(results["engine"], results["fresh"]))
    row["fetched_engine_to_aria2"] = statistics.median(
        e["fetched_share"] / o["fetched_share"] if o["fetched_share"] else 0.0
        for e, o in zip(results["engine"], results["aria2"]))
    return row


def summary(key, spec, results):
    if spec.get("resume"):
        return resume_summary(spec, results)
    median = lambda tool, key: statistics.median(r[key] for r in results[tool])
    ratios = lambda other: statistics.median(e["seconds"] / o["seconds"]
                                             for e, o in zip(results["engine"], results[other]))
    row = dict(title=spec["title"])
    for tool in TOOLS:
        row[tool] = dict(seconds=median(tool, "seconds"), rss_mib=median(tool, "rss_kib") / 1024,
                         peak_rss_mib=max(r["rss_kib"] for r in results[tool]) / 1024,
                         verified="%d/%d" % (sum(r["verified"] for r in results[tool]), len(results[tool])),
                         notes=sorted({r["note"] for r in results[tool] if r["note"]}))
    row["engine_to_aria2"] = ratios("aria2")
    row["goal"] = GOALS.get(key)
    row["engine_to_curl"] = ratios("curl")
    if spec.get("latency"):
        row["latency"] = True
        for tool in TOOLS:
            firsts = [r["first_byte"] for r in results[tool] if r.get("first_byte") is not None]
            row[tool]["first_byte"] = statistics.median(firsts) if firsts else None
        trips = [r["after_check_trips"] for r in results["engine"] if r.get("after_check_trips") is not None]
        row["engine"]["after_check_trips"] = statistics.median(trips) if trips else None
    return row


def markdown(info, rows, runs, command):
    out = ["Command: `%s`" % command, "",
           "Machine: %d cores (%s), %d MiB memory, Linux %s; %s; %s; %s." % (
               info["cores"], info["cpu"], info["memory_mib"], info["kernel"], info["aria2"], info["curl"],
               info["date"]), "",
           "Medians of %d interleaved runs; ratio = the median of the per-run engine ÷ other times "
           "(below 1: the engine is faster). Memory: peak resident set (median of the runs)." % runs, "",
           "| Scenario | engine s | aria2 s | curl+md5sum s | engine ÷ aria2 | goal | engine ÷ curl "
           "| engine MiB | aria2 MiB | curl MiB | verified (engine, aria2, curl) |",
           "|---|---|---|---|---|---|---|---|---|---|---|"]
    resumed = {key: row for key, row in rows.items() if row.get("resume")}
    rows = {key: row for key, row in rows.items() if not row.get("resume")}
    if not rows:
        out = out[:-3]  # only resumed downloads: no table of whole downloads
    for key, row in rows.items():
        goal = row.get("goal")
        goal_text = "≤ %.1f %s" % (goal, "met" if row["engine_to_aria2"] <= goal else "NOT MET") if goal else ""
        out.append("| (%s) %s | %.2f | %.2f | %.2f | %.2f | %s | %.2f | %.1f | %.1f | %.1f | %s, %s, %s |" % (
            key, row["title"], row["engine"]["seconds"], row["aria2"]["seconds"], row["curl"]["seconds"],
            row["engine_to_aria2"], goal_text, row["engine_to_curl"], row["engine"]["rss_mib"],
            row["aria2"]["rss_mib"], row["curl"]["rss_mib"], row["engine"]["verified"], row["aria2"]["verified"],
            row["curl"]["verified"]))
    notes = [(key, tool, row[tool]["notes"]) for key, row in rows.items() for tool in TOOLS if row[tool]["notes"]]
    if notes:
        out += [""] + ["- (%s) %s: %s" % (key, tool, "; ".join(n)) for key, tool, n in notes]
    latency = {key: row for key, row in rows.items() if row.get("latency")}
    if latency:
        seconds = lambda value: "%.3f" % value if value is not None else "none"
        out += ["", "Latency: the time from the start to the first byte in the output (medians), and for the "
                "engine how many round trips (%d ms) after its mirror check's last capacity answer it came." %
                ROUND_TRIP_MS, "",
                "| Scenario | engine first byte s | aria2 first byte s | curl first byte s "
                "| engine: round trips after the mirror check |", "|---|---|---|---|---|"]
        for key, row in latency.items():
            trips = row["engine"].get("after_check_trips")
            out.append("| (%s) %s | %s | %s | %s | %s |" % (
                key, row["title"], seconds(row["engine"]["first_byte"]), seconds(row["aria2"]["first_byte"]),
                seconds(row["curl"]["first_byte"]), "%.1f" % trips if trips is not None else "unknown"))
    if resumed:
        out += ["", "Resumed downloads: the first run killed once the mirrors had sent about half the file; "
                "the second run on the same output, its time and the share of the file the mirrors sent for it.",
                "", "| Scenario | engine s | aria2 s | engine ÷ aria2 | engine fresh s | engine ÷ fresh "
                "| engine fetched | aria2 fetched "
                "| killed at (engine, aria2) | verified (engine, aria2) |", "|---|---|---|---|---|---|---|---|---|---|"]
        for key, row in resumed.items():
            out.append("| (%s) %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.1f %% | %.1f %% | %.0f %%, %.0f %% | %s, %s |" % (
                key, row["title"], row["engine"]["seconds"], row["aria2"]["seconds"], row["engine_to_aria2"],
                row.get("fresh_seconds", 0.0), row.get("engine_to_fresh", 0.0),
                100 * row["engine"]["fetched_share"], 100 * row["aria2"]["fetched_share"],
                100 * row["engine"]["killed_share"], 100 * row["aria2"]["killed_share"], row["engine"]["verified"],
                row["aria2"]["verified"]))
        notes = [(key, tool, row[tool]["notes"]) for key, row in resumed.items() for tool in RESUME_TOOLS
                 if row[tool]["notes"]]
        out += ["- (%s) %s: %s" % (key, tool, "; ".join(n)) for key, tool, n in notes]
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", required=True, help="folder of setup-download, setup-descriptor, mirror-server")
    parser.add_argument("--runs", type=int)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--scenarios", default="abcdefg")
    parser.add_argument("--work", default=None, help="folder for the files (default: the temporary folder)")
    parser.add_argument("--json", help="write the raw results here")
    parser.add_argument("--markdown", help="write the results table here")
    args = parser.parse_args()
    # Every tool goes to the loopback mirrors directly, whatever proxy the machine names.
    for name in ("http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY",
                 "HTTP_PROXY"):
        os.environ.pop(name, None)
    os.environ["GIO_USE_PROXY_RESOLVER"] = "dummy"
    runs = args.runs or (1 if args.quick else 3)
    args.runs = runs
    for tool in ("aria2c", "curl", "md5sum", "/usr/bin/time"):
        if not shutil.which(tool):
            sys.exit("download bench: %s is missing (scripts/install-deps installs it)" % tool)
    specs = scenarios(args.quick)
    info = machine()
    rows, raw = {}, {}
    for key in args.scenarios:
        raw[key] = run_scenario(key, specs[key], args, args.work)
        rows[key] = summary(key, specs[key], raw[key])
    command = "scripts/bench --download-only" + (" --quick" if args.quick else "")
    text = markdown(info, rows, runs, command)
    print(text)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(text)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(dict(machine=info, summary=rows, runs=raw), f, indent=1)
    unverified = [(k, t) for k, r in rows.items() for t in ("engine",) if not r[t]["verified"].startswith(str(runs))]
    return 1 if unverified else 0


if __name__ == "__main__":
    sys.exit(main())
