#!/usr/bin/env python3
"""Attacks on a zerafinSIM network server from this machine (loopback only), with figures:
the server's memory under idle and half-sent connections, how many honest connections get a
hello while slow clients hold the server, and the age of the values an honest cockpit shows
(no attack, during a crowd of idle connections, during a subscribe flood). Bounded in count
and time.
Usage: net_attacks.py ZERAFINSIM [NET_PROBE]"""
import hashlib, hmac, os, resource, socket, struct, subprocess, sys, tempfile, threading, time

sim = sys.argv[1]
probe = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(sim), "net_probe")
work = tempfile.mkdtemp(prefix="zerafin-attack.")


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def start_server(nofile=None, keep_stdin=False):
    def limit():
        if nofile:
            resource.setrlimit(resource.RLIMIT_NOFILE, (nofile, nofile))
    sdir = os.path.join(work, "server")
    os.makedirs(sdir, mode=0o700, exist_ok=True)
    env = dict(os.environ, XDG_RUNTIME_DIR=sdir)
    err = open(os.path.join(work, "server.err"), "w")
    p = subprocess.Popen([sim, "--listen", "127.0.0.1:0", "--set", "0x0350=0x1234:2"],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err, env=env,
                         preexec_fn=limit)
    p.stdout.readline()  # ready
    p.keep = keep_stdin
    for _ in range(100):
        text = open(os.path.join(work, "server.err")).read()
        if "port " in text:
            return p, int(text.split("port ")[1].split()[0])
        time.sleep(0.05)
    raise SystemExit("no port")


def connect(port, source="127.0.0.2"):
    s = socket.socket()
    s.bind((source, 0))
    s.settimeout(2)
    s.connect(("127.0.0.1", port))
    return s


def hello_within(port, seconds):
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=seconds)
        s.settimeout(seconds)
        got = s.recv(5)
        s.close()
        return len(got) == 5 and got[4] == 1
    except OSError:
        return False


def attack(name, make, count, nofile=None):
    p, port = start_server(nofile)
    time.sleep(0.3)
    before = rss_kb(p.pid)
    socks = []
    try:
        for i in range(count):
            try:
                socks.append(make(port, i))
            except OSError:
                pass
        time.sleep(1.0)
        peak = rss_kb(p.pid)
        honest = sum(hello_within(port, 2) for _ in range(10))
        time.sleep(3.0)  # the login deadline
        alive = 0
        for s in socks:
            try:
                s.setblocking(False)
                while s.recv(65536):
                    pass
            except BlockingIOError:
                alive += 1
            except OSError:
                pass
        print(f"{name}: {count} sent, server {before / 1024:.1f} MB -> {peak / 1024:.1f} MB, "
              f"{alive} still open after 4 s, honest hellos {honest}/10")
    finally:
        for s in socks:
            s.close()
        p.kill()
        p.wait()


def idle(port, i):
    return connect(port, f"127.0.{2 + i // 250}.{1 + i % 250}")


def half_login(port, i):
    s = connect(port, f"127.0.{2 + i // 250}.{1 + i % 250}")
    s.sendall(struct.pack("<I", 81920) + b"\x02" + b"\0" * 60000)
    return s


def slow(port, i):
    s = connect(port, f"127.0.{2 + i // 250}.{1 + i % 250}")
    s.sendall(b"\x50")
    return s


def keyed(key, *parts):
    return hmac.new(key, b"".join(parts), hashlib.sha512).digest()[:32]


def frame(t, payload=b""):
    return struct.pack("<I", len(payload) + 1) + bytes([t]) + payload


