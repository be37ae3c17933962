#!/usr/bin/env python3
"""Attacks on the network protocol, as someone on the cockpit LAN (or a careless user) would make
them: a rogue server, a login passed on by a third party, replayed and altered frames, an old
peer, crowds of idle, slow and half-sent connections, a subscribe flood, a partition, heavy
loss and a long round trip. Everything runs on loopback (the attackers on 127.0.x.y addresses
of their own), every wait and every count is bounded.
Usage: net_attack_test.py ZERAFINSIM NET_PROBE [CASE...]"""
import hashlib
import hmac
import os
import random
import resource
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

SIM, PROBE = sys.argv[1], sys.argv[2]
ONLY = sys.argv[3:]
WORK = tempfile.mkdtemp(prefix="zerafin-net-attack.")
KEY_TEXT = b"correct horse battery staple"
KEY = hashlib.sha256(KEY_TEXT).digest()
VERSION = 2
HELLO, LOGIN, WELCOME, SUBSCRIBE, UPDATE, WRITE, REFUSED, PING, BYE, HEARTBEAT = range(1, 11)
procs = []


class Failure(Exception):
    pass


def check(ok, what):
    if not ok:
        raise Failure(what)


# --- the protocol, written again from docs/network.md --------------------------------------

def frame(t, payload=b""):
    return struct.pack("<I", len(payload) + 1) + bytes([t]) + payload


def keyed(key, *parts):
    return hmac.new(key, b"".join(parts), hashlib.sha512).digest()[:32]


def bound(key, label, cs, cc):
    return keyed(key, label.encode() + b"\0", cs, cc)


class Sealer:
    def __init__(self, key):
        self.key, self.seq = key, 0

    def seal(self, t, payload=b""):
        seq = struct.pack("<Q", self.seq)
        self.seq += 1
        return frame(t, payload + seq + keyed(self.key, seq, bytes([t]), payload))


def read_frame(sock, deadline):
    """(type, body without the type) or None when the connection ended or time ran out."""
    data = b""
    while True:
        if len(data) >= 4:
            n = struct.unpack("<I", data[:4])[0]
            if len(data) >= 4 + n:
                return data[4], data[5:4 + n], data[4 + n:]
        left = deadline - time.monotonic()
        if left <= 0:
            return None
        sock.settimeout(left)
        try:
            chunk = sock.recv(65536)
        except OSError:
            return None
        if not chunk:
            return None
        data += chunk


class Client:
    """A client of our own: logs in (with the key when given) and can then send sealed frames."""

    def __init__(self, port, key=KEY, source="127.0.0.1", rate=60):
        self.sock = socket.socket()
        self.sock.bind((source, 0))
        self.sock.settimeout(5)
        self.sock.connect(("127.0.0.1", port))
        self.rest = b""
        t, body = self.next(5)
        check(t == HELLO and body[:4] == b"ZRFN", "no hello")
        self.flags, cs = body[8], body[9:41]
        cc = os.urandom(32)
        k = key if key else bytes(32)
        proof = bound(k, "zerafin 2 client proof", cs, cc) if key else bytes(32)
        self.sock.sendall(frame(LOGIN, b"ZRFN" + struct.pack("<HH", VERSION, rate) + cc + proof))
        self.out = Sealer(bound(k, "zerafin 2 client to server", cs, cc))
        t, body = self.next(5)
        check(t == WELCOME, "no welcome: %r" % ((t, body),))

    def next(self, seconds):
        deadline = time.monotonic() + seconds
        while True:
            if len(self.rest) >= 4:
                n = struct.unpack("<I", self.rest[:4])[0]
                if len(self.rest) >= 4 + n:
                    t, body = self.rest[4], self.rest[5:4 + n]
                    self.rest = self.rest[4 + n:]
                    return t, body
            left = deadline - time.monotonic()
            if left <= 0:
                return None, None
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(65536)
            except OSError:
                return None, None
            if not chunk:
                return None, None
            self.rest += chunk

    def send(self, t, payload=b""):
        self.sock.sendall(self.out.seal(t, payload))


# --- the programs ---------------------------------------------------------------------------

