#!/usr/bin/env python3
"""Writes the descriptor embedded in the setup (resources/XML/501 and 502).

The real full installer of this release is not part of the source tree, so the digests stand
for a deterministic pseudo-random file of the release's size: Python's Mersenne Twister seeded
with SEED, one 1 MiB piece at a time (random.Random(SEED).randbytes). The same seed and size
always give the same file, so the digests can be checked again; nothing downloads this file.

The URLs: nine numbered mirror hosts and, last, the maker's main download host (the deployment
value download_host, the one content-network URL), all with the same path.

usage: make_shipped_descriptor.py [--size N] [--seed N] [--download-host HOST] OUTPUT...
"""
import argparse
import hashlib
import random

PIECE = 1048576


def digests(size, seed):
    rng = random.Random(seed)
    whole = hashlib.md5()
    pieces = []
    left = size
    while left > 0:
        piece = rng.randbytes(min(PIECE, left))
        whole.update(piece)
        pieces.append(hashlib.md5(piece).hexdigest().upper())
        left -= len(piece)
    return whole.hexdigest().upper(), pieces


def descriptor(size, whole, pieces, download_host, version):
    directory = "quillar-%s-x64-%s" % (version, whole[:8].lower())
    name = "%s/quillar-%s-x64-full.exe" % (directory, version)
    hosts = ["mirror%d.corvanta.com" % i for i in range(1, 10)] + [download_host]
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             '<download version="1" size="%d" name="%s">' % (size, name),
             '\t<url size="%d">' % len(hosts)]
    for i, host in enumerate(hosts):
        lines.append('\t\t<item_%d value="https://%s/download/%s"/>' % (i, host, name))
    lines.append('\t</url>')
    lines.append('\t<hash size="%d">' % (len(pieces) + 1))
    for i, digest in enumerate([whole] + pieces):
        lines.append('\t\t<item_%d value="%s"/>' % (i, digest))
    lines.append('\t</hash>')
    lines.append('</download>')
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", type=int, default=587405464)
    parser.add_argument("--seed", type=int, default=1226)
    parser.add_argument("--version", default="1.2.2.6")
    parser.add_argument("--download-host", default="download.corvanta.com")
    parser.add_argument("outputs", nargs="+")
    args = parser.parse_args()
    whole, pieces = digests(args.size, args.seed)
    text = descriptor(args.size, whole, pieces, args.download_host, args.version)
    for path in args.outputs:
        with open(path, "w", encoding="utf-8", newline="\n") as out:
            out.write(text)


if __name__ == "__main__":
    main()
