#!/usr/bin/env python3
"""agw_tap.py -- a pass-through between the station and direwolf's AGW port that notes every
frame with the time it passed, so the station's call is timed where the lab's own partner
(fwdcheck.py, airmeasure.py) times itself: at the AGW client, when a command is handed over and
when the last byte of a message comes in.

Used by station_run.py as a library (Tap(listen_port, upstream_port).start()); frames are kept as
(time.time(), direction, kind, call_from, call_to, data), direction ">" station -> direwolf,
"<" direwolf -> station. The tap changes nothing and holds nothing back: each frame is written on
as soon as its header and data are in.
"""
import socket
import struct
import threading
import time

HDR = struct.Struct("<B3xcxBx10s10sII")


def _call(b):
    return b.split(b"\0", 1)[0].decode("ascii", "replace")


class Tap:
    def __init__(self, listen_port, upstream_port, host="127.0.0.1", log_path=None):
        self.listen_port, self.upstream_port, self.host = listen_port, upstream_port, host
        self.frames = []
        self.lock = threading.Lock()
        self.log = open(log_path, "w", buffering=1) if log_path else None
        self.srv = None
        self.closed = False

    def start(self):
        self.srv = socket.socket()
        self.srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.srv.bind((self.host, self.listen_port))
        self.srv.listen(4)
        threading.Thread(target=self._accept, daemon=True).start()
        return self

    def close(self):
        self.closed = True
        try:
            self.srv.close()
        except OSError:
            pass
        if self.log:
            self.log.close()
            self.log = None

    def _accept(self):
        while not self.closed:
            try:
                down, _ = self.srv.accept()
            except OSError:
                return
            try:
                up = socket.create_connection((self.host, self.upstream_port), timeout=5)
            except OSError:
                down.close()
                continue
            for s in (down, up):
                s.settimeout(None)
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=self._pump, args=(down, up, ">"), daemon=True).start()
            threading.Thread(target=self._pump, args=(up, down, "<"), daemon=True).start()

    @staticmethod
    def _recvn(s, n):
        buf = bytearray()
        while len(buf) < n:
            d = s.recv(n - len(buf))
            if not d:
                raise EOFError
            buf += d
        return bytes(buf)

    def _pump(self, src, dst, direction):
        try:
            while True:
                hb = self._recvn(src, 36)
                _port, kind, _pid, cf, ct, n, _user = HDR.unpack(hb)
                data = self._recvn(src, n) if n else b""
                dst.sendall(hb + data)
                t = time.time()
                rec = (t, direction, kind.decode("latin-1"), _call(cf), _call(ct), data)
                with self.lock:
                    self.frames.append(rec)
                    if self.log:
                        self.log.write("%.3f %s %s %s>%s %d %r\n" % (t, direction, rec[2], rec[3], rec[4], n,
                                                                     data[:200]))
        except (EOFError, OSError):
            pass
        finally:
            for s in (src, dst):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                s.close()

    def snapshot(self):
        with self.lock:
            return list(self.frames)
