#!/usr/bin/env python3
"""Wall times of a wire-timed 24C16 Read and Program: the firmware in simulation
(cobaltine-avr-box) beside the emulator (cobaltine-box), both paced to the wire, and how fast
the simulation runs unpaced (its cycles include the processor's sleep, which libsimavr
passes over in jumps, so the rate is simulated time per second of running, not instructions).
The exchanges are the ones the program's Read and Program send
(C A0h, then per address a C on each new block and R low / W low data). Run from the build
folder: python3 ../bench/avr_box_timings.py [BIN_DIR]"""
import os, select, subprocess, sys, time, tty

bin_dir = sys.argv[1] if len(sys.argv) > 1 else "bin"
SIZE = 2048


def start(program, options):
    # The simulated box reports its cycles and running time on stderr when it ends.
    figures = ["--figures"] if program == "cobaltine-avr-box" else []
    box = subprocess.Popen([os.path.join(bin_dir, program)] + figures + [options],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    path = box.stdout.readline().decode().strip()
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    return box, fd


def answer(fd):
    ready, _, _ = select.select([fd], [], [], 0.3)
    return os.read(fd, 1) if ready else b""


def run(fd, command):
    """The device command's exchanges, one answer awaited at a time; the wall time."""
    started = time.monotonic()
    os.write(fd, b"N"); answer(fd)
    os.write(fd, b"C\xa0")
    for address in range(SIZE):
        if address % 256 == 0 and address > 0:
            os.write(fd, bytes([ord("C"), 0xA0 | (address // 256) * 2]))
        low = address & 0xFF
        os.write(fd, bytes([ord("R"), low]) if command == "R" else bytes([ord("W"), low, (address * 37 + 11) & 0xFF]))
        if not answer(fd):
            raise SystemExit(f"no answer at {address:04X}h")
    return time.monotonic() - started


def measure(program, timing):
    box, fd = start(program, f"chip=24c16,timing={timing}")
    program_s = run(fd, "W")
    read_s = run(fd, "R")
    os.close(fd)
    box.terminate()
    _, err = box.communicate()
    return read_s, program_s, err.decode().strip()


emu = measure("cobaltine-box", "wire")
avr = measure("cobaltine-avr-box", "wire")
fast = measure("cobaltine-avr-box", "fast")
print(f"24C16 Read    (2048 x R):  emulator {emu[0]:6.2f} s   firmware in simulation {avr[0]:6.2f} s   ratio {avr[0] / emu[0]:.2f}")
print(f"24C16 Program (2048 x W):  emulator {emu[1]:6.2f} s   firmware in simulation {avr[1]:6.2f} s   ratio {avr[1] / emu[1]:.2f}")
print(f"paced run:   {avr[2]}")
print(f"unpaced run: Read {fast[0]:.2f} s, Program {fast[1]:.2f} s; {fast[2]}")
