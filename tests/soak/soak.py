#!/usr/bin/env python3
"""A soak: six tovrel-node processes on loopback doing random work for a while.

    soak.py [MINUTES] [--seed N] [--binary TOVREL-NODE] [--keep]

Four nodes listen, two are port-0 nodes; the first serves its web page on a
port the system chooses, with a WebSocket client attached (the bearer token
from DATA/web-token, no Origin). For MINUTES (30 by default) the nodes, driven
through their line commands with --json, fetch lists, search, download on one
to five lines (direct, or by up request), rescan their shares with new files,
change their caps, are killed with SIGKILL and started again, and are stopped
(SIGSTOP) for longer than the stall time and let go (SIGCONT), as a peer that
vanishes without closing. The seed is printed; --seed N runs the same choices
again.

At the end, with every node up and left alone: every file in every output
folder is byte-identical to the file it was fetched from; every unfinished
download resumes to a byte-identical file; no node ended by itself; and each
node's descriptors, threads and resident memory, once the work settled, are
within a small margin of what they were after the first minute of the work. A table says
what was done and what was found; the exit code is 1 on any loss or growth.
Every wait has a deadline. Only 127.0.0.1 is used.
"""
import argparse
import base64
import json
import os
import random
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

STALL = 30  # the engine's stall time, seconds
NODES = 6
PORT_ZERO = {4, 5}
WEB_NODE = 0
FIRST_MINUTE = 60
# What "within a small margin" means after the work settled.
FD_MARGIN = 8
THREAD_MARGIN = 4
RSS_MARGIN_KB = 48 * 1024
RSS_MARGIN_RATIO = 0.25


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def proc_figures(pid):
    """(descriptors, threads, resident kB) of a process, or None once it is gone."""
    try:
        fds = len(os.listdir(f"/proc/{pid}/fd"))
        threads = rss = 0
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("Threads:"):
                    threads = int(line.split()[1])
                elif line.startswith("VmRSS:"):
                    rss = int(line.split()[1])
        return fds, threads, rss
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return None


class Node:
    """One tovrel-node process on its data folder; its JSON events are read on
    a thread of their own, so no wait depends on a buffer being filled."""

    def __init__(self, index, binary, folder, port):
        self.index = index
        self.binary = binary
        self.folder = folder
        self.port = port
        self.port_zero = index in PORT_ZERO
        self.nick = f"n{index}"
        self.proc = None
        self.events = []
        self.cond = threading.Condition()
        self.stopped_until = 0.0  # SIGSTOPped until then (monotonic)
        self.started_at = 0.0
        self.baseline = None  # figures after the run's first minute (kept across restarts)
        self.web_url = None
        self.killed_by_us = False

    def start(self):
        args = [self.binary, "--data-dir", self.folder, "--json", "--port-mapping", "off"]
        if not self.port_zero:
            args.append("--listen")
        if self.index == WEB_NODE:
            args += ["--web", "0"]
        env = dict(os.environ, TOVREL_GATEWAY="none")
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, bufsize=0, env=env)
        with self.cond:
            self.events = []
        self.started_at = time.monotonic()
        self.killed_by_us = False
        self.stopped_until = 0.0
        self.web_url = None
        threading.Thread(target=self._read, args=(self.proc,), daemon=True).start()
        started = self.wait_event(lambda e: e.get("event") == "started", 20)
        if started is None:
            raise RuntimeError(f"{self.nick} did not start:\n{self.tail()}")
        if self.index == WEB_NODE:
            page = self.wait_event(lambda e: e.get("event") == "web-page", 20)
            if page is None:
                raise RuntimeError(f"{self.nick} served no web page:\n{self.tail()}")
            self.web_url = page["url"]

    def _read(self, proc):
        pending = b""
        while True:
            try:
                chunk = os.read(proc.stdout.fileno(), 65536)
            except OSError:
                chunk = b""
            if not chunk:
                break
            pending += chunk
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                text = line.decode("utf-8", "replace")
                try:
                    event = json.loads(text)
                except ValueError:
                    event = {"event": "text", "line": text}
                with self.cond:
                    if proc is self.proc:
                        self.events.append(event)
                        self.cond.notify_all()

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def usable(self):
        return self.alive() and time.monotonic() >= self.stopped_until

    def wait_event(self, match, deadline, start=0):
        end = time.monotonic() + deadline
        with self.cond:
            while True:
                for e in self.events[start:]:
                    if match(e):
                        return e
                left = end - time.monotonic()
                if left <= 0 or not self.alive():
                    return None
                self.cond.wait(min(left, 0.5))

    def command(self, line, deadline=20):
        """Sends `line`, then `status` as a barrier; the events in between,
        or None when the node did not answer in time."""
        if not self.usable():
            return None
        with self.cond:
            mark = len(self.events)
        try:
            self.proc.stdin.write((line + "\nstatus\n").encode())
        except (BrokenPipeError, OSError):
            return None
        found = self.wait_event(lambda e: e.get("event") == "status", deadline, mark)
        if found is None:
            return None
        with self.cond:
            at = self.events.index(found, mark)
            return self.events[mark:at]

    def kill(self):
        self.killed_by_us = True
        if self.alive():
            if self.stopped_until:
                os.kill(self.proc.pid, signal.SIGCONT)
            self.proc.kill()
            self.proc.wait(10)

    def quit(self, deadline=20):
        if not self.alive():
            return self.proc.returncode if self.proc else None
        if self.stopped_until:
            os.kill(self.proc.pid, signal.SIGCONT)
            self.stopped_until = 0.0
        self.killed_by_us = True
        try:
            self.proc.stdin.write(b"quit\n")
        except (BrokenPipeError, OSError):
            pass
        try:
            return self.proc.wait(deadline)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait(10)
            return None

    def tail(self, n=15):
        with self.cond:
            return "\n".join(json.dumps(e, ensure_ascii=False) for e in self.events[-n:])