def flood_client(port, source, stop, counter):
    """Logs in to a server without a key and re-sends 1024-range subscribes until `stop`."""
    s = connect(port, source)
    s.settimeout(5)
    data = b""
    while len(data) < 4 or len(data) < 4 + struct.unpack("<I", data[:4])[0]:
        data += s.recv(4096)
    cs, cc = data[14:46], os.urandom(32)
    s.sendall(frame(2, b"ZRFN" + struct.pack("<HH", 2, 60) + cc + bytes(32)))
    key = keyed(bytes(32), b"zerafin 2 client to server\0", cs, cc)
    ranges = struct.pack("<H", 1024) + b"".join(struct.pack("<HH", (i * 64) & 0xFFFF, 8) for i in range(1024))
    s.setblocking(False)
    seq = 0
    while not stop.is_set():
        q = struct.pack("<Q", seq)
        seq += 1
        try:
            s.setblocking(True)
            s.sendall(frame(4, ranges + q + keyed(key, q, bytes([4]), ranges)))
            s.setblocking(False)
            while True:
                if not s.recv(65536):
                    return
        except BlockingIOError:
            pass
        except OSError:
            return
        counter[0] += 1
    s.close()


def honest_ages(name, during=None, seconds=3):
    """The age of the values an honest cockpit shows (a time stamp set on the server every
    10 ms), while `during(port, stop)` runs."""
    p, port = start_server(keep_stdin=True)
    stop = threading.Event()

    def feed():
        while not stop.is_set():
            p.stdin.write(b"set 0x6000 0x%X 4\n" % (int(time.time() * 1000) & 0xFFFFFFFF))
            p.stdin.flush()
            time.sleep(0.01)
    threading.Thread(target=feed, daemon=True).start()
    cdir = os.path.join(work, "cockpit")
    os.makedirs(cdir, mode=0o700, exist_ok=True)
    c = subprocess.Popen([sim, "--connect", f"127.0.0.1:{port}"], stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         env=dict(os.environ, XDG_RUNTIME_DIR=cdir))
    c.stdout.readline()
    env = dict(os.environ, XDG_RUNTIME_DIR=cdir)
    subprocess.run([probe, "wait", "0x6000", "1", "0", "1"], env=env, capture_output=True)
    time.sleep(1)
    extra = during(port, stop) if during else None
    time.sleep(0.5)
    out = subprocess.run([probe, "ages", "0x6000", str(seconds * 1000)], env=env,
                         capture_output=True, text=True, timeout=seconds + 20).stdout.split()
    stop.set()
    reads, live, oldest = int(out[1]), int(out[3]), int(out[5])
    print(f"honest cockpit, {name}: {live}/{reads} reads live, oldest value shown {oldest} ms"
          + (f" ({extra[0]} subscribes)" if extra else ""))
    c.kill()
    c.wait()
    p.kill()
    p.wait()


def crowd(port, stop):
    socks = []
    for i in range(2000):
        try:
            socks.append(idle(port, i))
        except OSError:
            pass

    def hold():
        stop.wait()
        for s in socks:
            s.close()
    threading.Thread(target=hold, daemon=True).start()
    return None


def flood(port, stop):
    # In a process of its own, so that the flood's threads do not slow the time stamps' feeder.
    import multiprocessing
    done = multiprocessing.Event()
    count = multiprocessing.Value("l", 0)

    def run():
        counter = [0]
        threads = [threading.Thread(target=flood_client, args=(port, f"127.0.9.{i + 1}", done, counter),
                                    daemon=True) for i in range(50)]
        for t in threads:
            t.start()
        done.wait()
        count.value = counter[0]
    child = multiprocessing.Process(target=run, daemon=True)
    child.start()

    def end():
        stop.wait()
        done.set()
        child.join(10)
    threading.Thread(target=end, daemon=True).start()
    return None


resource.setrlimit(resource.RLIMIT_NOFILE, (4096, resource.getrlimit(resource.RLIMIT_NOFILE)[1]))
honest_ages("no attack")
honest_ages("2000 idle connections", crowd)
honest_ages("50 clients flooding subscribes", flood)
attack("2000 idle connections", idle, 2000)
attack("1000 half-sent 81 KB logins", half_login, 1000)
attack("1100 slow clients, server with 1024 descriptors", slow, 1100, nofile=1024)
