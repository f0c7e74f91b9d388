#!/usr/bin/env python3
"""Lab check of tncsim's own AX.25 link against direwolf's link layer.

Starts tncsim --kiss (FBB kind, serving a 5320-byte file), the two-direwolf
lab of ../shared/direwolf with direwolf A as a plain KISS TNC, and
kiss_relay.py between the two KISS ports. Then direwolf B, through its AGW
port, calls the simulated BBS over the air: downloads the file ("D"),
uploads it back ("U", Ctrl-Z end), says "B". Prints the times and whether
both copies are byte-exact; exits 0 only if they are. Stops everything it
started (the lab with its lab-down.sh).

  tools/tncsim/kiss_lab_check.py --tncsim build/tools/tncsim/tncsim [--loss 0.1 --seed 1]

Not part of the tests: it needs direwolf (apt-get install direwolf) and
takes 1.5-3 minutes at 1200 bd.
"""
import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROMPT = b"(1) IW2BSR BBS (H for help) >"


def big_file():
    lines = ["%04d %s" % (i, ("Riga di prova del file grande, numero %d, per il collaudo del collegamento. " % i)[:70])
             for i in range(70)]
    return ("\n".join(lines) + "\n").encode("latin-1")


def call(agw, port, received, big, out):
    c = agw.AGWClient("127.0.0.1", port).open()
    if not c.register("IW2ABC"):
        raise RuntimeError("register refused")
    t0 = time.monotonic()
    c.connect_to("IW2ABC", "IW2BSR")
    f = c.wait_for("Cd", 120)
    out("%7.2f %s" % (time.monotonic() - t0, f.text().strip()))
    if f.kind == "d":
        return False
    buf = bytearray()

    def until(marker, timeout=900):
        end = time.monotonic() + timeout
        while marker not in buf:
            fr = c.wait_for("Dd", max(0.1, end - time.monotonic()))
            if fr.kind == "d":
                raise RuntimeError("disconnected: " + fr.text())
            buf.extend(fr.data)

    until(PROMPT)
    buf.clear()
    t1 = time.monotonic()
    c.send_data("IW2ABC", "IW2BSR", b"D BIG.TXT\r")
    until(PROMPT)
    dt = time.monotonic() - t1
    down_ok = bytes(buf).split(b"\x1a")[0].replace(b"\r", b"\n") == big
    out("%7.2f download %d bytes in %.1f s = %.0f B/s, exact=%s" % (time.monotonic() - t0, len(big), dt,
                                                                   len(big) / dt, down_ok))
    buf.clear()
    c.send_data("IW2ABC", "IW2BSR", b"U UP.TXT\r")
    until(b"Describe the file")
    c.send_data("IW2ABC", "IW2BSR", b"prova\r")
    until(b"Ctrl-Z")
    buf.clear()
    t1 = time.monotonic()
    data = big.replace(b"\n", b"\r") + b"\x1a\r"
    for i in range(0, len(data), 256):
        c.send_data("IW2ABC", "IW2BSR", data[i:i + 256])
    until(PROMPT)
    dt = time.monotonic() - t1
    with open(os.path.join(received, "files", "UP.TXT"), "rb") as fh:
        up_ok = fh.read() == big
    out("%7.2f upload %d bytes in %.1f s = %.0f B/s, exact=%s" % (time.monotonic() - t0, len(big), dt,
                                                                 len(big) / dt, up_ok))
    c.send_data("IW2ABC", "IW2BSR", b"B\r")
    f = c.wait_for("d", 120)
    out("%7.2f %s" % (time.monotonic() - t0, f.text().strip()))
    c.close()
    return down_ok and up_ok


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tncsim", required=True)
    ap.add_argument("--lab", default=os.path.join(HERE, "..", "..", "..", "shared", "direwolf"))
    ap.add_argument("--run", default="/tmp/tncsim-kiss-lab")
    ap.add_argument("--base-port", type=int, default=18400, help="five TCP/UDP ports from here")
    ap.add_argument("--loss", type=float, default=0.0, help="LOSS_A2B and LOSS_B2A")
    ap.add_argument("--seed", type=int, default=1, help="LOSS_SEED")
    ap.add_argument("--modem", type=int, default=1200)
    ap.add_argument("--t1", type=int, default=10000, help="tncsim --t1 (its frames' air time is real here)")
    ap.add_argument("--v20", action="store_true", help="MAXV22=0: direwolf calls with SABM, not SABME")
    a = ap.parse_args()
    lab = os.path.abspath(a.lab)
    sys.path.insert(0, lab)
    import agw  # the lab's AGW client

    os.makedirs(os.path.join(a.run, "serve", "files"), exist_ok=True)
    big = big_file()
    with open(os.path.join(a.run, "serve", "files", "BIG.TXT"), "wb") as fh:
        fh.write(big)
    received = os.path.join(a.run, "received")
    p = a.base_port
    kiss_sim, kiss_a, agw_a, agw_b = p, p + 1, p + 2, p + 3
    env = dict(os.environ, LAB_RUN=os.path.join(a.run, "lab"), AGW_PORT_A=str(agw_a), AGW_PORT_B=str(agw_b),
               UDP_PORT_A=str(p + 4), UDP_PORT_B=str(p + 5), KISS_PORT_A=str(kiss_a), RETRY="10",
               LOSS_A2B=str(a.loss), LOSS_B2A=str(a.loss), LOSS_SEED=str(a.seed), MODEM=str(a.modem))
    if a.v20:
        env["MAXV22"] = "0"
    started = []
    lab_up = False
    try:
        sim = subprocess.Popen([a.tncsim, "--kiss", str(kiss_sim), "--kind", "fbb", "--rate", "0", "--keep-serving",
                                "--serve", os.path.join(a.run, "serve"), "--received", received,
                                "--log", os.path.join(a.run, "tncsim.log"), "--t1", str(a.t1)],
                               stdout=subprocess.DEVNULL)
        started.append(sim)
        up = subprocess.run([os.path.join(lab, "lab-up.sh")], env=env, capture_output=True, text=True)
        if up.returncode != 0:
            print(up.stdout + up.stderr)
            return 2
        lab_up = True
        time.sleep(1)
        started.append(subprocess.Popen([sys.executable, os.path.join(HERE, "kiss_relay.py"), str(kiss_sim),
                                         str(kiss_a)]))
        time.sleep(1)
        ok = call(agw, agw_b, received, big, print)
        print("PASS" if ok else "FAIL")
        return 0 if ok else 1
    finally:
        for proc in reversed(started):
            proc.terminate()
            proc.wait()
        if lab_up:
            subprocess.run([os.path.join(lab, "lab-down.sh")], env=env, capture_output=True)


if __name__ == "__main__":
    sys.exit(main())
