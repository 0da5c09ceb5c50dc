#!/usr/bin/env python3
"""Writes a synthetic multi-node installation for timing nodediff.

usage: make_installation.py DIR NODES LINES [--short] [--long] [--data FILE]

DIR gets NODE1 .. NODEn, each with a PCBOARD.DAT of LINES settings-like lines
of 10 to 70 characters with CR LF line ends, where a few lines (every 97th,
and the node-number line) differ from node to node; nodediff.cfg naming them;
and nodediff.dat, a copy of FILE or generated descriptions. --short makes the
last node one line shorter, --long makes every 50th line 300 characters long.
The same seed always writes the same bytes.
"""
import argparse
import os
import random


def main():
    p = argparse.ArgumentParser()
    p.add_argument("dir")
    p.add_argument("nodes", type=int)
    p.add_argument("lines", type=int)
    p.add_argument("--short", action="store_true")
    p.add_argument("--long", action="store_true")
    p.add_argument("--data")
    a = p.parse_args()

    rng = random.Random(1995)
    alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\\:._-"
    base = []
    for n in range(1, a.lines + 1):
        if a.long and n % 50 == 0:
            base.append("".join(rng.choice(alphabet) for _ in range(300)))
        else:
            base.append("".join(rng.choice(alphabet) for _ in range(rng.randint(10, 70))))

    a.dir = os.path.abspath(a.dir)
    os.makedirs(a.dir, exist_ok=True)
    config = []
    for node in range(1, a.nodes + 1):
        lines = list(base)
        for n in range(97, a.lines + 1, 97):
            lines[n - 1] = "C:\\PCB\\NODE%d\\WORK%d\\" % (node, n)
        if a.lines >= 91:
            lines[90] = str(node)
        if a.short and node == a.nodes:
            lines = lines[:-1]
        d = os.path.join(a.dir, "NODE%d" % node)
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "PCBOARD.DAT"), "wb") as f:
            f.write("".join(line + "\r\n" for line in lines).encode("ascii"))
        config.append("%d:%s" % (node, os.path.join(d, "PCBOARD.DAT")))
    with open(os.path.join(a.dir, "nodediff.cfg"), "w") as f:
        f.write("\n".join(config) + "\n")
    with open(os.path.join(a.dir, "nodediff.dat"), "wb") as f:
        if a.data:
            with open(a.data, "rb") as src:
                f.write(src.read())
        else:
            f.write("".join("Setting number %d of the board\n" % n for n in range(1, a.lines + 1)).encode())


if __name__ == "__main__":
    main()
