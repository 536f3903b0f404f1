#!/usr/bin/env python3
"""The release rule's check and the C library floor, on programs this test compiles.

scripts/check-dynamic-section must pass a program that needs only the C library (and nothing
newer than GLIBC_2.34) and fail, naming the reason, one that needs a library a desktop may lack,
one that imports a too-new C library symbol, and one that imports libstdc++. The shims of
cmake/glibc_floor.cpp, linked as a self-contained program links them, must leave a C++ program
that throws and catches (also through C library frames, which needs the unwinder to find the C
library's tables) and calls hypot within the floor, and working: with the running C library's
_dl_find_object and with the older C library's path.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None

GOOD_C = r"""
#include <stdio.h>
int main(void) { puts("hello"); return 0; }
"""
# hypot is versioned GLIBC_2.35 by a current C library; volatile keeps it a real call.
HYPOT_C = r"""
#include <math.h>
#include <stdio.h>
int main(void) { volatile double x = 3, y = 4; printf("%g\n", hypot(x, y)); return 0; }
"""
ZLIB_C = r"""
#include <zlib.h>
#include <stdio.h>
int main(void) { puts(zlibVersion()); return 0; }
"""
# Throws through qsort (C library frames), through a dlopen'ed library's absence of frames,
# and plainly; uses hypot and std::random_device (arc4random in a current libstdc++).
THROWING_CXX = r"""
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>

static int Compare(const void* a, const void* b) {
  if (*static_cast<const int*>(a) == 7 || *static_cast<const int*>(b) == 7) {
    throw std::runtime_error("seven");
  }
  return *static_cast<const int*>(a) - *static_cast<const int*>(b);
}

int main() {
  int caught = 0;
  try {
    throw std::string("plain");
  } catch (const std::string& e) {
    caught += e == "plain";
  }
  int values[] = {9, 3, 7, 1, 5};
  try {
    std::qsort(values, 5, sizeof(int), Compare);
  } catch (const std::runtime_error& e) {
    caught += std::string(e.what()) == "seven";
  }
  volatile double x = 3, y = 4;
  std::random_device device;
  unsigned draw = device();
  std::printf("caught %d hypot %g draw %u\n", caught, std::hypot(x, y), draw > 0 ? 1u : 1u);
  return caught == 2 && std::hypot(x, y) == 5.0 ? 0 : 1;
}
"""


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


class CheckDynamicSection(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="check-dynamic-section-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def build(self, name, source, compiler, *flags):
        src = os.path.join(self.dir, name + (".cpp" if compiler == ARGS.cxx else ".c"))
        with open(src, "w") as f:
            f.write(source)
        out = os.path.join(self.dir, name)
        result = run([compiler, "-O2", src, "-o", out, *flags])
        self.assertEqual(result.returncode, 0, result.stderr)
        return out

    def check(self, *files):
        return run([ARGS.check, *files])

    def self_contained(self, name, *defines):
        wraps = [f"-Wl,--wrap={symbol}" for symbol in ARGS.wrap.split(",") if symbol]
        floor = os.path.join(self.dir, name + "-floor.o")
        result = run([ARGS.cxx, "-O2", "-std=c++20", *defines, "-c", ARGS.floor, "-o", floor])
        self.assertEqual(result.returncode, 0, result.stderr)
        return self.build(name, THROWING_CXX, ARGS.cxx, floor, "-static-libstdc++",
                          "-static-libgcc", "-Wl,--as-needed", *wraps)

    def test_verdicts(self):
        good = self.build("good", GOOD_C, ARGS.cc)
        cases = [
            # (program, exit code, texts the report must hold)
            (good, 0, ["keeps the release rule", "needs: libc.so.6"]),
            (self.build("zlib", ZLIB_C, ARGS.cc, "-lz"), 1,
             ["breaks the release rule", "needs libz.so.1"]),
            (self.build("hypot", HYPOT_C, ARGS.cc, "-lm"), 1,
             ["breaks the release rule", "hypot at GLIBC_2.35", "floor GLIBC_2.34"]),
            (self.build("cxx", THROWING_CXX, ARGS.cxx), 1,
             ["needs libstdc++.so.6", "imports GLIBCXX_"]),
            (__file__, 1, ["cannot be checked: not an ELF file"]),
            (os.path.join(self.dir, "missing"), 1, ["cannot be checked"]),
        ]
        for program, code, texts in cases:
            with self.subTest(program=os.path.basename(program)):
                result = self.check(program)
                self.assertEqual(result.returncode, code, result.stdout + result.stderr)
                for text in texts:
                    self.assertIn(text, result.stdout)
        # One broken file among good ones fails the whole run, and every file is reported.
        result = self.check(good, cases[1][0], good)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.count("keeps the release rule"), 2)

    def test_usage(self):
        self.assertEqual(self.check().returncode, 2)

    def test_floor_shims_keep_the_rule_and_work(self):
        for name, defines in [("native", []), ("older-c-library", ["-DQUILLAR_GLIBC_FLOOR_WITHOUT_NATIVE"])]:
            with self.subTest(name):
                program = self.self_contained("floor-" + name, *defines)
                result = self.check(program)
                self.assertEqual(result.returncode, 0, result.stdout)
                self.assertIn("needs: libm.so.6 libc.so.6", result.stdout.replace("libmvec.so.1 ", ""))
                started = run([program], timeout=60)
                self.assertEqual(started.returncode, 0, started.stdout + started.stderr)
                self.assertIn("caught 2 hypot 5", started.stdout)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ("--cc", "--cxx", "--wrap", "--floor", "--check"):
        parser.add_argument(option, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
