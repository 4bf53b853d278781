#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs a program on a pseudo-terminal of its own inside the terminal this
script runs in (an xterm of the end-to-end runs), passing everything
through both ways. The inner terminal gets the outer one's size, pixels
included. Bytes written into KEYS (a FIFO) are typed as keys; everything
the program writes is also appended to LOG, and "EXIT=<status>" when it
ends; its first line is "SIZE=<columns> <rows> <width> <height>", the
terminal's size in cells and in pixels.

usage: key_relay.py KEYS LOG PROGRAM [ARGUMENT...]
"""
import errno
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import tty


def main():
    keys_path, log_path, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    size = fcntl.ioctl(sys.stdin.fileno(), termios.TIOCGWINSZ, b"\0" * 8)
    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(sys.stdin.fileno(), termios.TIOCSWINSZ, size)
        os.execvp(command[0], command)
    outer = sys.stdin.fileno()
    saved = termios.tcgetattr(outer)
    tty.setraw(outer)
    keys = os.open(keys_path, os.O_RDWR | os.O_NONBLOCK)  # never sees end of file
    rows, columns, width, height = struct.unpack("HHHH", size)
    with open(log_path, "ab", buffering=0) as log:
        log.write(b"SIZE=%d %d %d %d\n" % (columns, rows, width, height))
        try:
            while True:
                ready, _, _ = select.select([outer, master, keys], [], [])
                if master in ready:
                    try:
                        data = os.read(master, 65536)
                    except OSError as e:
                        if e.errno != errno.EIO:
                            raise
                        data = b""
                    if not data:
                        break
                    os.write(sys.stdout.fileno(), data)
                    log.write(data)
                for source in (outer, keys):
                    if source in ready:
                        os.write(master, os.read(source, 4096))
        finally:
            termios.tcsetattr(outer, termios.TCSADRAIN, saved)
        _, status = os.waitpid(pid, 0)
        log.write(b"EXIT=%d\n" % os.waitstatus_to_exitcode(status))


if __name__ == "__main__":
    main()