class Sim:
    """A zerafinSIM in a runtime folder of its own, ready."""

    def __init__(self, name, *args, nofile=None, rundir=None):
        self.name = name
        self.dir = os.path.join(WORK, rundir or name)
        os.makedirs(self.dir, mode=0o700, exist_ok=True)
        self.err_path = os.path.join(WORK, name + ".err")

        def limit():
            if nofile:
                resource.setrlimit(resource.RLIMIT_NOFILE, (nofile, nofile))
        self.p = subprocess.Popen([SIM] + list(args), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=open(self.err_path, "w"),
                                  env=dict(os.environ, XDG_RUNTIME_DIR=self.dir), preexec_fn=limit)
        procs.append(self.p)
        poller = select.poll()
        poller.register(self.p.stdout, select.POLLIN)
        ready = poller.poll(20000)
        check(ready and self.p.stdout.readline().startswith(b"ready"), name + " did not start")
        self.port = None
        for _ in range(100):
            text = self.err()
            if "port " in text:
                self.port = int(text.split("port ")[1].split()[0])
                break
            if "--listen" not in args:
                break
            time.sleep(0.05)

    def err(self):
        with open(self.err_path, errors="replace") as f:
            return f.read()

    def say(self, line):
        self.p.stdin.write((line + "\n").encode())
        self.p.stdin.flush()

    def wait_log(self, text, seconds=10):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if text in self.err():
                return
            time.sleep(0.05)
        raise Failure("%s never said %r; it said:\n%s" % (self.name, text, self.err()))

    def probe(self, *args, timeout=30):
        r = subprocess.run([PROBE] + [str(a) for a in args], env=dict(os.environ, XDG_RUNTIME_DIR=self.dir),
                           capture_output=True, text=True, timeout=timeout)
        return r.returncode == 0, r.stdout + r.stderr

    def stop(self):
        self.p.kill()
        self.p.wait()


def key_file():
    path = os.path.join(WORK, "key")
    if not os.path.exists(path):
        fd = os.open(path, os.O_WRONLY | os.O_CREAT, 0o600)
        os.write(fd, KEY_TEXT + b"\n")
        os.close(fd)
    return path


def keyed_server(name, *extra, **kw):
    return Sim(name, "--listen", "127.0.0.1:0", "--key-file", key_file(), "--set", "0x0350=0x1234:2",
               *extra, **kw)


def cockpit(name, port, keyed_=True):
    args = ["--connect", "127.0.0.1:%d" % port] + (["--key-file", key_file()] if keyed_ else [])
    return Sim(name, *args)


def listener():
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(16)
    return s


class Proxy:
    """Passes bytes between a cockpit and a server, frame by frame: `tamper(direction, index,
    raw frame)` returns the bytes to pass on in its place. `hold` stops it passing anything on,
    as a partition does (the connections stay open); `delay` holds each frame that long; `loss`
    holds a frame, with that probability, for a time a lost segment's resending takes."""

    def __init__(self, port, tamper=None, delay=0.0, loss=0.0):
        self.target, self.tamper, self.delay, self.loss = port, tamper, delay, loss
        self.hold = False
        self.listen = listener()
        self.port = self.listen.getsockname()[1]
        self.injected = []
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                c, _ = self.listen.accept()
            except OSError:
                return
            try:
                s = socket.create_connection(("127.0.0.1", self.target), timeout=5)
            except OSError:
                c.close()
                continue
            c.settimeout(None)
            s.settimeout(None)
            for a, b, d in ((c, s, "up"), (s, c, "down")):
                threading.Thread(target=self.pump, args=(a, b, d), daemon=True).start()

    def pump(self, a, b, direction):
        # Frames are read as they come and passed on by a second thread each at its time: a
        # delay is latency, not a cap on throughput; a frame held for a loss holds the ones
        # behind it, as a lost segment does in TCP.
        queue, cv = [], threading.Condition()

        def send():
            while True:
                with cv:
                    while not queue:
                        cv.wait()
                    when, out = queue.pop(0)
                while time.monotonic() < when or self.hold:
                    time.sleep(0.005)
                if out is None:
                    break
                try:
                    b.sendall(out)
                except OSError:
                    break
            for x in (a, b):
                try:
                    x.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
        threading.Thread(target=send, daemon=True).start()
        data, index, last = b"", 0, 0.0
        while True:
            try:
                chunk = a.recv(65536)
            except OSError:
                chunk = b""
            if not chunk:
                with cv:
                    queue.append((last, None))
                    cv.notify()
                return
            data += chunk
            while len(data) >= 4 and len(data) >= 4 + struct.unpack("<I", data[:4])[0]:
                n = 4 + struct.unpack("<I", data[:4])[0]
                raw, data = data[:n], data[n:]
                out = self.tamper(direction, index, raw) if self.tamper else raw
                index += 1
                when = time.monotonic() + self.delay
                if self.loss and random.random() < self.loss:
                    when += random.uniform(0.2, 1.5)
                last = max(last, when)
                with cv:
                    queue.append((last, out))
                    cv.notify()


