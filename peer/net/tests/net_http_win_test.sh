#!/usr/bin/env bash
# zerafinSIM.exe serving browsers, under Wine, over loopback: --demo --http 127.0.0.1:0 with a
# web folder of a few files beside it. The index page with its type, the gzip copy to a browser
# that takes gzip (and the page itself to one that does not), paths out of the folder (plain and
# %-escaped) refused with 400, a POST with 405, and a WebSocket at /net that says hello and
# welcomes a login. Every wait is bounded.
# Usage: net_http_win_test.sh ZERAFINSIM_EXE WINE_RUN_SH
set -u
exe=$1
wine_run=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/zerafin-http-win.XXXXXX")
. "$(dirname "$0")/../../../tests/background_lib.sh"
background_at_exit
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.err "$work"/*.out; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done >&2
  exit 1
}
cp "$exe" "$work/zerafinSIM.exe"
# A runtime folder of its own, for a program that is not under Wine (the script run by hand).
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run
mkdir "$work/web"
printf '<!doctype html>\n<title>Zerafin</title>\n<a href="display.html?display=gl135">zerafinGL135</a>\n' \
  >"$work/web/index.html"
printf 'body { margin: 0 }\n' >"$work/web/style.css"
printf 'secret\n' >"$work/secret.txt"
# The copy is made after the page, so it counts as the page's own.
gzip -9 -n -k "$work/web/index.html"
touch -r "$work/web/index.html" -d '+1 second' "$work/web/index.html.gz"

"$wine_run" "$work/zerafinSIM.exe" --demo --http 127.0.0.1:0 </dev/null \
  >"$work/sim.out" 2>"$work/sim.err" &
pids+=($!)
port=
for _ in $(seq 1200); do  # Wine's start takes a while on a loaded machine: at most 120 s
  port=$(grep -o 'serving browsers on 127.0.0.1 port [0-9]*' "$work/sim.err" | grep -o '[0-9]*$')
  [ -n "$port" ] && break
  kill -0 "${pids[0]}" 2>/dev/null || fail "zerafinSIM.exe --demo --http ended"
  sleep 0.1
done
[ -n "$port" ] || fail "zerafinSIM.exe --demo --http never said where it serves browsers"

python3 - "$port" "$work/web/index.html" <<'PY' || fail "the checks above"
import base64, hashlib, http.client, os, socket, struct, sys, time

port, page = int(sys.argv[1]), open(sys.argv[2], "rb").read()
failed = []


def check(ok, what):
    if not ok:
        failed.append(what)
        print("FAIL:", what, file=sys.stderr)


def get(method, path, headers=None):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    # The path as it stands, %-escapes and dots untouched.
    c.putrequest(method, path, skip_accept_encoding=True)
    for k, v in (headers or {}).items():
        c.putheader(k, v)
    c.endheaders()
    r = c.getresponse()
    body = r.read()
    c.close()
    return r.status, r.getheader("Content-Type"), r.getheader("Content-Encoding"), body


status, kind, coding, body = get("GET", "/")
check((status, kind, coding, body) == (200, "text/html; charset=utf-8", None, page),
      "the index page: %r" % ((status, kind, coding, body[:60]),))
status, kind, coding, body = get("GET", "/style.css")
check((status, kind) == (200, "text/css; charset=utf-8"), "a style sheet: %r" % ((status, kind),))
status, kind, coding, body = get("GET", "/index.html", {"Accept-Encoding": "gzip, deflate"})
check(status == 200 and kind == "text/html; charset=utf-8" and coding == "gzip" and
      body[:2] == b"\x1f\x8b", "the gzip copy to a browser that takes gzip: %r" %
      ((status, kind, coding, body[:8]),))
for path in ("/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt", "/web/..%2f..%2fsecret.txt"):
    status, _, _, body = get("GET", path)
    check(status == 400 and b"secret" not in body, "%s: %d" % (path, status))
status, _, _, _ = get("POST", "/index.html", {"Content-Length": "0"})
check(status == 405, "a POST: %d" % status)

# The WebSocket: the handshake, the server's hello, a login without a key and its welcome.
s = socket.create_connection(("127.0.0.1", port), timeout=10)
nonce = base64.b64encode(os.urandom(16)).decode()
s.sendall(("GET /net HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % (port, nonce)).encode())
data = b""
deadline = time.monotonic() + 10


def more():
    global data
    s.settimeout(max(0.01, deadline - time.monotonic()))
    chunk = s.recv(65536)
    if not chunk:
        raise EOFError("the server closed the WebSocket")
    data += chunk


def message():
    """The next binary message's payload (the server's messages are not masked)."""
    global data
    while True:
        if len(data) >= 2:
            n, at = data[1] & 0x7F, 2
            if n == 126 and len(data) >= 4:
                n, at = struct.unpack(">H", data[2:4])[0], 4
            elif n == 127 and len(data) >= 10:
                n, at = struct.unpack(">Q", data[2:10])[0], 10
            if n < 126 or at > 2:
                if len(data) >= at + n:
                    op, payload, data = data[0] & 0x0F, data[at:at + n], data[at + n:]
                    if op == 2:
                        return payload
                    continue
        more()


def send(payload):
    mask = os.urandom(4)
    head = bytes([0x82]) + (bytes([0x80 | len(payload)]) if len(payload) < 126
                            else bytes([0x80 | 126]) + struct.pack(">H", len(payload)))
    s.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))


try:
    while b"\r\n\r\n" not in data:
        more()
    head, data = data.split(b"\r\n\r\n", 1)
    accept = base64.b64encode(hashlib.sha1((nonce + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode()).digest())
    check(head.startswith(b"HTTP/1.1 101") and accept in head, "the WebSocket handshake: %r" % head[:80])
    hello = message()
    check(hello[4:5] == b"\x01" and hello[5:9] == b"ZRFN" and struct.unpack("<H", hello[9:11])[0] == 2,
          "no hello of protocol 2 on the WebSocket: %r" % hello[:16])
    login = b"\x02" + b"ZRFN" + struct.pack("<HH", 2, 60) + os.urandom(32) + bytes(32)
    send(struct.pack("<I", len(login)) + login)
    welcome = message()
    check(welcome[4:5] == b"\x03", "no welcome to a login without a key: %r" % welcome[:16])
except (OSError, EOFError) as e:
    check(False, "the WebSocket: %s" % e)
s.close()
sys.exit(1 if failed else 0)
PY
grep -q 'GET /%2e%2e/secret.txt' "$work/sim.err" || fail "the refused path is not logged"
echo "zerafinSIM.exe serving browsers under Wine: all passed"
