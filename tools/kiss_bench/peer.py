#!/usr/bin/env python3
"""The far end of the KISS/AGW benchmark: a station registered at direwolf B's
AGW port that answers connects with direwolf's own link layer. The caller's
first line says what to do:
  DOWN n   the peer sends n bytes (lines of 61 bytes ending CR, in frames of
           at most PACLEN bytes, as a BBS gives a download), then "END\\r"
  UP n     the peer takes n bytes, then answers "OK\\r"
Usage: peer.py --agw-port 8241 --call IW2BEN [--paclen 256] [--lib DIR]
"""
import argparse
import os
import sys
import time

p = argparse.ArgumentParser()
p.add_argument("--agw-port", type=int, required=True)
p.add_argument("--call", default="IW2BEN")
p.add_argument("--paclen", type=int, default=256)
p.add_argument("--lib", default=os.environ.get("DIREWOLF_LAB_DIR", "/work/shared/direwolf"))
a = p.parse_args()
sys.path.insert(0, a.lib)
from agw import AGWClient  # noqa: E402


def payload(n):
    out = bytearray()
    i = 0
    while len(out) < n:
        line = ("riga %d " % i).encode()
        line += bytes([97 + i % 26]) * (60 - len(line))
        out += line + b"\r"
        i += 1
    out = out[:n]
    if out:
        out[-1] = 13
    return bytes(out)


class Session(object):
    def __init__(self, peer):
        self.peer = peer
        self.buf = b""
        self.want = None  # bytes still to take (UP)

    def data(self, d):
        if self.want is None:
            self.buf += d
            if b"\r" not in self.buf:
                return
            line, rest = self.buf.split(b"\r", 1)
            self.buf = b""
            words = line.decode(errors="replace").split()
            if len(words) == 2 and words[0] == "DOWN":
                body = payload(int(words[1]))
                for i in range(0, len(body), a.paclen):
                    agw.send_data(a.call, self.peer, body[i:i + a.paclen])
                agw.send_data(a.call, self.peer, b"END\r")
                return
            if len(words) == 2 and words[0] == "UP":
                self.want = int(words[1])
                d = rest
            else:
                return
        self.want -= len(d)
        if self.want <= 0:
            self.want = None
            agw.send_data(a.call, self.peer, b"OK\r")


sessions = {}


def on_frame(f):
    if f.kind == "C" and f.call_to == a.call:
        sessions[f.call_from] = Session(f.call_from)
    elif f.kind == "D" and f.call_from in sessions:
        sessions[f.call_from].data(f.data)
    elif f.kind == "d" and f.call_from in sessions:
        sessions.pop(f.call_from)


agw = AGWClient(port=a.agw_port, name="bench", on_frame=on_frame)
agw.open()
if not agw.register(a.call):
    sys.exit("could not register %s" % a.call)
print("ready", flush=True)
while not agw.closed:
    time.sleep(0.5)
