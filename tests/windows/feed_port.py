#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A serial generator for a Windows program under wine: a pseudo-terminal
# made COM3 of the wine prefix (its dosdevices), fed from here once the
# program says "open". Checks that the line is in raw mode meanwhile (as
# SetCommState should make it: eight data bits, no parity, one stop bit,
# the speed it had, no flow control, no translation, no line editing) and
# prints the program's output. COMMAND is wine (beside its wineserver)
# and the program with its arguments.
#   feed_port.py PREFIX FEED COMMAND...   FEED: "hex:..." or "random:N" or
#                                         "zero:N" bytes, then silence
import os
import subprocess
import sys
import termios


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def bytes_of(feed):
    kind, _, value = feed.partition(":")
    if kind == "hex":
        return bytes.fromhex(value)
    if kind == "random":
        return os.urandom(int(value))
    if kind == "zero":
        return bytes(int(value))
    fail("unknown feed " + feed)


def check_raw(before, during):
    iflag, oflag, cflag, lflag, ispeed, ospeed, _ = during
    T = termios
    wrong = []
    if lflag & (T.ICANON | T.ECHO | T.ISIG | T.IEXTEN):
        wrong.append("line editing, echo or signals on")
    if iflag & (T.ICRNL | T.INLCR | T.IGNCR | T.IXON | T.IXOFF | T.ISTRIP | T.PARMRK):
        wrong.append("input translated or flow-controlled")
    if cflag & T.CSIZE != T.CS8 or cflag & (T.PARENB | T.CSTOPB | T.CRTSCTS):
        wrong.append("not eight data bits, no parity, one stop bit without hardware flow control")
    if not cflag & T.CREAD:
        wrong.append("the receiver is off")
    if (ispeed, ospeed) != (before[4], before[5]):
        wrong.append("the speed changed from %s to %s" % (before[4:6], (ispeed, ospeed)))
    if wrong:
        fail("the line is not raw: " + "; ".join(wrong))


def main():
    if len(sys.argv) < 4:
        fail("usage: feed_port.py PREFIX FEED COMMAND...")
    prefix, feed, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    master, slave = os.openpty()
    port = os.path.join(prefix, "dosdevices", "com3")
    if os.path.lexists(port):
        os.remove(port)
    os.symlink(os.ttyname(slave), port)
    before = termios.tcgetattr(slave)
    program = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    first = program.stdout.readline()
    print(first, end="")
    if first.strip() == "open":
        check_raw(before, termios.tcgetattr(slave))
        os.write(master, bytes_of(feed))
    rest = program.stdout.read()
    print(rest, end="")
    status = program.wait()
    os.remove(port)
    # The wine server that opened the line has it as its terminal: it ends
    # before the line does, or the line's hangup would reach it.
    subprocess.run([os.path.join(os.path.dirname(command[0]), "wineserver"), "-w"], check=False)
    sys.exit(status)


main()
