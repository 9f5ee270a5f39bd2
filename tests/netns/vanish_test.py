#!/usr/bin/env python3
"""A peer that vanishes without closing, in the middle of a download.

Two network namespaces made here and removed at the end, also on failure,
joined by one veth pair:

    up (10.78.0.1) --- down (10.78.0.2)

The node in "up" shares a file and sends at 1 MB/s; the node in "down"
fetches its list and downloads the file. A few seconds in, nftables in "up"
drops every packet both ways: no FIN, no RST reaches either side, as when a
cable is pulled. The download must end unfinished with "相手側の応答が途絶えました"
(1014) within the stall time (30 s) and a margin, and the upload must end too.
Once the link is back, the same download resumes and the file arrives
byte-identical.

    vanish_test.py TOVREL-NODE      the test (root; exit 77 = skipped)
"""
import json
import os
import random
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
UP_ADDR, DOWN_ADDR = "10.78.0.1", "10.78.0.2"
PORT = 4466
STALL = 30
MARGIN = 15
SILENT = 1014


def skip(why):
    print(f"SKIPPED: {why}")
    sys.exit(SKIP)


def run(*cmd, check=True):
    return subprocess.run(cmd, check=check, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True)


class Node:
    """A tovrel-node in a namespace, driven through its standard input. Its
    output is read straight from the pipe and cut into lines here: a line
    already read into a file object's buffer would never wake select()."""

    def __init__(self, ns, binary, folder, *args):
        self.name = os.path.basename(folder)
        env = dict(os.environ, TOVREL_GATEWAY="none")
        self.proc = subprocess.Popen(["ip", "netns", "exec", ns, binary, "--data-dir", folder,
                                      "--json", *args], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, bufsize=0,
                                     env=env)
        self.events = []
        self.pending = b""

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode())

    def next_event(self, end):
        """The next event, or None once `end` (monotonic) passed or the output ended."""
        while b"\n" not in self.pending:
            left = end - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if not ready:
                return None
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                return None
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        text = line.decode("utf-8", "replace")
        try:
            return json.loads(text)
        except ValueError:
            return {"event": "text", "line": text}

    def wait_for(self, kind, match=lambda e: True, deadline=30):
        end = time.monotonic() + deadline
        for e in self.events:
            if e.get("event") == kind and match(e):
                self.events.remove(e)
                return e
        while True:
            event = self.next_event(end)
            if event is None:
                break
            if event.get("event") == kind and match(event):
                return event
            self.events.append(event)
        raise AssertionError(f"{self.name}: no {kind} within {deadline} s; events so far:\n" +
                             "\n".join(json.dumps(e, ensure_ascii=False) for e in self.events[-40:]))

    def stop(self, deadline=20):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(deadline)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        return self.proc.returncode


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    binary = os.path.abspath(sys.argv[1])
    if os.geteuid() != 0:
        skip("network namespaces need root")
    for tool in ("ip", "nft"):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed")
    tag = f"{os.getpid() % 100000}"
    up_ns, down_ns = f"tvvu{tag}", f"tvvd{tag}"
    made = []
    procs = []
    work = tempfile.mkdtemp(prefix="tovrel-vanish-")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        for ns in (up_ns, down_ns):
            if run("ip", "netns", "add", ns, check=False).returncode != 0:
                skip(f"cannot make network namespace {ns}")
            made.append(ns)
        run("ip", "link", "add", "eth0", "netns", up_ns, "type", "veth", "peer", "eth0", "netns",
            down_ns)
        for ns, addr in ((up_ns, UP_ADDR), (down_ns, DOWN_ADDR)):
            run("ip", "-n", ns, "link", "set", "lo", "up")
            run("ip", "-n", ns, "addr", "add", f"{addr}/24", "dev", "eth0")
            run("ip", "-n", ns, "link", "set", "eth0", "up")
        # Nothing is routed out of either namespace: only the other end is reachable.
        for ns in made:
            if run("ip", "-n", ns, "route", "get", "198.51.100.9", check=False).returncode == 0:
                raise AssertionError(f"namespace {ns} has a route out")

        up_dir = os.path.join(work, "up")
        share = os.path.join(up_dir, "share")
        os.makedirs(share)
        payload = random.Random(11).randbytes(20 * 1000 * 1000 + 123)
        with open(os.path.join(share, "cable.bin"), "wb") as f:
            f.write(payload)
        with open(os.path.join(up_dir, "Setting.ini"), "w") as f:
            f.write(f"[SET_SERVER]\r\nFILE_PORT={PORT}\r\nNICKNAME=up\r\nLINESPEED=1000000\r\n")
        up = Node(up_ns, binary, up_dir, "--listen", "--port-mapping", "off")
        procs.append(up.proc)
        up.send(f"share {share}")
        up.wait_for("share")

        down_dir = os.path.join(work, "down")
        os.makedirs(os.path.join(down_dir, "out"))
        with open(os.path.join(down_dir, "Setting.ini"), "w") as f:
            f.write(f"[SET_SERVER]\r\nFILE_PORT={PORT}\r\nNICKNAME=down\r\n"
                    f"[SET_CLIENT]\r\nFOLDER={os.path.join(down_dir, 'out')}/\r\n")
        down = Node(down_ns, binary, down_dir, "--port-mapping", "off")
        procs.append(down.proc)
        down.wait_for("started")
        down.send(f"add-node {UP_ADDR} {PORT} up")
        down.send("lists 0")
        down.wait_for("list-arrived", lambda e: e.get("files") == 1, deadline=30)
        down.send("search cable")
        down.wait_for("result", lambda e: e.get("file") == "cable.bin")
        down.send("download 0")
        down.wait_for("download-started", lambda e: e.get("file") == "cable.bin", deadline=30)
        up.wait_for("upload-started", deadline=30)
        time.sleep(3)

        # The cable is pulled: every packet dropped in "up", both ways.
        rules = os.path.join(work, "cut.nft")
        with open(rules, "w") as f:
            f.write("table inet cut {\n"
                    "  chain in { type filter hook input priority -10; policy drop; }\n"
                    "  chain out { type filter hook output priority -10; policy drop; }\n"
                    "}\n")
        run("ip", "netns", "exec", up_ns, "nft", "-f", rules)
        cut = time.monotonic()
        ended = down.wait_for("download-incomplete", lambda e: e.get("file") == "cable.bin",
                              deadline=STALL + MARGIN)
        took = time.monotonic() - cut
        if ended.get("error") != SILENT:
            raise AssertionError(f"the download ended with {ended}, not error {SILENT}")
        if ended.get("message") != "相手側の応答が途絶えました":
            raise AssertionError(f"the download's message is {ended.get('message')!r}")
        if not 0 < ended.get("position", 0) < len(payload):
            raise AssertionError(f"the download ended at {ended.get('position')}")
        if os.path.exists(os.path.join(down_dir, "out", "cable.bin")):
            raise AssertionError("an unfinished file reached the output folder")
        print(f"download ended {took:.1f} s after the cut at {ended['position']} bytes: "
              f"{ended['message']}")
        upload = up.wait_for("upload-incomplete",
                             deadline=STALL + MARGIN - took + 5)
        print(f"upload ended too: error {upload.get('error')} {upload.get('message')}")

        # The cable is back: the same download resumes to the whole file.
        run("ip", "netns", "exec", up_ns, "nft", "delete", "table", "inet", "cut")
        down.send("download 0 resume")
        down.wait_for("download-completed", lambda e: e.get("file") == "cable.bin", deadline=120)
        with open(os.path.join(down_dir, "out", "cable.bin"), "rb") as f:
            if f.read() != payload:
                raise AssertionError("the resumed file differs from the shared one")
        print("resumed after the link came back: byte-identical")
        down.send("quit")
        if down.stop() != 0 or up.stop() != 0:
            raise AssertionError("a node did not stop cleanly")
        print("a peer that vanished: noticed within the stall time, resumed byte-identical")
        return 0
    except (AssertionError, subprocess.CalledProcessError) as e:
        print(f"FAILED: {e}")
        return 1
    finally:
        for p in procs:
            if p.poll() is None:
                p.kill()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    pass
        for ns in made:
            run("ip", "netns", "del", ns, check=False)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
