#!/usr/bin/env python3
"""Two homes on one network find each other through their DNS-SD responders.

Two network namespaces made here and removed at the end, also on failure,
joined by one veth pair whose ends are called lan0, as a home's network card:

    a (10.77.0.1) --- b (10.77.0.2)

Each namespace has its own D-Bus system bus (a dbus-daemon on a private
socket) and its own avahi-daemon on it, in a mount namespace of its own so
their /run/avahi-daemon differ. DBUS_SYSTEM_BUS_ADDRESS points each daemon,
each node and avahi-browse at their namespace's bus.

- Node A listens and shares a file; node B (listening too) lists A nearby
  within 5 s with A's address in A's namespace, and never lists itself;
  avahi-browse in B's namespace shows A.
- Services that are not nodes' (port 0, a nickname with a control character)
  published with avahi-publish in A's namespace are never listed by B.
- B registers A through its nearby list, fetches A's list and downloads the
  file byte-identical.
- B's avahi-daemon stops: B says nearby-unavailable (once) and loses A; it
  starts again: B finds A again without a restart.
- A stops listening: B's nearby list drops A within 10 s.

    nearby_test.py TOVREL-NODE      the test (root; exit 77 = skipped)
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
A_ADDR, B_ADDR = "10.77.0.1", "10.77.0.2"
PORT_A, PORT_B = 4471, 4472
NICK_A, NICK_B = "ノードA", "ノードB"

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
  <includedir>/usr/share/dbus-1/system.d</includedir>
</busconfig>
"""

AVAHI_CONFIG = """[server]
host-name={host}
use-ipv4=yes
use-ipv6=no
allow-interfaces=lan0
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000

[wide-area]
enable-wide-area=no

[publish]
publish-workstation=no
publish-hinfo=no
publish-addresses=yes
"""


def skip(why):
    print(f"SKIPPED: {why}")
    sys.exit(SKIP)


def run(*cmd, check=True, env=None):
    return subprocess.run(cmd, check=check, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, env=env)


class Node:
    """A tovrel-node in a namespace, driven through its standard input; its
    output is read straight from the pipe (see wait_for)."""

    def __init__(self, ns, binary, folder, bus, *args):
        self.name = os.path.basename(folder)
        env = dict(os.environ, TOVREL_GATEWAY="none", DBUS_SYSTEM_BUS_ADDRESS=bus)
        self.proc = subprocess.Popen(["ip", "netns", "exec", ns, binary, "--data-dir", folder,
                                      "--json", *args], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, bufsize=0,
                                     env=env)
        self.events = []
        self.seen = []
        self.pending = b""

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode())

    def next_event(self, end):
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
            event = json.loads(text)
        except ValueError:
            event = {"event": "text", "line": text}
        self.seen.append(event)
        return event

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

    def table(self, command, kind, deadline=10):
        """The rows of a table command, up to its end line."""
        self.send(command)
        rows = []
        end = time.monotonic() + deadline
        while True:
            event = self.next_event(end)
            if event is None:
                raise AssertionError(f"{self.name}: {command} did not end")
            if event.get("event") == kind:
                rows.append(event)
            elif event.get("event") == "end" and event.get("table") == kind:
                return rows
            else:
                self.events.append(event)

    def count(self, kind):
        return sum(1 for e in self.seen if e.get("event") == kind)

    def stop(self, deadline=20):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(deadline)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        return self.proc.returncode