# --- the cases ------------------------------------------------------------------------------

def rogue_servers():
    # A server that asks for no key, and one that asks but cannot prove the key: a keyed
    # cockpit refuses both, says why, and shows none of their values.
    for asks, line in ((False, "does not ask for the key"), (True, "did not prove that it holds the key")):
        ls = listener()
        port = ls.getsockname()[1]

        def serve():
            ls.settimeout(10)
            try:
                c, _ = ls.accept()
            except OSError:
                return
            c.sendall(frame(HELLO, b"ZRFN" + struct.pack("<HHB", VERSION, 6, 1 if asks else 0) + os.urandom(32)))
            got = read_frame(c, time.monotonic() + 5)
            if got and got[0] == LOGIN:
                c.sendall(frame(WELCOME, bytes(32)))
                c.sendall(frame(UPDATE, struct.pack("<HHH", 1, 0x0350, 4) + b"\xef\xbe\xad\xde"))
            time.sleep(2)
            c.close()
        t = threading.Thread(target=serve, daemon=True)
        t.start()
        name = "rogue_asks" if asks else "rogue"
        victim = cockpit(name, port)
        victim.wait_log(line)
        ok, out = victim.probe("down", 2000)
        check(ok, "a keyed cockpit serves a rogue server's values: " + out)
        victim.stop()
        ls.close()


def relayed_login():
    # A third party passes a keyed cockpit's login on to the real server (every byte as it is),
    # then slips in a write of its own: the server closes on its MAC, the value stays.
    server = keyed_server("relay_srv", "--allow-writes")
    inject = {}

    def tamper(direction, index, raw):
        if direction == "up" and index == 1 and not inject:
            inject["done"] = True
            forged = Sealer(bytes(32))
            return raw + forged.seal(WRITE, struct.pack("<HH", 0x0350, 2) + b"\xad\xde")
        return raw
    proxy = Proxy(server.port, tamper)
    victim = cockpit("relay_cockpit", proxy.port)
    server.wait_log("wrong MAC")
    ok, out = server.probe("wait", 0x0350, 2, 0x1234, 3000)
    check(ok, "a write slipped in by a third party reached the area: " + out)
    # The cockpit comes back (through the same third party, passing bytes on untouched).
    ok, out = victim.probe("wait", 0x0350, 2, 0x1234, 10000)
    check(ok, "the cockpit did not come back: " + out)
    victim.stop()
    server.stop()


def replayed_and_altered():
    # A frame sent twice ends the connection (at the server), as does one with a byte changed
    # (at the cockpit); each side logs why.
    server = keyed_server("replay_srv")

    def replay(direction, index, raw):
        return raw + raw if direction == "up" and index == 1 else raw
    proxy = Proxy(server.port, replay)
    victim = cockpit("replay_cockpit", proxy.port)
    server.wait_log("replayed or reordered")
    victim.stop()

    def alter(direction, index, raw):
        if direction == "down" and raw[4] == UPDATE:
            raw = bytearray(raw)
            raw[9] ^= 0x01
            return bytes(raw)
        return raw
    proxy2 = Proxy(server.port, alter)
    victim2 = cockpit("alter_cockpit", proxy2.port)
    victim2.wait_log("wrong MAC")
    ok, out = victim2.probe("down", 2000)
    check(ok, "an altered update was shown: " + out)
    victim2.stop()
    server.stop()