class WebSocketWatcher:
    """A WebSocket client of the web node's /ws, by hand over a socket: it
    counts the pushed text messages and answers pings."""

    def __init__(self):
        self.messages = 0
        self.opened = 0
        self.failures = []
        self.sock = None
        self.lock = threading.Lock()

    def attach(self, url, token):
        m = re.match(r"http://127\.0\.0\.1:(\d+)/", url or "")
        if not m:
            self.failures.append(f"web page at {url!r}")
            return
        port = int(m.group(1))
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=10)
            key = base64.b64encode(os.urandom(16)).decode()
            s.sendall((f"GET /ws HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
                       f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                       f"Sec-WebSocket-Version: 13\r\nAuthorization: Bearer {token}\r\n\r\n")
                      .encode())
            head = b""
            while b"\r\n\r\n" not in head and len(head) < 16384:
                chunk = s.recv(4096)
                if not chunk:
                    break
                head += chunk
            if not head.startswith(b"HTTP/1.1 101"):
                self.failures.append(f"handshake answered {head[:60]!r}")
                s.close()
                return
            rest = head.split(b"\r\n\r\n", 1)[1]
            s.settimeout(None)
        except OSError as e:
            self.failures.append(f"handshake: {e}")
            return
        with self.lock:
            self.sock = s
            self.opened += 1
        threading.Thread(target=self._read, args=(s, rest), daemon=True).start()

    def _read(self, s, buffered):
        data = buffered

        def need(n):
            nonlocal data
            while len(data) < n:
                chunk = s.recv(65536)
                if not chunk:
                    raise EOFError
                data += chunk

        try:
            while True:
                need(2)
                opcode = data[0] & 0x0F
                length = data[1] & 0x7F
                at = 2
                if length == 126:
                    need(4)
                    length = struct.unpack("!H", data[2:4])[0]
                    at = 4
                elif length == 127:
                    need(10)
                    length = struct.unpack("!Q", data[2:10])[0]
                    at = 10
                need(at + length)
                payload = data[at:at + length]
                data = data[at + length:]
                if opcode == 1:
                    with self.lock:
                        self.messages += 1
                elif opcode == 9:
                    self._send(s, 0xA, payload)
                elif opcode == 8:
                    break
        except (EOFError, OSError):
            pass

    @staticmethod
    def _send(s, opcode, payload):
        mask = os.urandom(4)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        s.sendall(bytes([0x80 | opcode, 0x80 | len(payload)]) + mask + masked)

    def close(self):
        with self.lock:
            if self.sock:
                try:
                    self.sock.close()
                except OSError:
                    pass
                self.sock = None


