#!/usr/bin/env python3
"""A node in another home reached through its router's port mapping.

Three network namespaces made here and removed at the end, also on failure:

    home (10.77.0.2) --- router (10.77.0.1 | 198.51.100.1) --- outside (198.51.100.2, .3)

The router forwards and masquerades with nftables, and runs Debian's
miniupnpd (UPnP IGD and NAT-PMP). miniupnpd forwards nothing while its outside
address looks private or reserved, which every documentation range does, so a
small STUN responder in the outside namespace vouches for it. The outside has
no route into the home. The node in the home listens and maps its port by
itself; the node outside registers the router's outside address and the
mapped port, fetches the list and downloads a file, which must arrive
byte-identical. When the home node stops, the router holds no mapping.

    port_mapping_test.py TOVREL-NODE          the test (root; exit 77 = skipped)
    port_mapping_test.py --bench TOVREL-NODE  figures instead: the time from the
        start of a listening node to its mapping, and a list of 5000 files and
        a 50 MB file fetched through the router over a link shaped to 40 Mbit/s
    port_mapping_test.py --stun A1 A2         the STUN responder (run by the test)
"""
import json
import os
import random
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77
HOME_ADDR, ROUTER_LAN, ROUTER_WAN = "10.77.0.2", "10.77.0.1", "198.51.100.1"
OUTSIDE_ADDRS = ("198.51.100.2", "198.51.100.3")
STUN_PORTS = (3478, 3479)
HOME_PORT = 4455
MAGIC = 0x2112A442


# ---- STUN responder ---------------------------------------------------------

def stun_responder(addresses):
    """Binding answers (RFC 5389) from the address and port a CHANGE-REQUEST
    (RFC 3489) asks for, on two addresses times two ports, until killed."""
    sockets = {}
    for a in addresses:
        for p in STUN_PORTS:
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.bind((a, p))
            sockets[(a, p)] = s
    print("stun ready", flush=True)
    while True:
        ready, _, _ = select.select(list(sockets.values()), [], [])
        for s in ready:
            data, (host, port) = s.recvfrom(2048)
            if len(data) < 20 or struct.unpack("!H", data[:2])[0] != 0x0001:
                continue
            change = 0
            at = 20
            while at + 4 <= len(data):
                kind, length = struct.unpack("!HH", data[at:at + 4])
                if kind == 0x0003 and length == 4:
                    change = struct.unpack("!I", data[at + 4:at + 8])[0]
                at += 4 + ((length + 3) & ~3)
            here_addr, here_port = s.getsockname()
            out_addr = [a for a in addresses if a != here_addr][0] if change & 4 else here_addr
            out_port = [p for p in STUN_PORTS if p != here_port][0] if change & 2 else here_port
            raw = socket.inet_aton(host)
            xaddr = bytes(b ^ m for b, m in zip(raw, struct.pack("!I", MAGIC)))
            attrs = struct.pack("!HHxBH", 0x0001, 8, 1, port) + raw
            attrs += struct.pack("!HHxBH", 0x0020, 8, 1, port ^ (MAGIC >> 16)) + xaddr
            answer = struct.pack("!HH", 0x0101, len(attrs)) + data[4:20] + attrs
            sockets[(out_addr, out_port)].sendto(answer, (host, port))


# ---- the test -----------------------------------------------------------------

def skip(why):
    print(f"SKIPPED: {why}")
    sys.exit(SKIP)


class Node:
    """A tovrel-node in a namespace, driven through its standard input. Its
    output is read straight from the pipe and cut into lines here: lines
    already taken into a file object's buffer would never wake select(), and
    an event that came in one read with the one before it would go unseen."""

    def __init__(self, ns, binary, folder, *args, env=None):
        self.name = os.path.basename(folder)
        self.proc = subprocess.Popen(["ip", "netns", "exec", ns, binary, "--data-dir", folder,
                                      "--json", *args], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, bufsize=0,
                                     env=env)
        self.events = []
        self.pending = b""

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode())

    @staticmethod
    def parse(line):
        text = line.decode("utf-8", "replace")
        try:
            return json.loads(text)
        except ValueError:
            return {"event": "text", "line": text.rstrip()}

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
        return self.parse(line)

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
                             "\n".join(json.dumps(e, ensure_ascii=False) for e in self.events))

    def stop(self, deadline=20):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(deadline)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        rest = self.pending + self.proc.stdout.read()
        self.pending = b""
        for line in rest.splitlines():
            self.events.append(self.parse(line))
        return self.proc.returncode