def old_peers():
    # A peer of the older release, either way: a clear line, not garbage.
    server = keyed_server("old_srv")
    s = socket.create_connection(("127.0.0.1", server.port), timeout=5)
    t, body, _ = read_frame(s, time.monotonic() + 5)
    check(t == HELLO, "no hello")
    s.sendall(frame(LOGIN, b"ZRFN" + struct.pack("<HH", 1, 60) + bytes(32)))
    got = read_frame(s, time.monotonic() + 5)
    check(got and got[0] == BYE and b"the cockpit speaks protocol version 1" in got[1],
          "an old cockpit gets no clear bye: %r" % (got,))
    s.close()
    server.wait_log("the cockpit speaks protocol version 1 and this server 2")
    server.stop()
    ls = listener()

    def serve():
        ls.settimeout(10)
        c, _ = ls.accept()
        c.sendall(frame(HELLO, b"ZRFN" + struct.pack("<HHB", 1, 6, 1) + os.urandom(32)))
        time.sleep(2)
        c.close()
    threading.Thread(target=serve, daemon=True).start()
    victim = cockpit("old_cockpit", ls.getsockname()[1])
    victim.wait_log("the server speaks protocol version 1 and this cockpit 2")
    victim.stop()
    ls.close()


def crowds():
    # Idle, slow and half-sent connections by the thousand, from addresses of their own, against a
    # server with 1024 descriptors: an honest keyed cockpit still connects and gets its values,
    # and every attacking connection is closed within the login deadline.
    server = keyed_server("crowd_srv", nofile=1024)
    attackers = []
    for i in range(2000):
        kind = (i // 2) % 3
        try:
            s = socket.socket()
            # Half from one address, half from an address each.
            s.bind(("127.0.1.1" if i % 2 else "127.0.%d.%d" % (2 + i // 200, 1 + i % 200), 0))
            s.setblocking(False)
            s.connect_ex(("127.0.0.1", server.port))
            attackers.append((kind, s))
        except OSError:
            s.close()
    time.sleep(0.5)
    for kind, s in attackers:
        try:
            if kind == 1:
                s.send(b"\x50")  # a login that trickles in
            elif kind == 2:
                s.send(struct.pack("<I", 81920) + b"\x02" + bytes(8000))  # half an 80 KiB login
        except OSError:
            pass
    honest = cockpit("crowd_cockpit", server.port)
    ok, out = honest.probe("wait", 0x0350, 2, 0x1234, 10000)
    check(ok, "an honest cockpit cannot get in past the crowd: " + out)
    time.sleep(1.0)
    for kind, s in attackers:
        if kind == 1:
            try:
                s.send(b"\x00")
            except OSError:
                pass
    # Every one closed by the server within the login deadline and a little (counted from the
    # last byte trickled in, which must not put the deadline off), as soon as they all are.
    end = time.monotonic() + 3.5
    open_ = [s for _, s in attackers]
    while open_:
        still = []
        for s in open_:
            try:
                s.setblocking(False)
                while True:
                    chunk = s.recv(65536)
                    if not chunk:
                        break
            except BlockingIOError:
                still.append(s)
                continue
            except OSError:
                pass
            s.close()
        open_ = still
        if not open_ or time.monotonic() >= end:
            break
        poller = select.poll()
        for s in open_:
            poller.register(s, select.POLLIN)
        poller.poll(max(1, int((end - time.monotonic()) * 1000)))
    for s in open_:
        s.close()
    check(not open_, "%d attacking connections still open after the login deadline" % len(open_))
    server.wait_log("already waiting to log in")
    say = server.err()
    check("no login within 3 s" in say or "made room" in say, "the deadline is not logged")
    server.say("set 0x0350 0x2345 2")
    ok, out = honest.probe("wait", 0x0350, 2, 0x2345, 5000)
    check(ok, "the honest cockpit stopped following: " + out)
    honest.stop()
    server.stop()


class StampFeeder:
    """Writes the wall clock's milliseconds into 0x6000 of `server` about every `every` s. A value
    a cockpit shows as live may be as old as its second of grace, a little more, and however much
    later than `every` the next stamp came: on a loaded machine this thread too waits its turn
    (behind the other threads of this script, for one), and that lateness is the feeder's, not the
    programs'. `late(since)` is the most it was late from `since` (time.monotonic()) on, in ms."""

    def __init__(self, server, every=0.05):
        self.server, self.every = server, every
        self.stop = threading.Event()
        self.times = []
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        while not self.stop.is_set():
            self.times.append(time.monotonic())
            self.server.say("set 0x6000 0x%X 4" % (int(time.time() * 1000) & 0xFFFFFFFF))
            time.sleep(self.every)

    def late(self, since):
        times = self.times + ([] if self.stop.is_set() else [time.monotonic()])
        gaps = [b - a for a, b in zip(times, times[1:]) if b >= since]
        return max(0, int((max(gaps, default=0) - self.every) * 1000))


def check_fresh(oldest, feeder, since, what):
    # Nothing older than 1.2 s shown as live: the client's second and 200 ms, and the feeder's
    # own lateness (in the window and the second before it, whose stamps the window may show).
    late = feeder.late(since - 1.0)
    check(oldest <= 1200 + late, "a value %d ms old was shown as live %s (the stamps came up to %d ms "
          "late)" % (oldest, what, late))
    return late


def ages(sim, ms):
    ok, out = sim.probe("ages", 0x6000, ms, timeout=ms / 1000 + 20)
    check(ok, out)
    words = out.split()
    return int(words[1]), int(words[3]), int(words[5])


def subscribe_flood():
    # Fifty logged-in clients re-sending 1024-range subscribes as fast as they can: the honest
    # cockpit keeps following, and no read it shows as live is old.
    server = keyed_server("flood_srv")
    feeder = StampFeeder(server)
    honest = cockpit("flood_cockpit", server.port)
    ok, out = honest.probe("wait", 0x0350, 2, 0x1234, 10000)
    check(ok, out)
    ranges = b"".join(struct.pack("<HH", (i * 64) & 0xFFFF, 8) for i in range(1024))
    flooders = [Client(server.port, source="127.0.9.%d" % (i + 1)) for i in range(50)]
    sent = [0]

    def flood(c):
        end = time.monotonic() + 4
        while time.monotonic() < end:
            try:
                c.send(SUBSCRIBE, struct.pack("<H", 1024) + ranges)
                sent[0] += 1
            except OSError:
                return
    threads = [threading.Thread(target=flood, args=(c,), daemon=True) for c in flooders]
    for t in threads:
        t.start()
    time.sleep(0.5)
    since = time.monotonic()
    reads, live, oldest = ages(honest, 3000)
    for t in threads:
        t.join(10)
    feeder.stop.set()
    check(live > reads // 2, "the honest cockpit had data in %d of %d reads" % (live, reads))
    late = check_fresh(oldest, feeder, since, "during the flood")
    print("subscribe flood: %d subscribes; honest cockpit %d/%d reads live, oldest %d ms (stamps up "
          "to %d ms late)" % (sent[0], live, reads, oldest, late))
    server.wait_log("subscribes more than 10 times a second")
    honest.stop()
    server.stop()


def partition_and_loss():
    # Through a partition (the connection stays, nothing passes) and heavy loss, nothing older
    # than 1.2 s is shown as live; after the partition the values come back.
    server = keyed_server("part_srv")
    feeder = StampFeeder(server)
    proxy = Proxy(server.port)
    victim = cockpit("part_cockpit", proxy.port)
    ok, out = victim.probe("wait", 0x0350, 2, 0x1234, 10000)
    check(ok, out)

    def partition():
        time.sleep(0.5)
        proxy.hold = True
        time.sleep(2.5)  # shorter than the 3 s silence limit: the connection lives through it
        proxy.hold = False
    t = threading.Thread(target=partition, daemon=True)
    t.start()
    since = time.monotonic()
    reads, live, oldest = ages(victim, 4500)
    t.join()
    late = check_fresh(oldest, feeder, since, "through a partition")
    check(0 < live < reads, "the partition left %d of %d reads live" % (live, reads))
    victim.wait_log("nothing fresh from the server")
    print("partition 2.5 s: %d/%d reads live, oldest %d ms (stamps up to %d ms late)" %
          (live, reads, oldest, late))
    victim.stop()

    lossy = Proxy(server.port, loss=0.3)
    victim2 = cockpit("loss_cockpit", lossy.port)
    ok, out = victim2.probe("wait", 0x0350, 2, 0x1234, 20000)
    check(ok, out)
    # The cockpit learns how late frames are against the least late it has seen; in its first
    # seconds on a lossy link it may not have seen a frame that came straight through yet.
    time.sleep(3)
    since = time.monotonic()
    reads, live, oldest = ages(victim2, 4000)
    late = check_fresh(oldest, feeder, since, "through 30 % loss")
    print("30%% loss: %d/%d reads live, oldest %d ms (stamps up to %d ms late)" %
          (live, reads, oldest, late))
    feeder.stop.set()
    victim2.stop()
    server.stop()


def relay_stall():
    # The simulator behind a relay stops answering (the relay's connections all stay up): its
    # cockpits show no data within about a second, and values again once it answers.
    simpc = Sim("stall_simpc", "--set", "0x0350=0x1234:2", rundir="stall_pc")
    relay = Sim("stall_relay", "relay", "--listen", "127.0.0.1:0", "--key-file", key_file(),
                rundir="stall_pc")
    victim = cockpit("stall_cockpit", relay.port)
    ok, out = victim.probe("wait", 0x0350, 2, 0x1234, 10000)
    check(ok, "no values through the relay: " + out)
    # The probe is started first, so the time it takes to start on a loaded machine does not
    # count as the cockpit's.
    down = subprocess.Popen([PROBE, "down", "6000"], env=dict(os.environ, XDG_RUNTIME_DIR=victim.dir),
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    procs.append(down)
    simpc.p.send_signal(19)  # SIGSTOP
    start = time.monotonic()
    out = down.communicate(timeout=20)[0]
    took = time.monotonic() - start
    ok = down.returncode == 0
    simpc.p.send_signal(18)  # SIGCONT
    check(ok, "the cockpit still shows values 5 s after the relay's simulator stalled: " + out)
    check(took <= 2.0, "no data only %.2f s after the relay's simulator stalled" % took)
    print("relay stall: no data after %.2f s" % took)
    ok, out = victim.probe("wait", 0x0350, 2, 0x1234, 15000)
    check(ok, "no values after the stall: " + out)
    victim.stop()
    relay.stop()
    simpc.stop()


def long_round_trip():
    # 0.8 s each way (1.6 s round trip): the cockpit connects, and its values count as live.
    server = keyed_server("rtt_srv")
    far = Proxy(server.port, delay=0.8)
    start = time.monotonic()
    victim = cockpit("rtt_cockpit", far.port)
    ok, out = victim.probe("wait", 0x0350, 2, 0x1234, 20000, timeout=40)
    check(ok, "no connection over a 1.6 s round trip: " + out)
    print("1.6 s round trip: connected with data after %.1f s" % (time.monotonic() - start))
    victim.stop()
    server.stop()


CASES = [rogue_servers, relayed_login, replayed_and_altered, old_peers, crowds, subscribe_flood,
         partition_and_loss, relay_stall, long_round_trip]


def main():
    resource.setrlimit(resource.RLIMIT_NOFILE, (8192, max(8192, resource.getrlimit(resource.RLIMIT_NOFILE)[1])))
    failed = []
    try:
        for case in CASES:
            if ONLY and case.__name__ not in ONLY:
                continue
            t0 = time.monotonic()
            try:
                case()
                print("ok   %s (%.1f s)" % (case.__name__, time.monotonic() - t0))
            except (Failure, subprocess.TimeoutExpired) as e:
                print("FAIL %s: %s" % (case.__name__, e))
                failed.append(case.__name__)
            finally:
                for p in procs:
                    if p.poll() is None:
                        p.kill()
                        p.wait()
                procs.clear()
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
    if failed:
        print("net attacks: failed: " + ", ".join(failed))
        return 1
    print("net attacks: all cases passed")
    return 0


sys.exit(main())
