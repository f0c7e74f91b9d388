#!/usr/bin/env python3
"""station_run.py -- one measured call of the real station (build/kvt) over the radio lab, timed with
the lab's own yardstick, so its figures stand beside airmeasure.py's runs of the lab's partner.

  kvt --AGW--> agw_tap.py --AGW--> direwolf A ==1200 bd==> direwolf B <-- agw2fbb.py --raw-login --> fbb

  station_run.py user|compressed|plain --json FILE --kvt build/kvt --work DIR --agw-a PORT --agw-b PORT
                 --tap-port PORT --lab-run DIR [--fbb-lab DIR] [--call CALL] [--timeout S]

  user:       KVT.CNF with the FBB profile (paging already off for IW2ABC on fbb, so no PAGEOFF),
              the call reads the list and every message as a user does
  compressed: the profile with FORWARD=B1F, MYCALL IW2PMS (fbb's B1 partner)
  plain:      the profile with FORWARD=F, MYCALL IW2PMP (fbb's plain partner)

The station's working directory gets KVT.CNF, KVT.DAT (one entry for IW2BBS due a few seconds after
the start) and KVT.HLP; the station runs in a pseudo-terminal of 80x25 and is ended with Esc once
KVT.LOG has the call's summary line. Measured as airmeasure.py measures the lab's partner:
- times at the AGW client (here the tap): first command = the "L" (user) or the station's SID
  (forwarding) handed to direwolf; end of the last message = the prompt after the last "R n"
  (user) or the last byte of the last message (EOT and its checksum; ^Z and its CR) that came in;
- frames each direwolf sent ('T' of a monitor client on each, airmeasure.py's Monitor) in that
  window, and the seconds of audio of the whole session from the bridge logs.
The JSON has airmeasure.py's fields ("mode", "lab", "session", "transfer_s", "a2b", "b2a") and
"who": "station", plus "check": the 20 texts fbb holds against what the station stored.
"""
import argparse
import fcntl
import glob
import json
import os
import pty
import re
import signal
import struct
import sys
import termios
import threading
import time

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, HERE)
from agw_tap import Tap  # noqa: E402

SOH, STX, EOT, CTRLZ = 0x01, 0x02, 0x04, 0x1A
FBB_S_USER = "SFBB     08131933264050(H for help) >14"
FBB_S_PARTNER = "SFBB     08131933264050BBS>04"     # fbb's prompt to a declared BBS: "(1) IW2BBS BBS>"
FBB_P = ('PFBB     NUM=6 UPLOAD=FBB REFUSE=*** PAGER="C = remove paging -->" PAGEKEY=C '
         'END="--- End of message#" SKIP="(This message has been read"')
MODES = {"user": ("IW2ABC", FBB_S_USER, "", b"(H for help) >"),
         "compressed": ("IW2PMS", FBB_S_PARTNER, " FORWARD=B1F", b"BBS>"),
         "plain": ("IW2PMP", FBB_S_PARTNER, " FORWARD=F", b"BBS>")}


def lab_lib(lab_dir):
    sys.path.insert(0, lab_dir)
    import airmeasure  # noqa: E402  (the lab's own monitor and counters)
    return airmeasure


