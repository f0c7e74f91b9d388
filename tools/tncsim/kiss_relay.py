#!/usr/bin/env python3
"""Lab relay: joins two KISS TNCs' TCP ports byte for byte, so that the
stations tncsim simulates are heard on a real channel. With direwolf A as a
plain KISS TNC (../shared/direwolf, KISS_PORT_A), tncsim's BBS answers calls
that direwolf B makes over the air with direwolf's own AX.25 link layer:

    tncsim --kiss 18402 --rate 0 --keep-serving &
    KISS_PORT_A=18403 ... lab-up.sh
    kiss_relay.py 18402 18403 &
    python3 agw.py --port <AGW_PORT_B> connect IW2ABC IW2BSR --send L

Both ports are on 127.0.0.1. Ends when either side closes.
"""
import selectors
import socket
import sys


def main():
    a = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
    b = socket.create_connection(("127.0.0.1", int(sys.argv[2])))
    sel = selectors.DefaultSelector()
    sel.register(a, selectors.EVENT_READ, b)
    sel.register(b, selectors.EVENT_READ, a)
    while True:
        for key, _ in sel.select():
            data = key.fileobj.recv(65536)
            if not data:
                return 0
            key.data.sendall(data)


if __name__ == "__main__":
    sys.exit(main())
