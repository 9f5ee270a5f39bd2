#!/usr/bin/env python3
"""A node whose user may hold only a few inotify watches says so and scans by
the clock instead, without spinning.

The node runs in a user namespace of its own (unshare -Ur), whose inotify
limits are its own: /proc/sys/user/max_inotify_watches is lowered there to 3
while the shared folder holds 8 folders. The node must:

- print one watch-limit event naming fs.inotify.max_user_watches and the
  minutes between its scans, and report share-watch=watch-limit in status;
- use next to no CPU time while it waits (no busy retrying);
- still answer its commands.

    watch_limit_test.py TOVREL-NODE      (exit 77 = skipped: no user namespace)
"""
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def can_unshare():
    try:
        probe = subprocess.run(
            ["unshare", "-Ur", "sh", "-c", "echo 3 > /proc/sys/user/max_inotify_watches"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)
        return probe.returncode == 0
    except (OSError, subprocess.SubprocessError):
        return False


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


class Node:
    def __init__(self, node, data):
        script = ("echo 3 > /proc/sys/user/max_inotify_watches && "
                  f"exec {node} --data-dir {data} --json")
        self.proc = subprocess.Popen(["unshare", "-Ur", "sh", "-c", script],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     env=dict(os.environ, TOVREL_GATEWAY="none"))
        self.buffer = b""
        self.events = []

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()

    def wait_for(self, kind, timeout=30):
        deadline = time.monotonic() + timeout
        seen = len(self.events)
        while time.monotonic() < deadline:
            for event in self.events[seen:]:
                if event.get("event") == kind:
                    return event
            seen = len(self.events)
            ready, _, _ = select.select([self.proc.stdout], [], [], 0.2)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 65536)
                if not chunk:
                    return None
                self.buffer += chunk
                while b"\n" in self.buffer:
                    line, self.buffer = self.buffer.split(b"\n", 1)
                    try:
                        self.events.append(json.loads(line))
                    except ValueError:
                        pass
        return None

    def count(self, kind):
        return sum(1 for e in self.events if e.get("event") == kind)

    def stop(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=20)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if not shutil.which("unshare") or not can_unshare():
        print("skipped: no user namespace with its own inotify limits")
        return SKIP
    work = tempfile.mkdtemp(prefix="tovrel-watch-limit-")
    node = None
    try:
        data = os.path.join(work, "data") + "/"
        share = os.path.join(work, "share")
        for i in range(8):
            os.makedirs(os.path.join(share, f"d{i}"))
            with open(os.path.join(share, f"d{i}", "f.bin"), "wb") as f:
                f.write(b"x" * 10)
        os.makedirs(data)
        with open(os.path.join(data, "Setting.ini"), "wb") as f:
            f.write(b"[SET_SERVER]\r\nNICKNAME=limit\r\nPORT=0\r\n")
        with open(os.path.join(data, "UpFolder.txt"), "wb") as f:
            f.write(f'"{share}"\r\n'.encode())
        node = Node(sys.argv[1], data)
        limit = node.wait_for("watch-limit")
        assert limit, "no watch-limit event"
        assert limit.get("setting") == "fs.inotify.max_user_watches", limit
        assert limit.get("rescan-minutes", 0) >= 1, limit
        assert limit.get("message"), limit
        node.send("status")
        status = node.wait_for("status")
        assert status and status.get("share-watch") == "watch-limit", status
        # Waiting for the next scan takes no CPU time: measured over 2 s of
        # waiting, far below one busy core (100 ticks a second).
        before = cpu_ticks(node.proc.pid)
        time.sleep(2)
        spent = cpu_ticks(node.proc.pid) - before
        assert spent < 20, f"{spent} ticks of CPU time while waiting"
        node.send("status")
        assert node.wait_for("status"), "the node does not answer"
        assert node.count("watch-limit") == 1, "watch-limit said more than once"
        print("ok")
        return 0
    finally:
        if node:
            node.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
