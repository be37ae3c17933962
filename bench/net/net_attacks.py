#!/usr/bin/env python3
"""Attacks on a zerafinSIM network server from this machine (loopback only), with figures:
the server's memory under idle and half-sent connections, and how many honest connections get
a hello while slow clients hold the server. Bounded in count and time.
Usage: net_attacks.py ZERAFINSIM"""
import os, resource, socket, struct, subprocess, sys, tempfile, time

sim = sys.argv[1]
work = tempfile.mkdtemp(prefix="zerafin-attack.")


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def start_server(nofile=None):
    def limit():
        if nofile:
            resource.setrlimit(resource.RLIMIT_NOFILE, (nofile, nofile))
    env = dict(os.environ, XDG_RUNTIME_DIR=work)
    err = open(os.path.join(work, "server.err"), "w")
    p = subprocess.Popen([sim, "--listen", "127.0.0.1:0", "--set", "0x0350=0x1234:2"],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err, env=env,
                         preexec_fn=limit)
    p.stdout.readline()  # ready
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
        alive = 0
        for s in socks:
            try:
                s.setblocking(False)
                if s.recv(1, socket.MSG_PEEK) == b"":
                    continue
                alive += 1
            except BlockingIOError:
                alive += 1
            except OSError:
                pass
        print(f"{name}: {count} sent, server {before / 1024:.1f} MB -> {peak / 1024:.1f} MB, "
              f"{alive} still open after 1 s, honest hellos {honest}/10")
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


resource.setrlimit(resource.RLIMIT_NOFILE, (4096, resource.getrlimit(resource.RLIMIT_NOFILE)[1]))
attack("2000 idle connections", idle, 2000)
attack("1000 half-sent 81 KB logins", half_login, 1000)
attack("1100 slow clients, server with 1024 descriptors", slow, 1100, nofile=1024)
