#!/usr/bin/env python3
"""A peer that vanishes without closing (no FIN, no RST: a cable pulled).

Two network namespaces made here and removed at the end, also on failure,
joined by one veth pair:

    up (10.78.0.1) --- down (10.78.0.2)

The link is cut by nftables in "up", which drops every packet both ways.
Each case starts nodes of its own on fresh data folders:

  download     The node in "up" shares a file and sends at 1 MB/s; the node in
               "down" fetches its list and downloads the file. A few seconds
               in, the link is cut. The download must end unfinished with
               "相手側の応答が途絶えました" (1014) within the stall time (30 s)
               and a margin, and the upload must end too. Once the link is
               back, the same download resumes and the file arrives
               byte-identical.
  up-request   The same with an up request: the node in "up" is a port-0 node
               (it accepts no connection); it opens a control connection to the
               listening node in "down" and pushes its list, and the node in
               "down" asks it over that connection to connect out and push the
               file. The link is cut mid-transfer: the download ends with 1014
               within the stall time and a margin, the push ends too, and once
               the link is back the download resumes, again as an up request,
               byte-identical.
  idle         The node in "down" holds an open control connection to the node
               in "up", with nothing transferring. Once the link is cut, both
               must end it within the keep-alive's time (120 s of silence,
               judged every 30 s) and a margin, and show the node as closed
               with 1014; once the link is back, the node is connected again.

    vanish_test.py TOVREL-NODE [CASE ...]   the cases (all without one; root;
                                            exit 77 = skipped)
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
STALL = 30            # a line that hears nothing for this long ends (CBaseSock::kStallMs)
CTRL_SILENCE = 120    # a control connection silent for longer ends (CCtrlMsgSock::kSilenceMs)
KEEP_ALIVE = 30       # ... judged by the keep-alive every this often (CEngineHub::kTick2Ms)
MARGIN = 15
SILENT = 1014
SILENT_TEXT = "相手側の応答が途絶えました"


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

    def failure(self, what, deadline):
        return AssertionError(f"{self.name}: no {what} within {deadline:.0f} s; events so far:\n" +
                              "\n".join(json.dumps(e, ensure_ascii=False)
                                        for e in self.events[-40:]))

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
        raise self.failure(kind, deadline)

    def forget(self, kind):
        """Drops the events of `kind` already read, so the next wait_for
        takes a new one."""
        self.events = [e for e in self.events if e.get("event") != kind]

    def table(self, command, kind, deadline=10):
        """The rows `command` prints as `kind` events, up to its end."""
        self.send(command)
        end = time.monotonic() + deadline
        rows = []
        while True:
            event = self.next_event(end)
            if event is None:
                raise self.failure(f"end of the {kind} table", deadline)
            if event.get("event") == kind:
                rows.append(event)
            elif event.get("event") == "end" and event.get("table") == kind:
                return rows
            else:
                self.events.append(event)

    def stop(self, deadline=20):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(deadline)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        return self.proc.returncode


class Link:
    """The two namespaces, their veth pair, the nodes started in them and a
    work folder; everything goes at close(), also after a failure."""

    def __init__(self, binary):
        self.binary = binary
        tag = f"{os.getpid() % 100000}"
        self.up_ns, self.down_ns = f"tvvu{tag}", f"tvvd{tag}"
        self.made = []
        self.nodes = []
        self.work = tempfile.mkdtemp(prefix="tovrel-vanish-")

    def open(self):
        for ns in (self.up_ns, self.down_ns):
            if run("ip", "netns", "add", ns, check=False).returncode != 0:
                skip(f"cannot make network namespace {ns}")
            self.made.append(ns)
        run("ip", "link", "add", "eth0", "netns", self.up_ns, "type", "veth", "peer", "eth0",
            "netns", self.down_ns)
        for ns, addr in ((self.up_ns, UP_ADDR), (self.down_ns, DOWN_ADDR)):
            run("ip", "-n", ns, "link", "set", "lo", "up")
            run("ip", "-n", ns, "addr", "add", f"{addr}/24", "dev", "eth0")
            run("ip", "-n", ns, "link", "set", "eth0", "up")
        # Nothing is routed out of either namespace: only the other end is reachable.
        for ns in self.made:
            if run("ip", "-n", ns, "route", "get", "198.51.100.9", check=False).returncode == 0:
                raise AssertionError(f"namespace {ns} has a route out")

    def folder(self, name, settings, share=None):
        """A fresh data folder with `settings` as its Setting.ini (lines
        joined with CR LF), and a shared folder holding `share` (name ->
        bytes) when given."""
        path = os.path.join(self.work, name)
        os.makedirs(path)
        if share is not None:
            os.makedirs(os.path.join(path, "share"))
            for file, data in share.items():
                with open(os.path.join(path, "share", file), "wb") as f:
                    f.write(data)
        with open(os.path.join(path, "Setting.ini"), "w") as f:
            f.write("".join(line + "\r\n" for line in settings))
        return path

    def start(self, ns, folder, *args):
        node = Node(ns, self.binary, folder, "--port-mapping", "off", *args)
        self.nodes.append(node)
        node.wait_for("started")
        return node

    def cut(self):
        """The cable is pulled: every packet dropped in "up", both ways."""
        rules = os.path.join(self.work, "cut.nft")
        with open(rules, "w") as f:
            f.write("table inet cut {\n"
                    "  chain in { type filter hook input priority -10; policy drop; }\n"
                    "  chain out { type filter hook output priority -10; policy drop; }\n"
                    "}\n")
        run("ip", "netns", "exec", self.up_ns, "nft", "-f", rules)
        return time.monotonic()

    def restore(self):
        run("ip", "netns", "exec", self.up_ns, "nft", "delete", "table", "inet", "cut")

    def stop_nodes(self):
        for node in self.nodes:
            node.send("quit")
        codes = []
        for node in self.nodes:
            try:
                node.proc.wait(10)
            except subprocess.TimeoutExpired:
                pass
            codes.append(node.stop())
        self.nodes = []
        if any(code != 0 for code in codes):
            raise AssertionError(f"a node did not stop cleanly: exit codes {codes}")

    def close(self):
        for node in self.nodes:
            if node.proc.poll() is None:
                node.proc.kill()
                try:
                    node.proc.wait(10)
                except subprocess.TimeoutExpired:
                    pass
        for ns in self.made:
            run("ip", "netns", "del", ns, check=False)
        shutil.rmtree(self.work, ignore_errors=True)


def payload(seed):
    return random.Random(seed).randbytes(20 * 1000 * 1000 + 123)


def expect_silent_end(event, what, size):
    """A transfer that ended unfinished with 1014 after some of its bytes."""
    if event.get("error") != SILENT:
        raise AssertionError(f"the {what} ended with {event}, not error {SILENT}")
    if event.get("message") != SILENT_TEXT:
        raise AssertionError(f"the {what}'s message is {event.get('message')!r}")
    if not 0 < event.get("position", 0) < size:
        raise AssertionError(f"the {what} ended at {event.get('position')}")


def only_row(rows, what):
    if len(rows) != 1:
        raise AssertionError(f"{what}: {len(rows)} rows instead of one: {rows}")
    return rows[0]


def expect_file(folder, data):
    with open(os.path.join(folder, "out", "cable.bin"), "rb") as f:
        if f.read() != data:
            raise AssertionError("the resumed file differs from the shared one")


def case_download(link):
    data = payload(11)
    up_dir = link.folder("up", ["[SET_SERVER]", f"FILE_PORT={PORT}", "NICKNAME=up",
                                "LINESPEED=1000000"], {"cable.bin": data})
    up = link.start(link.up_ns, up_dir, "--listen")
    up.send(f"share {os.path.join(up_dir, 'share')}")
    up.wait_for("share")

    down_dir = link.folder("down", ["[SET_SERVER]", f"FILE_PORT={PORT}", "NICKNAME=down",
                                    "[SET_CLIENT]", f"FOLDER={link.work}/down/out/"])
    os.makedirs(os.path.join(down_dir, "out"))
    down = link.start(link.down_ns, down_dir)
    down.send(f"add-node {UP_ADDR} {PORT} up")
    down.send("lists 0")
    down.wait_for("list-arrived", lambda e: e.get("files") == 1, deadline=30)
    down.send("search cable")
    down.wait_for("result", lambda e: e.get("file") == "cable.bin")
    down.send("download 0")
    down.wait_for("download-started", lambda e: e.get("file") == "cable.bin", deadline=30)
    up.wait_for("upload-started", deadline=30)
    time.sleep(3)

    cut = link.cut()
    ended = down.wait_for("download-incomplete", lambda e: e.get("file") == "cable.bin",
                          deadline=STALL + MARGIN)
    took = time.monotonic() - cut
    expect_silent_end(ended, "download", len(data))
    if os.path.exists(os.path.join(down_dir, "out", "cable.bin")):
        raise AssertionError("an unfinished file reached the output folder")
    print(f"download ended {took:.1f} s after the cut at {ended['position']} bytes: "
          f"{ended['message']}")
    upload = up.wait_for("upload-incomplete", deadline=STALL + MARGIN - took + 5)
    print(f"upload ended too: error {upload.get('error')} {upload.get('message')}")

    # The cable is back: the same download resumes to the whole file.
    link.restore()
    down.send("download 0 resume")
    down.wait_for("download-completed", lambda e: e.get("file") == "cable.bin", deadline=120)
    expect_file(down_dir, data)
    print("resumed after the link came back: byte-identical")


def case_up_request(link):
    data = payload(12)
    # The uploader accepts no connection: it reaches the downloader.
    up_dir = link.folder("up", ["[SET_SERVER]", f"FILE_PORT={PORT}", "PORT0=1", "NICKNAME=up",
                                "LINESPEED=1000000"], {"cable.bin": data})
    up = link.start(link.up_ns, up_dir)
    up.send(f"share {os.path.join(up_dir, 'share')}")
    up.wait_for("share")

    down_dir = link.folder("down", ["[SET_SERVER]", f"FILE_PORT={PORT}", "NICKNAME=down",
                                    "[SET_CLIENT]", f"FOLDER={link.work}/down/out/"])
    os.makedirs(os.path.join(down_dir, "out"))
    down = link.start(link.down_ns, down_dir, "--listen")
    up.send(f"add-node {DOWN_ADDR} {PORT} down")
    up.send("lists 0")
    # The port-0 node's list arrives pushed over a connection it opened.
    down.wait_for("list-arrived", lambda e: e.get("files") == 1, deadline=30)
    down.send("search cable")
    down.wait_for("result", lambda e: e.get("file") == "cable.bin")
    down.send("download 0 up")
    down.wait_for("download-registered", lambda e: e.get("mode") == "up-request")
    down.wait_for("download-started", lambda e: e.get("file") == "cable.bin", deadline=30)
    up.wait_for("upload-started", deadline=30)
    time.sleep(3)

    cut = link.cut()
    ended = down.wait_for("download-incomplete", lambda e: e.get("file") == "cable.bin",
                          deadline=STALL + MARGIN)
    took = time.monotonic() - cut
    expect_silent_end(ended, "download", len(data))
    if os.path.exists(os.path.join(down_dir, "out", "cable.bin")):
        raise AssertionError("an unfinished file reached the output folder")
    print(f"up request ended {took:.1f} s after the cut at {ended['position']} bytes: "
          f"{ended['message']}")
    push = up.wait_for("upload-incomplete", deadline=STALL + MARGIN - took + 5)
    print(f"the push ended too: error {push.get('error')} {push.get('message')}")

    # The cable is back. The control connection's bytes sent during the cut
    # leave at TCP's next retransmission; a size question and its answer
    # (and the list pushed after it) show it carries both ways again before
    # the up request is sent anew.
    link.restore()
    back = time.monotonic()
    up.forget("size-answer")
    down.forget("list-arrived")
    up.forget("upload-started")
    up.send("lists 0")
    up.wait_for("size-answer", deadline=90)
    print(f"the control connection answered {time.monotonic() - back:.1f} s after the link "
          "came back")
    down.wait_for("list-arrived", lambda e: e.get("files") == 1, deadline=30)
    down.send("search cable")
    down.wait_for("result", lambda e: e.get("file") == "cable.bin")
    down.send("download 0 up resume")
    down.wait_for("download-registered", lambda e: e.get("mode") == "up-request")
    up.wait_for("upload-started", deadline=30)
    down.wait_for("download-completed", lambda e: e.get("file") == "cable.bin", deadline=120)
    expect_file(down_dir, data)
    print("resumed as an up request after the link came back: byte-identical")


def case_idle(link):
    up_dir = link.folder("up", ["[SET_SERVER]", f"FILE_PORT={PORT}", "NICKNAME=up"],
                         {"a.txt": b"up's file\n"})
    up = link.start(link.up_ns, up_dir, "--listen")
    up.send(f"share {os.path.join(up_dir, 'share')}")
    up.wait_for("share")
    down_dir = link.folder("down", ["[SET_SERVER]", f"FILE_PORT={PORT}", "NICKNAME=down"],
                           {"b.txt": b"down's file\n"})
    down = link.start(link.down_ns, down_dir)
    down.send(f"share {os.path.join(down_dir, 'share')}")
    down.wait_for("share")

    down.send(f"add-node {UP_ADDR} {PORT} up")
    down.send("lists 0")
    # Both lists have crossed: only the control connection is left, idle.
    down.wait_for("list-arrived", lambda e: e.get("files") == 1, deadline=30)
    up.wait_for("list-arrived", lambda e: e.get("files") == 1, deadline=30)
    row = only_row(down.table("nodes", "node"), "nodes")
    if row.get("connection") != "open":
        raise AssertionError(f"the control connection is not open: {row}")
    row = only_row(up.table("connected", "connected-node"), "connected")
    if row.get("connection") != "open":
        raise AssertionError(f"the connected node is not open: {row}")

    cut = link.cut()
    # The silence is counted from the peer's last ping, which came at most a
    # keep-alive period before the cut.
    bound = CTRL_SILENCE + KEEP_ALIVE + MARGIN
    closed = down.wait_for("node-closed", deadline=bound)
    took = time.monotonic() - cut
    if closed.get("error") != SILENT or closed.get("message") != SILENT_TEXT:
        raise AssertionError(f"the registered node closed with {closed}, not error {SILENT}")
    print(f"the idle control connection ended {took:.1f} s after the cut: {closed['message']}")
    row = only_row(down.table("nodes", "node"), "nodes")
    if row.get("connection") != "closed" or row.get("error") != SILENT:
        raise AssertionError(f"the registered node shows {row}")
    other = up.wait_for("connected-node-closed", deadline=max(bound - took, 0) + 5)
    if other.get("error") != SILENT:
        raise AssertionError(f"the other side closed with {other}, not error {SILENT}")
    print(f"the other side ended it too: {other['message']}")

    # The cable is back: asked again, the node connects and the lists cross.
    link.restore()
    down.forget("node-open")
    down.send("lists 0")
    down.wait_for("node-open", deadline=30)
    down.wait_for("list-arrived", lambda e: e.get("files") == 1, deadline=30)
    row = only_row(down.table("nodes", "node"), "nodes")
    if row.get("connection") != "open" or row.get("error") != 0:
        raise AssertionError(f"the registered node shows {row} after the link came back")
    print("connected again after the link came back")


CASES = {"download": case_download, "up-request": case_up_request, "idle": case_idle}


def main():
    names = sys.argv[2:] or list(CASES)
    if len(sys.argv) < 2 or any(name not in CASES for name in names):
        print(__doc__)
        return 2
    binary = os.path.abspath(sys.argv[1])
    if os.geteuid() != 0:
        skip("network namespaces need root")
    for tool in ("ip", "nft"):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    for name in names:
        link = Link(binary)
        try:
            link.open()
            print(f"--- {name}")
            CASES[name](link)
            link.stop_nodes()
        except (AssertionError, subprocess.CalledProcessError) as e:
            print(f"FAILED ({name}): {e}")
            return 1
        finally:
            link.close()
    print(f"a peer that vanished, passed: {', '.join(names)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