# ---------------------------------------------------------------------------------- the station
def write_workdir(work, mode, tap_port, bbs, delay, examples):
    call, s_line, fwd, _ = MODES[mode]
    os.makedirs(work, exist_ok=True)
    for f in glob.glob(os.path.join(work, "*")):
        if os.path.isfile(f):
            os.unlink(f)
    cnf = ["CAGW:127.0.0.1:%d" % tap_port, "H TNC=K BEEP=N MYCALL=%s" % call, s_line, FBB_P + fwd, "* fine"]
    due = time.localtime(time.time() + delay)
    dat = ["%-8s%-8s%02d%02d%-8s%02d%02d" % (bbs, "", due.tm_min, due.tm_sec, "FBB", 0, 24), "* fine"]
    for name, lines in (("KVT.CNF", cnf), ("KVT.DAT", dat)):
        with open(os.path.join(work, name), "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode("latin-1"))
    with open(os.path.join(examples, "KVT.HLP"), "rb") as src, open(os.path.join(work, "KVT.HLP"), "wb") as dst:
        dst.write(src.read())
    return time.mktime(due)


class Station:
    """the real program in a pseudo-terminal of 80x25; what it draws goes to screen.raw"""

    def __init__(self, kvt, work):
        self.work = work
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
                os.chdir(work)
                env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm", "HOME": work,
                       "TZ": os.environ.get("TZ", "")} if os.environ.get("TZ") else \
                    {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm", "HOME": work}
                os.execve(kvt, [kvt], env)
            finally:
                os._exit(127)
        self.screen = open(os.path.join(work, "screen.raw"), "wb")
        threading.Thread(target=self._drain, daemon=True).start()

    def _drain(self):
        while True:
            try:
                d = os.read(self.fd, 65536)
            except OSError:
                break
            if not d:
                break
            self.screen.write(d)

    def alive(self):
        try:
            pid, _ = os.waitpid(self.pid, os.WNOHANG)
        except ChildProcessError:
            return False
        return pid == 0

    def stop(self):
        """Esc ends the program; TERM if it does not go"""
        try:
            os.write(self.fd, b"\x1b")
        except OSError:
            pass
        for sig, wait in ((None, 15), (signal.SIGTERM, 5), (signal.SIGKILL, 5)):
            if sig:
                try:
                    os.kill(self.pid, sig)
                except ProcessLookupError:
                    pass
            end = time.time() + wait
            while time.time() < end and self.alive():
                time.sleep(0.2)
            if not self.alive():
                break
        self.screen.close()


def read_log(work):
    try:
        with open(os.path.join(work, "KVT.LOG"), "rb") as f:
            return f.read().decode("latin-1")
    except OSError:
        return ""


# ---------------------------------------------------------------------------------- the window
class Stream:
    """one direction's connected data with the time each byte passed the tap"""

    def __init__(self, frames):
        self.data = bytearray()
        self.ends = []          # (offset after the frame, time)
        for t, d in frames:
            self.data += d
            self.ends.append((len(self.data), t))

    def time_at(self, end):
        """time the byte before offset `end` came"""
        for off, t in self.ends:
            if off >= end:
                return t
        return None

    def offset_at(self, t):
        """bytes that had come before time t"""
        n = 0
        for off, ft in self.ends:
            if ft > t:
                break
            n = off
        return n


def lines_with_times(frames):
    out = []
    for t, d in frames:
        for l in d.split(b"\r"):
            if l.strip():
                out.append((t, l.strip(b"\n").strip()))
    return out


def fbb_messages(b, pos, answers):
    """the messages in fbb's forwarding turns from pos on: [(start, end)] of each accepted one;
    answers = the station's FS lines in order (one a block of proposals)"""
    msgs, props, blk = [], [], 0
    n = len(b)

    def line(p):
        e = b.find(b"\r", p)
        if e < 0:
            return None, p
        q = e + 1
        if q < n and b[q] == 0x0A:
            q += 1
        return bytes(b[p:e]), q

    while pos < n:
        l, q = line(pos)
        if l is None:
            break
        pos = q
        if l[:2] in (b"FA", b"FB"):
            props.append(l[:2])
            continue
        if not l.startswith(b"F>"):
            continue
        if blk >= len(answers):
            break
        toks = re.findall(rb"[!A]\d+|\S", answers[blk][3:])
        blk += 1
        kinds, props = props, []
        for kind, tok in zip(kinds, toks):
            if tok[:1] not in b"+Y!A":
                continue
            start = pos
            if kind == b"FA":
                if pos + 2 > n or b[pos] != SOH:
                    return msgs
                pos += 2 + b[pos + 1]
                while pos < n and b[pos] == STX:
                    pos += 2 + (b[pos + 1] or 256) if pos + 1 < n else 2
                if pos + 2 > n or b[pos] != EOT:
                    return msgs
                pos += 2
            else:
                _, pos = line(pos)                    # title
                z = b.find(bytes([CTRLZ]), pos)
                if z < 0:
                    return msgs
                e = b.find(b"\r", z)
                if e < 0:
                    return msgs
                pos = e + 1
            if pos > n:
                return msgs
            msgs.append((start, pos))
    return msgs


def window(frames, mode, bbs, prompt):
    """first command and end of the last message at the tap, as airmeasure.py / fwdcheck.py time
    their own; plus the session's bytes each way"""
    rx = [(t, d) for t, dr, k, cf, ct, d in frames if dr == "<" and k == "D" and cf == bbs]
    tx = [(t, d) for t, dr, k, cf, ct, d in frames if dr == ">" and k == "D" and ct == bbs]
    s_rx = Stream(rx)
    T, info = {}, {}
    conn = [t for t, dr, k, cf, ct, d in frames if dr == ">" and k in "Cv" and ct == bbs]
    T["start"] = conn[0] if conn else (frames[0][0] if frames else None)
    up = [t for t, dr, k, cf, ct, d in frames if dr == "<" and k == "C" and cf == bbs]
    if up:
        T["connected"] = up[0]
    gone = [t for t, dr, k, cf, ct, d in frames if k == "d" and bbs in (cf, ct)]
    T["end"] = gone[-1] if gone else (frames[-1][0] if frames else None)
    sent = lines_with_times(tx)
    if mode == "user":
        first = [t for t, l in sent if l == b"L"]
        reads = [(t, l) for t, l in sent if re.fullmatch(rb"R \d+", l)]
        if first:
            T["first_command"] = first[0]
        if reads:
            t_last = reads[-1][0]
            pos = s_rx.offset_at(t_last)
            i = s_rx.data.find(prompt, pos)
            if i >= 0:
                end = i + len(prompt)
                if end < len(s_rx.data) and s_rx.data[end] == 0x0D:
                    end += 1
                T["last_message_end"] = s_rx.time_at(end)
        info["reads"] = len(reads)
    else:
        first = [t for t, l in sent if l.startswith(b"[KVT-")]
        if first:
            T["first_command"] = first[0]
            answers = [l for t, l in sent if l.startswith(b"FS ")]
            msgs = fbb_messages(s_rx.data, s_rx.offset_at(first[0]), answers)
            info["messages"] = len(msgs)
            info["message_bytes"] = sum(e - s for s, e in msgs)
            if msgs:
                T["last_message_end"] = s_rx.time_at(msgs[-1][1])
        info["sid"] = [l.decode("latin-1") for t, l in sent if l.startswith(b"[KVT-")]
    return T, {"from_fbb": len(s_rx.data), "to_fbb": sum(len(d) for t, d in tx)}, info


# ---------------------------------------------------------------------------------- the texts
def fbb_texts(fbb_lab, first=None):
    """fbb's own texts of the posted bulletins: $FBB_LAB/var/mail/mailN/m_NNNNNN.mes"""
    out = {}
    for p in sorted(glob.glob(os.path.join(fbb_lab, "var", "mail", "mail*", "m_*.mes"))):
        num = int(re.search(r"m_(\d+)\.mes$", p).group(1))
        with open(p, "rb") as f:
            out[num] = f.read()
    return out


def stored_texts(work):
    out = {}
    for p in glob.glob(os.path.join(work, "MSG*.DAT")):
        m = re.search(r"MSG(\d+)\.DAT$", p)
        if m:
            with open(p, "rb") as f:
                out[int(m.group(1))] = f.read()
    return out


def crlf(b):
    return b.replace(b"\r\n", b"\n").replace(b"\r", b"\n").replace(b"\n", b"\r\n")


def check_texts(fbb, mine, title_of):
    """each of fbb's texts stands whole, byte for byte, as the body of one text the station stored
    (fbb's file and the station's both with CR LF line ends; before it what the mode puts there:
    the reader's header block, or fbb's R:/From:/To: lines)"""
    found, missing = [], []
    for num, text in sorted(fbb.items()):
        body = crlf(text).rstrip(b"\r\n") + b"\r\n"
        hit = [n for n, t in mine.items() if t.endswith(body) or t.endswith(body + b"\r\n")]
        (found if hit else missing).append({"fbb": num, "station": hit[:1], "bytes": len(body),
                                            "title": title_of.get(num, "")})
    return {"fbb_texts": len(fbb), "stored": len(mine), "matched": len(found), "missing": missing}


# ---------------------------------------------------------------------------------- run
def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__)
    ap.add_argument("mode", choices=sorted(MODES))
    ap.add_argument("--json", required=True)
    ap.add_argument("--kvt", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--agw-a", type=int, required=True)
    ap.add_argument("--agw-b", type=int, required=True)
    ap.add_argument("--tap-port", type=int, required=True)
    ap.add_argument("--lab-run", required=True)
    ap.add_argument("--lab-dir", default="/work/shared/direwolf")
    ap.add_argument("--examples", default=os.path.join(HERE, "..", "..", "..", "examples"))
    ap.add_argument("--fbb-lab", help="check the station's stored texts against fbb's own")
    ap.add_argument("--bbs", default="IW2BBS")
    ap.add_argument("--delay", type=float, default=12.0, help="seconds from the start to the call")
    ap.add_argument("--timeout", type=float, default=1800.0)
    a = ap.parse_args()
    am = lab_lib(a.lab_dir)
    kvt = os.path.realpath(a.kvt)
    work = os.path.realpath(a.work)

    blog = {d: os.path.join(a.lab_run, "bridge-%s.log" % d) for d in ("a2b", "b2a")}
    start_lines = {d: am.nlines(p) for d, p in blog.items()}
    mon = {"A": am.Monitor(a.agw_a, "monA"), "B": am.Monitor(a.agw_b, "monB")}
    res = {"mode": a.mode, "who": "station",
           "lab": {k: os.environ.get(k) for k in ("LOSS_A2B", "LOSS_B2A", "LOSS_SEED")}}
    with open(os.path.join(a.lab_run, "a.conf")) as f:
        for l in f:
            w = l.split()
            if len(w) == 2 and w[0] in ("MODEM", "TXDELAY", "TXTAIL", "FRACK", "RETRY", "PACLEN",
                                        "MAXFRAME", "EMAXFRAME", "MAXV22"):
                res["lab"][w[0]] = w[1]
    tap = Tap(a.tap_port, a.agw_a, log_path=os.path.join(work + ".tap.log")).start()
    due = write_workdir(work, a.mode, a.tap_port, a.bbs, a.delay, os.path.realpath(a.examples))
    st = Station(kvt, work)
    outcome = "timeout"
    try:
        end = time.time() + a.timeout
        while time.time() < end:
            log = read_log(work)
            if "Fine chiamata" in log:
                outcome = "done"
                break
            if not st.alive():
                outcome = "station ended"
                break
            if time.time() > due + 120 and not tap.snapshot():
                outcome = "no AGW traffic"
                break
            time.sleep(1)
        time.sleep(2.5)         # the last bursts are logged once played out
    finally:
        st.stop()
        for m in mon.values():
            m.close()
        tap.close()
    frames = tap.snapshot()
    T, nbytes, info = window(frames, a.mode, a.bbs, MODES[a.mode][3])
    res["session"] = {"times": T, "bytes": nbytes, "outcome": outcome, "window": info,
                      "summary_line": [l for l in read_log(work).splitlines() if "Fine chiamata" in l]}
    lo, hi = T.get("first_command"), T.get("last_message_end")
    res["transfer_s"] = round(hi - lo, 3) if lo and hi else None
    res["session_s"] = round(T["end"] - T["start"], 3) if T.get("end") and T.get("start") else None
    for side, d in (("A", "a2b"), ("B", "b2a")):
        res[d] = {"window": am.frame_stats(mon[side].frames, lo, hi), "session": am.frame_stats(mon[side].frames),
                  "air": am.bursts(blog[d], start_lines[d])}
    if a.fbb_lab:
        res["check"] = check_texts(fbb_texts(a.fbb_lab), stored_texts(work), {})
    with open(a.json, "w") as f:
        json.dump(res, f, indent=1)
    c = res.get("check", {})
    print("station %-10s %s: transfer %s s, session %s s, from fbb %d bytes, to fbb %d; texts %s of %s"
          % (a.mode, outcome, res["transfer_s"], res["session_s"], nbytes["from_fbb"], nbytes["to_fbb"],
             c.get("matched", "-"), c.get("fbb_texts", "-")))
    ok = outcome == "done" and res["transfer_s"] and (not c or not c["missing"])
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