class Soak:
    def __init__(self, minutes, seed, binary, work):
        self.minutes = minutes
        self.seed = seed
        self.rng = random.Random(seed)
        self.binary = binary
        self.work = work
        self.nodes = []
        self.sources = {}  # file name -> (owner index, bytes)
        self.counts = {}
        self.findings = []  # (what, detail): each one fails the run
        self.notes = []
        self.ws = WebSocketWatcher()
        self.deaths = 0
        self.file_serial = 0
        self.began = 0.0

    def count(self, what, n=1):
        self.counts[what] = self.counts.get(what, 0) + n

    def fail(self, what, detail):
        self.findings.append((what, detail))
        print(f"FINDING: {what}: {detail}", flush=True)

    # ---- set-up ----------------------------------------------------------------

    def new_file(self, node, size):
        self.file_serial += 1
        name = f"x{self.seed}n{node.index}f{self.file_serial}z.bin"
        data = self.rng.randbytes(size)
        with open(os.path.join(node.folder, "share", name), "wb") as f:
            f.write(data)
        self.sources[name] = (node.index, data)
        return name

    def random_size(self):
        kind = self.rng.random()
        if kind < 0.15:
            return self.rng.randrange(0, 4096)
        if kind < 0.5:
            return self.rng.randrange(4096, 1_500_000)
        return self.rng.randrange(1_500_000, 7_000_000)

    def set_up(self):
        for i in range(NODES):
            folder = os.path.join(self.work, f"n{i}")
            os.makedirs(os.path.join(folder, "share"))
            port = 0 if i in PORT_ZERO else free_port()
            node = Node(i, self.binary, folder, port)
            with open(os.path.join(folder, "Setting.ini"), "wb") as f:
                f.write((f"[SET_SERVER]\r\nFILE_PORT={port}\r\nLINENUM=8\r\n"
                         f"PORT0={1 if i in PORT_ZERO else 0}\r\nNICKNAME=n{i}\r\n"
                         f"LINESPEED=1500000\r\n[SET_CLIENT]\r\nLINENUM=5\r\n"
                         f"LINESPEED=100000000\r\n").encode())
            for _ in range(5):
                self.new_file(node, self.random_size())
            self.nodes.append(node)
        for node in self.nodes:
            node.start()
            node.command(f"share {os.path.join(node.folder, 'share')}", 60)
        for node in self.nodes:
            for other in self.nodes:
                if other is not node and not other.port_zero:
                    node.command(f"add-node 127.0.0.1 {other.port} {other.nick}")
        self.attach_web()

    def attach_web(self):
        node = self.nodes[WEB_NODE]
        try:
            with open(os.path.join(node.folder, "web-token")) as f:
                token = f.read().strip()
        except OSError as e:
            self.fail("web token", str(e))
            return
        self.ws.close()
        self.ws.attach(node.web_url, token)

    # ---- helpers ---------------------------------------------------------------

    def registered_index(self, node, other):
        """The index of `other` among `node`'s registered nodes."""
        listing = [o for o in self.nodes if o is not node and not o.port_zero]
        return listing.index(other)

    def search(self, node, name):
        """The index of the result for file `name` on `node`, or None."""
        out = node.command(f"search {name[:-4]}")
        if not out:
            return None
        for e in out:
            if e.get("event") == "result" and e.get("file") == name:
                return e["index"]
        return None

    def download(self, node, name, lines, up, resume=False):
        index = self.search(node, name)
        if index is None:
            self.count("download: not in the fetched lists")
            return False
        way = " up" if up else ""
        out = node.command(f"download {index}{way}{' resume' if resume else ''}")
        if out is None:
            return False
        kinds = [e.get("event") for e in out]
        if "resume-choice-needed" in kinds:
            out = node.command(f"download {index}{way} resume") or []
            kinds = [e.get("event") for e in out]
        if "download-registered" not in kinds:
            self.count(f"download refused: {','.join(k for k in kinds if k) or 'nothing'}")
            return False
        for _ in range(lines - 1):
            node.command(f"download {index}{way} resume")
        self.count(f"download{' (up request)' if up else ''} on {lines} line(s)")
        return True

    # ---- the random work ---------------------------------------------------------

    def act(self):
        usable = [n for n in self.nodes if n.usable()]
        if not usable:
            return
        node = self.rng.choice(usable)
        roll = self.rng.random()
        if roll < 0.18:
            node.command("lists all")
            self.count("list fetch (lists all)")
        elif roll < 0.28:
            name = self.rng.choice(sorted(self.sources))
            node.command(f"search {name[:-4]}")
            self.count("search")
        elif roll < 0.68:
            owners = [o for o in self.nodes if o is not node and not (o.port_zero and node.port_zero)]
            owner = self.rng.choice(owners)
            names = [n for n, (i, _) in self.sources.items() if i == owner.index]
            if not names:
                return
            name = self.rng.choice(sorted(names))
            up = owner.port_zero or (not node.port_zero and self.rng.random() < 0.25)
            self.download(node, name, self.rng.randint(1, 5), up)
        elif roll < 0.76:
            self.new_file(node, self.random_size())
            node.command("rebuild-share")
            self.count("share rescanned with a new file")
        elif roll < 0.86:
            kind = self.rng.choice(["download-cap", "upload-cap"])
            value = self.rng.choice([0, 0, 300000, 1000000, 4000000])
            node.command(f"set {kind} {value}")
            self.count("cap changed")
        elif roll < 0.93:
            node.kill()
            self.count("node killed (SIGKILL) and started again")
            time.sleep(self.rng.uniform(0.2, 2.0))
            self.restart(node)
        else:
            if any(n.stopped_until for n in self.nodes):
                return
            os.kill(node.proc.pid, signal.SIGSTOP)
            node.stopped_until = time.monotonic() + STALL + 5
            self.count("node stopped (SIGSTOP) past the stall time, then SIGCONT")

    def restart(self, node):
        try:
            node.start()
        except (RuntimeError, OSError) as e:
            self.fail("restart", str(e))
            return
        if node.index == WEB_NODE:
            self.attach_web()

    def watch(self):
        """Lets stopped nodes go on, notes deaths and first-minute figures."""
        now = time.monotonic()
        for node in self.nodes:
            if node.stopped_until and now >= node.stopped_until and node.alive():
                os.kill(node.proc.pid, signal.SIGCONT)
                node.stopped_until = 0.0
            if node.proc and node.proc.poll() is not None and not node.killed_by_us:
                self.deaths += 1
                self.fail("a node ended by itself",
                          f"{node.nick} exit {node.proc.returncode}\n{node.tail()}")
                self.restart(node)
                continue
            # The first minute of the work, on a process that has been up
            # for a while (one just started again waits a little).
            if (node.baseline is None and node.alive() and not node.stopped_until and
                    self.began and now - self.began >= FIRST_MINUTE and
                    now - node.started_at >= 10):
                node.baseline = proc_figures(node.proc.pid)

    # ---- the end -----------------------------------------------------------------

    def transfers_running(self):
        busy = 0
        for node in self.nodes:
            for table in ("downloads", "uploads"):
                for e in node.command(table) or []:
                    if e.get("event") == table[:-1] and e.get("state-code") not in (
                            "complete", "incomplete", "registered", "preparing"):
                        busy += 1
        return busy

    def settle(self, deadline):
        end = time.monotonic() + deadline
        while time.monotonic() < end:
            self.watch()
            if not any(n.stopped_until for n in self.nodes) and self.transfers_running() == 0:
                return True
            time.sleep(2)
        return False

    def unfinished(self, node):
        """(name, size) of each unfinished download in `node`'s cache."""
        found = []
        cache = os.path.join(node.folder, "Cashe")
        for entry in sorted(os.listdir(cache)) if os.path.isdir(cache) else []:
            m = re.match(r"^(.*)__incomplete__(\d+)$", entry)
            if m and m.group(1) in self.sources:
                found.append((m.group(1), int(m.group(2))))
        return found

    def check_outputs(self):
        checked = 0
        for node in self.nodes:
            out = os.path.join(node.folder, "Output")
            for entry in sorted(os.listdir(out)) if os.path.isdir(out) else []:
                base = re.sub(r"\(\d+\)(\.bin)$", r"\1", entry)
                if base not in self.sources:
                    self.fail("an output file nobody shared", f"{node.nick}: {entry}")
                    continue
                with open(os.path.join(out, entry), "rb") as f:
                    if f.read() != self.sources[base][1]:
                        self.fail("an output file differs from its source", f"{node.nick}: {entry}")
                checked += 1
        return checked

    def resume_all(self):
        for node in self.nodes:
            node.command("lists all")
        time.sleep(5)
        waiting = []
        for node in self.nodes:
            for name, size in self.unfinished(node):
                owner = self.nodes[self.sources[name][0]]
                if self.download(node, name, 1, owner.port_zero, resume=True):
                    waiting.append((node, name))
                else:
                    self.fail("an unfinished download could not be resumed", f"{node.nick}: {name}")
        end = time.monotonic() + 300
        for node, name in waiting:
            path = os.path.join(node.folder, "Output", name)
            while time.monotonic() < end and (os.path.exists(os.path.join(
                    node.folder, "Cashe", f"{name}__incomplete__{len(self.sources[name][1])}"))):
                time.sleep(1)
            if not os.path.exists(path) and not any(
                    re.sub(r"\(\d+\)(\.bin)$", r"\1", e) == name
                    for e in os.listdir(os.path.join(node.folder, "Output"))):
                self.fail("a resumed download did not finish", f"{node.nick}: {name}")
        self.count("unfinished downloads resumed at the end", len(waiting))

    def run(self):
        print(f"soak: seed {self.seed}, {self.minutes:g} minutes, {NODES} nodes in {self.work}",
              flush=True)
        self.set_up()
        began = self.began = time.monotonic()
        end = began + self.minutes * 60
        while time.monotonic() < end:
            self.watch()
            self.act()
            time.sleep(self.rng.uniform(0.2, 1.5))
        self.count("work time, s", int(time.monotonic() - began))
        # Everyone up and left alone.
        for node in self.nodes:
            if node.stopped_until and node.alive():
                os.kill(node.proc.pid, signal.SIGCONT)
                node.stopped_until = 0.0
            if not node.alive():
                self.restart(node)
        for node in self.nodes:
            node.command("set download-cap 0")
            node.command("set upload-cap 0")
        if not self.settle(STALL * 4):
            self.fail("transfers still running after the work stopped", "")
        self.resume_all()
        self.settle(STALL * 2)
        self.count("output files checked byte for byte", self.check_outputs())
        for node in self.nodes:
            for name, _ in self.unfinished(node):
                self.fail("an unfinished download left", f"{node.nick}: {name}")
        time.sleep(5)
        figures = self.check_figures()
        self.watch()
        ws_messages = self.ws.messages
        if ws_messages == 0:
            self.fail("the WebSocket got no pushes", "; ".join(self.ws.failures))
        self.count("WebSocket messages received", ws_messages)
        self.count("WebSocket connections opened", self.ws.opened)
        self.ws.close()
        for node in self.nodes:
            code = node.quit()
            if code != 0:
                self.fail("a node did not quit cleanly", f"{node.nick}: exit {code}")
        self.report(figures)
        return 1 if self.findings else 0

    def check_figures(self):
        rows = []
        for node in self.nodes:
            now = proc_figures(node.proc.pid) if node.alive() else None
            base = node.baseline
            verdict = "-"
            if base and now:
                fd_ok = now[0] <= base[0] + FD_MARGIN
                th_ok = now[1] <= base[1] + THREAD_MARGIN
                rss_ok = now[2] <= base[2] * (1 + RSS_MARGIN_RATIO) + RSS_MARGIN_KB
                verdict = "ok" if fd_ok and th_ok and rss_ok else "GROWTH"
                if verdict != "ok":
                    self.fail("descriptors, threads or memory grew",
                              f"{node.nick}: {base} -> {now}")
            rows.append((node.nick, base, now, verdict))
        return rows

    def report(self, figures):
        print()
        print(f"== soak, seed {self.seed} (again: --seed {self.seed})")
        print(f"{'what was done':<58} {'count':>7}")
        for what in sorted(self.counts):
            print(f"{what:<58} {self.counts[what]:>7}")
        print()
        print(f"{'node':<6} {'fds, threads, RSS kB after 1st minute':<40} {'after settling':<28} ok")
        for nick, base, now, verdict in figures:
            print(f"{nick:<6} {str(base):<40} {str(now):<28} {verdict}")
        print()
        if self.findings:
            print(f"== {len(self.findings)} finding(s):")
            for what, detail in self.findings:
                print(f"- {what}: {detail}")
        else:
            print("== nothing lost, no node ended by itself, nothing grew")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("minutes", nargs="?", type=float, default=30.0)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--binary", default=None)
    parser.add_argument("--keep", action="store_true", help="keep the data folders")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1, 1 << 31)
    binary = args.binary or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                         "build-test", "src", "tovrel-node")
    binary = os.path.abspath(binary)
    if not os.access(binary, os.X_OK):
        print(f"soak: no tovrel-node at {binary}")
        return 2
    work = tempfile.mkdtemp(prefix="tovrel-soak-")
    soak = Soak(args.minutes, seed, binary, work)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        return soak.run()
    finally:
        for node in soak.nodes:
            if node.proc and node.proc.poll() is None:
                if node.stopped_until:
                    os.kill(node.proc.pid, signal.SIGCONT)
                node.proc.kill()
                try:
                    node.proc.wait(10)
                except subprocess.TimeoutExpired:
                    pass
        soak.ws.close()
        if args.keep:
            print(f"data folders kept in {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