def run(*cmd, check=True):
    return subprocess.run(cmd, check=check, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True)


def start_outside_node(binary, work, outside, env, procs, external_port, line_speed=None):
    """The node in the other home, its output in outside/down, with the home
    node registered at the router's outside address and the mapped port."""
    far_dir = os.path.join(work, "outside")
    os.makedirs(os.path.join(far_dir, "down"))
    speed = f"LINESPEED={line_speed}\r\n" if line_speed else ""
    with open(os.path.join(far_dir, "Setting.ini"), "w") as f:
        f.write(f"[SET_SERVER]\r\nFILE_PORT={HOME_PORT}\r\nNICKNAME=far\r\n"
                f"[SET_CLIENT]\r\nFOLDER={os.path.join(far_dir, 'down')}/\r\n{speed}")
    far = Node(outside, binary, far_dir, "--port-mapping", "off", env=env)
    procs.append(far.proc)
    far.wait_for("started")
    far.send(f"add-node {ROUTER_WAN} {external_port} home")
    return far, far_dir


def run_bench(binary, work, router, home, outside, env, procs):
    """The figures of a home reached through its router (see the top)."""
    rate_bits = 40_000_000
    home_dir = os.path.join(work, "home")
    share = os.path.join(home_dir, "share")
    os.makedirs(os.path.join(share, "many"))
    for i in range(5000):
        with open(os.path.join(share, "many", f"file{i:04d}.txt"), "w") as f:
            f.write("x")
    payload = random.Random(9).randbytes(50 * 1000 * 1000)
    with open(os.path.join(share, "fifty.bin"), "wb") as f:
        f.write(payload)
    # Lines faster than the link, so the link is what limits.
    with open(os.path.join(home_dir, "Setting.ini"), "w") as f:
        f.write(f"[SET_SERVER]\r\nFILE_PORT={HOME_PORT}\r\nNICKNAME=home\r\nLINESPEED=100000000\r\n")
    home_node = Node(home, binary, home_dir, env=env)
    procs.append(home_node.proc)
    home_node.wait_for("started")
    home_node.send(f"share {share}")
    home_node.wait_for("share", deadline=120)
    started = time.monotonic()
    home_node.send("listen on")
    mapped = home_node.wait_for("port-mapped", deadline=60)
    to_mapping = time.monotonic() - started
    external_port = int(mapped["external-port"])

    run("ip", "netns", "exec", router, "tc", "qdisc", "add", "dev", "wan0", "root", "tbf", "rate",
        f"{rate_bits // 1_000_000}mbit", "burst", "64k", "latency", "50ms")
    far, far_dir = start_outside_node(binary, work, outside, env, procs, external_port, 100000000)
    started = time.monotonic()
    far.send("lists 0")
    arrived = far.wait_for("list-arrived", lambda e: e.get("files", 0) >= 5000, deadline=120)
    list_seconds = time.monotonic() - started
    far.send("search fifty")
    far.wait_for("result", lambda e: e.get("file") == "fifty.bin")
    started = time.monotonic()
    far.send("download 0")
    far.wait_for("download-completed", lambda e: e.get("file") == "fifty.bin", deadline=600)
    download_seconds = time.monotonic() - started
    with open(os.path.join(far_dir, "down", "fifty.bin"), "rb") as f:
        same = f.read() == payload
    link = rate_bits / 8
    print(f"port mapping, start of listening to the mapping held (miniupnpd, UPnP): {to_mapping:.3f} s")
    print(f"list of {arrived['files']} files through the router at {rate_bits // 1_000_000} Mbit/s: "
          f"{list_seconds:.3f} s")
    print(f"50 MB through the router at {rate_bits // 1_000_000} Mbit/s ({link:.0f} B/s): "
          f"{download_seconds:.3f} s, {len(payload) / download_seconds:.0f} B/s, "
          f"{len(payload) / download_seconds / link:.3f} of the link, byte-identical: {same}")
    far.send("quit")
    far.stop()
    home_node.stop()
    return 0 if same else 1


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "--stun":
        stun_responder(sys.argv[2:4])
        return 0
    bench = len(sys.argv) == 3 and sys.argv[1] == "--bench"
    if len(sys.argv) != 2 and not bench:
        print(__doc__)
        return 2
    binary = os.path.abspath(sys.argv[-1])
    if os.geteuid() != 0:
        skip("network namespaces need root")
    for tool in ("ip", "nft", "miniupnpd"):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed (scripts/deps --test installs it)")
    tag = f"{os.getpid() % 100000}"
    home, router, outside = f"tvh{tag}", f"tvr{tag}", f"tvo{tag}"
    made = []
    procs = []
    work = tempfile.mkdtemp(prefix="tovrel-netns-")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        for ns in (home, router, outside):
            if run("ip", "netns", "add", ns, check=False).returncode != 0:
                skip(f"cannot make network namespace {ns}")
            made.append(ns)
        run("ip", "link", "add", "lan0", "netns", router, "type", "veth", "peer", "eth0", "netns", home)
        run("ip", "link", "add", "wan0", "netns", router, "type", "veth", "peer", "eth0", "netns", outside)

        def ns_ip(ns, *args):
            run("ip", "-n", ns, *args)
        for ns in made:
            ns_ip(ns, "link", "set", "lo", "up")
        ns_ip(home, "addr", "add", f"{HOME_ADDR}/24", "dev", "eth0")
        ns_ip(home, "link", "set", "eth0", "up")
        ns_ip(home, "route", "add", "default", "via", ROUTER_LAN)
        ns_ip(router, "addr", "add", f"{ROUTER_LAN}/24", "dev", "lan0")
        ns_ip(router, "addr", "add", f"{ROUTER_WAN}/24", "dev", "wan0")
        ns_ip(router, "link", "set", "lan0", "up")
        ns_ip(router, "link", "set", "wan0", "up")
        for a in OUTSIDE_ADDRS:
            ns_ip(outside, "addr", "add", f"{a}/24", "dev", "eth0")
        ns_ip(outside, "link", "set", "eth0", "up")
        run("ip", "netns", "exec", router, "sysctl", "-qw", "net.ipv4.ip_forward=1")
        # The outside has no way into the home but through the router's mappings.
        if run("ip", "-n", outside, "route", "get", HOME_ADDR, check=False).returncode == 0:
            raise AssertionError("the outside namespace has a route into the home")

        rules = f"""
table inet filter {{
  chain forward {{
    type filter hook forward priority 0; policy drop;
    ct state established,related accept
    iifname "lan0" oifname "wan0" accept
    jump miniupnpd
  }}
  chain miniupnpd {{ }}
  chain prerouting {{
    type nat hook prerouting priority -100; policy accept;
    jump prerouting_miniupnpd
  }}
  chain postrouting {{
    type nat hook postrouting priority 100; policy accept;
    jump postrouting_miniupnpd
    oifname "wan0" masquerade
  }}
  chain prerouting_miniupnpd {{ }}
  chain postrouting_miniupnpd {{ }}
}}
"""
        with open(os.path.join(work, "router.nft"), "w") as f:
            f.write(rules)
        run("ip", "netns", "exec", router, "nft", "-f", os.path.join(work, "router.nft"))

        stun = subprocess.Popen(["ip", "netns", "exec", outside, sys.executable,
                                 os.path.abspath(__file__), "--stun", *OUTSIDE_ADDRS],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        procs.append(stun)
        ready, _, _ = select.select([stun.stdout], [], [], 10)
        if not ready or "stun ready" not in stun.stdout.readline():
            raise AssertionError("the STUN responder did not start")

        conf = os.path.join(work, "miniupnpd.conf")
        with open(conf, "w") as f:
            f.write(f"""ext_ifname=wan0
listening_ip=lan0
http_port=0
enable_upnp=yes
enable_natpmp=yes
secure_mode=yes
system_uptime=yes
uuid=3f1e5c4a-7d6b-4e8a-9a61-{random.randrange(16**12):012x}
ext_perform_stun=yes
ext_stun_host={OUTSIDE_ADDRS[0]}
ext_stun_port={STUN_PORTS[0]}
upnp_table_name=filter
upnp_nat_table_name=filter
upnp_forward_chain=miniupnpd
upnp_nat_chain=prerouting_miniupnpd
upnp_nat_postrouting_chain=postrouting_miniupnpd
allow 1024-65535 10.77.0.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
""")
        gateway_log = open(os.path.join(work, "miniupnpd.log"), "w")
        gateway = subprocess.Popen(["ip", "netns", "exec", router, "miniupnpd", "-d", "-f", conf,
                                    "-P", os.path.join(work, "miniupnpd.pid")],
                                   stdout=gateway_log, stderr=subprocess.STDOUT)
        procs.append(gateway)

        env = {k: v for k, v in os.environ.items() if k != "TOVREL_GATEWAY"}
        if bench:
            return run_bench(binary, work, router, home, outside, env, procs)

        # The home node: shares a file, listens, and maps its port by itself.
        home_dir = os.path.join(work, "home")
        share = os.path.join(home_dir, "share")
        os.makedirs(share)
        payload = random.Random(7).randbytes(3 * 1024 * 1024 + 17)
        with open(os.path.join(share, "faraway.bin"), "wb") as f:
            f.write(payload)
        with open(os.path.join(home_dir, "Setting.ini"), "w") as f:
            f.write(f"[SET_SERVER]\r\nFILE_PORT={HOME_PORT}\r\nNICKNAME=home\r\n")
        home_node = Node(home, binary, home_dir, "--listen", env=env)
        procs.append(home_node.proc)
        home_node.send(f"share {share}")
        home_node.wait_for("share")
        mapped = home_node.wait_for("port-mapped", deadline=60)
        if mapped.get("address") != ROUTER_WAN:
            raise AssertionError(f"mapped at {mapped}, not at the router's outside address")
        external_port = int(mapped["external-port"])
        print(f"home node mapped: {mapped}")
        home_node.send("status")
        status = home_node.wait_for("status")
        if status.get("mapping") != "mapped" or int(status.get("external-port", 0)) != external_port:
            raise AssertionError(f"status does not show the mapping: {status}")

        # The outside node reaches it at the router's address and the mapped port.
        far, far_dir = start_outside_node(binary, work, outside, env, procs, external_port)
        far.send("lists 0")
        far.wait_for("list-arrived", lambda e: e.get("files") == 1, deadline=60)
        far.send("search faraway")
        far.wait_for("result", lambda e: e.get("file") == "faraway.bin")
        far.send("download 0")
        far.wait_for("download-completed", lambda e: e.get("file") == "faraway.bin", deadline=120)
        with open(os.path.join(far_dir, "down", "faraway.bin"), "rb") as f:
            if f.read() != payload:
                raise AssertionError("the downloaded file differs from the shared one")
        print("the outside node fetched the list and downloaded 3 MB through the mapping")

        # Stopped, the home node removes its mapping.
        far.send("quit")
        far.stop()
        if home_node.stop() != 0:
            raise AssertionError(f"the home node ended with {home_node.proc.returncode}")
        if not any(e.get("event") == "port-unmapped" for e in home_node.events):
            raise AssertionError("no port-unmapped when the home node stopped:\n" +
                                 "\n".join(json.dumps(e) for e in home_node.events))
        left = run("ip", "netns", "exec", router, "nft", "list", "chain", "inet", "filter",
                   "prerouting_miniupnpd").stdout
        if f"dport {external_port}" in left:
            raise AssertionError(f"the router still forwards port {external_port}:\n{left}")

        # The same router asked by NAT-PMP (the node told where its gateway is).
        natpmp_env = dict(env, TOVREL_GATEWAY=f"natpmp:{ROUTER_LAN}")
        second = Node(home, binary, home_dir, "--listen", env=natpmp_env)
        procs.append(second.proc)
        mapped = second.wait_for("port-mapped", deadline=60)
        if mapped.get("method") != "NAT-PMP" or mapped.get("address") != ROUTER_WAN:
            raise AssertionError(f"NAT-PMP mapping: {mapped}")
        held = run("ip", "netns", "exec", router, "nft", "list", "chain", "inet", "filter",
                   "prerouting_miniupnpd").stdout
        if f"dport {mapped['external-port']}" not in held:
            raise AssertionError(f"the router holds no NAT-PMP mapping:\n{held}")
        second.stop()
        if not any(e.get("event") == "port-unmapped" for e in second.events):
            raise AssertionError("no port-unmapped after the NAT-PMP mapping")
        left = run("ip", "netns", "exec", router, "nft", "list", "chain", "inet", "filter",
                   "prerouting_miniupnpd").stdout
        if f"dport {mapped['external-port']}" in left:
            raise AssertionError(f"the router still forwards the NAT-PMP port:\n{left}")
        print("port mapping across a home router: mapped (UPnP, NAT-PMP), reached, downloaded, "
              "removed")
        return 0
    except AssertionError as e:
        print(f"FAILED: {e}")
        log = os.path.join(work, "miniupnpd.log")
        if os.path.exists(log):
            print("--- miniupnpd:\n" + open(log).read()[-4000:])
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