class Home:
    """One namespace's private system bus and its avahi-daemon."""

    def __init__(self, ns, work, host):
        self.ns = ns
        self.dir = os.path.join(work, f"bus-{host}")
        os.makedirs(self.dir)
        self.socket = os.path.join(self.dir, "bus.sock")
        self.bus = f"unix:path={self.socket}"
        self.env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.bus)
        with open(os.path.join(self.dir, "bus.conf"), "w") as f:
            f.write(BUS_CONFIG.format(socket=self.socket))
        with open(os.path.join(self.dir, "avahi.conf"), "w") as f:
            f.write(AVAHI_CONFIG.format(host=host))
        self.dbus = subprocess.Popen(["dbus-daemon", "--nofork", "--nopidfile",
                                      f"--config-file={self.dir}/bus.conf"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        end = time.monotonic() + 10
        while not os.path.exists(self.socket):
            if time.monotonic() > end or self.dbus.poll() is not None:
                raise AssertionError(f"the bus of {ns} did not start")
            time.sleep(0.05)
        self.avahi = None
        self.log = None

    def start_avahi(self):
        self.log = open(os.path.join(self.dir, "avahi.log"), "a")
        # A mount namespace of its own: its pid file and socket under a
        # /run/avahi-daemon of its own.
        script = ("mount -t tmpfs tmpfs /run/avahi-daemon && exec avahi-daemon --no-drop-root "
                  f"--no-chroot --no-rlimits -f {self.dir}/avahi.conf")
        self.avahi = subprocess.Popen(["ip", "netns", "exec", self.ns, "unshare", "--mount",
                                       "--propagation", "private", "sh", "-c", script],
                                      env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        end = time.monotonic() + 15
        while True:
            if self.avahi.poll() is not None:
                raise AssertionError(f"avahi-daemon in {self.ns} ended: see {self.log.name}")
            status = run("avahi-browse", "-atp", check=False, env=self.env)
            if status.returncode == 0:
                return
            if time.monotonic() > end:
                raise AssertionError(f"avahi-daemon in {self.ns} did not answer: {status.stdout}")
            time.sleep(0.2)

    def stop_avahi(self):
        if self.avahi and self.avahi.poll() is None:
            self.avahi.terminate()
            try:
                self.avahi.wait(10)
            except subprocess.TimeoutExpired:
                self.avahi.kill()
                self.avahi.wait()
        self.avahi = None

    def close(self):
        self.stop_avahi()
        if self.dbus.poll() is None:
            self.dbus.kill()
            self.dbus.wait()
        if self.log:
            self.log.close()


def settings(folder, port, nick, out=None):
    os.makedirs(folder, exist_ok=True)
    text = f"[SET_SERVER]\r\nFILE_PORT={port}\r\nNICKNAME={nick}\r\n"
    if out:
        text += f"[SET_CLIENT]\r\nFOLDER={out}/\r\n"
    with open(os.path.join(folder, "Setting.ini"), "wb") as f:
        f.write(text.encode("cp932"))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    binary = os.path.abspath(sys.argv[1])
    if os.geteuid() != 0:
        skip("network namespaces need root")
    for tool in ("ip", "unshare", "dbus-daemon", "avahi-daemon", "avahi-browse", "avahi-publish"):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed")
    tag = f"{os.getpid() % 100000}"
    a_ns, b_ns = f"tvna{tag}", f"tvnb{tag}"
    made = []
    homes = []
    procs = []
    work = tempfile.mkdtemp(prefix="tovrel-nearby-")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        for ns in (a_ns, b_ns):
            if run("ip", "netns", "add", ns, check=False).returncode != 0:
                skip(f"cannot make network namespace {ns}")
            made.append(ns)
        run("ip", "link", "add", "lan0", "netns", a_ns, "type", "veth", "peer", "lan0", "netns",
            b_ns)
        for ns, addr in ((a_ns, A_ADDR), (b_ns, B_ADDR)):
            run("ip", "-n", ns, "link", "set", "lo", "up")
            run("ip", "-n", ns, "addr", "add", f"{addr}/24", "dev", "lan0")
            run("ip", "-n", ns, "link", "set", "lan0", "up", "multicast", "on")
        for ns in made:
            if run("ip", "-n", ns, "route", "get", "198.51.100.9", check=False).returncode == 0:
                raise AssertionError(f"namespace {ns} has a route out")
        os.makedirs("/run/avahi-daemon", exist_ok=True)
        home_a = Home(a_ns, work, "tovrel-a")
        homes.append(home_a)
        home_b = Home(b_ns, work, "tovrel-b")
        homes.append(home_b)
        home_a.start_avahi()
        home_b.start_avahi()

        a_dir = os.path.join(work, "a")
        share = os.path.join(a_dir, "share")
        os.makedirs(share)
        payload = random.Random(37).randbytes(3 * 1000 * 1000 + 17)
        with open(os.path.join(share, "近く.bin"), "wb") as f:
            f.write(payload)
        settings(a_dir, PORT_A, NICK_A)
        b_dir = os.path.join(work, "b")
        b_out = os.path.join(b_dir, "out")
        os.makedirs(b_out)
        settings(b_dir, PORT_B, NICK_B, b_out)

        b = Node(b_ns, binary, b_dir, home_b.bus, "--listen", "--port-mapping", "off")
        procs.append(b.proc)
        b.wait_for("started")
        a = Node(a_ns, binary, a_dir, home_a.bus, "--listen", "--port-mapping", "off")
        procs.append(a.proc)
        a.send(f"share {share}")
        a.wait_for("started")
        listening = time.monotonic()
        found = b.wait_for("nearby-found", lambda e: e.get("nickname") == NICK_A, deadline=5)
        took = time.monotonic() - listening
        if found.get("host") != A_ADDR or found.get("port") != PORT_A:
            raise AssertionError(f"B found A at {found}")
        print(f"B found A {took:.1f} s after A started: {found['host']}:{found['port']}")
        a.wait_for("nearby-found", lambda e: e.get("nickname") == NICK_B, deadline=10)

        # What the network's own tools see.
        browse = run("avahi-browse", "-rpt", "_tovrel._tcp", env=home_b.env, check=False)
        resolved = [line for line in browse.stdout.splitlines() if line.startswith("=")]
        if not any(f";{A_ADDR};{PORT_A};" in line for line in resolved):
            raise AssertionError(f"avahi-browse in B's namespace does not show A:\n{browse.stdout}")
        print("avahi-browse in B's namespace shows A")

        # Services that are not nodes'.
        bad = [subprocess.Popen(["ip", "netns", "exec", a_ns, "avahi-publish", "-s", name,
                                 "_tovrel._tcp", port, *txt], env=home_a.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
               for name, port, txt in (("portzero", "0", ["nick=zero"]),
                                       ("bell", "4999", ["nick=be\x07ll"]))]
        procs.extend(bad)
        seen = run("avahi-browse", "-rpt", "_tovrel._tcp", env=home_b.env, check=False)
        deadline = time.monotonic() + 10
        while not ("portzero" in seen.stdout and "bell" in seen.stdout):
            if time.monotonic() > deadline:
                raise AssertionError(f"the hostile services were never published:\n{seen.stdout}")
            time.sleep(0.5)
            seen = run("avahi-browse", "-rpt", "_tovrel._tcp", env=home_b.env, check=False)
        time.sleep(2)
        rows = b.table("nearby", "nearby")
        names = sorted(r.get("nickname") for r in rows)
        if names != [NICK_A]:
            raise AssertionError(f"B's nearby list is {rows}")
        print("B lists only A: not itself, not the port-0 or the control-character service")
        for p in bad:
            p.terminate()

        # Registered through the nearby list, then the usual road.
        b.send("add-nearby 0")
        added = b.wait_for("node-added")
        if added.get("host") != A_ADDR or added.get("port") != PORT_A:
            raise AssertionError(f"B registered {added}")
        b.send(f"lists {added['index']}")
        b.wait_for("list-arrived", lambda e: e.get("files") == 1, deadline=30)
        b.send("search 近く")
        b.wait_for("result", lambda e: e.get("file") == "近く.bin")
        b.send("download 0")
        b.wait_for("download-completed", lambda e: e.get("file") == "近く.bin", deadline=60)
        with open(os.path.join(b_out, "近く.bin"), "rb") as f:
            if f.read() != payload:
                raise AssertionError("the downloaded file differs from the shared one")
        print("registered through the nearby list; the file arrived byte-identical")

        # The responder goes and comes back.
        home_b.stop_avahi()
        b.wait_for("nearby-unavailable", deadline=10)
        b.wait_for("nearby-lost", lambda e: e.get("nickname") == NICK_A, deadline=5)
        home_b.start_avahi()
        b.wait_for("nearby-available", deadline=15)
        b.wait_for("nearby-found", lambda e: e.get("nickname") == NICK_A, deadline=15)
        if b.count("nearby-unavailable") != 1:
            raise AssertionError(f"B said nearby-unavailable {b.count('nearby-unavailable')} times")
        print("B's responder stopped and came back: A found again without a restart")

        # A stops listening: withdrawn.
        a.send("listen off")
        a.wait_for("listening", lambda e: e.get("on") == 0)
        stopped = time.monotonic()
        b.wait_for("nearby-lost", lambda e: e.get("nickname") == NICK_A, deadline=10)
        print(f"A stopped listening; B dropped it {time.monotonic() - stopped:.1f} s later")

        for node in (a, b):
            node.send("quit")
        if a.stop() != 0 or b.stop() != 0:
            raise AssertionError("a node did not stop cleanly")
        print("nodes nearby: found, registered, downloaded from, lost")
        return 0
    except (AssertionError, subprocess.CalledProcessError) as e:
        print(f"FAILED: {e}")
        for home in homes:
            if home.log:
                home.log.flush()
                with open(home.log.name, encoding="utf-8", errors="replace") as f:
                    print(f"--- {home.log.name}\n" + f.read()[-3000:])
        return 1
    finally:
        for p in procs:
            if p.poll() is None:
                p.kill()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    pass
        for home in homes:
            home.close()
        for ns in made:
            run("ip", "netns", "del", ns, check=False)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
