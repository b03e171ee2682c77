#!/usr/bin/env bash
# Two builds of the program against the same box emulator: the same menu and command-line
# sessions on each, and what they leave compared. For every box case the box log (without its
# times), the chip image, the files read back, the buffer, the command line's output and exit
# statuses, the menu's screen at the end of each command and its beeps must be equal.
# Usage: scripts/wire-compare.sh OLD_BIN NEW_BIN   (folders holding cobaltine, e.g. build/bin)
# The box is NEW_BIN/cobaltine-box unless BOX names another; ONLY=NAME runs one case. Needs tmux for the menu.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 OLD_BIN NEW_BIN" >&2
  exit 2
fi
old_bin=$(cd "$1" && pwd)
new_bin=$(cd "$2" && pwd)
box=${BOX:-$new_bin/cobaltine-box}
exec python3 -u - "$old_bin" "$new_bin" "$box" <<'PYTHON'
import difflib, hashlib, os, re, select, shutil, signal, subprocess, sys, tempfile, time

old_bin, new_bin, box_program = sys.argv[1:4]
sizes = {"24c04": 512, "24c32": 4096}
type_keys = {"24c04": "4", "24c32": "7"}

# name, box options (timing=fast, the chip, its image and the log are added)
cases = [
    ("plain", "chip=24c04"),
    ("fast", "fast,chip=24c04"),
    ("fast, reply cut off in frame 3", "fast,chip=24c04,stop_reply=3"),
    ("fast, replies 2 and 3 lost", "fast,chip=24c04,lose_reply=2;3"),
    ("fast, fallback in a byte written alone", "fast,chip=24c04,flaky=0x23:1,stop_reply=4"),
    ("plain, stuck cell", "chip=24c04,stuck=0x1FE:0x5A"),
    ("fast, stuck cell", "fast,chip=24c04,stuck=0x1FE:0x5A"),
    ("plain, flaky cells", "chip=24c04,flaky=0:1;0x40:1;0x41:2;0x150:2"),
    ("fast, flaky cells", "fast,chip=24c04,flaky=0:1;0x40:1;0x41:2;0x150:2"),
    ("fast 24c32, flaky cell", "fast,chip=24c32,flaky=0x105:2"),
]


def pattern(n, mul, add):
    return bytes((i * mul + add) & 0xFF for i in range(n))


def md5(path):
    if not os.path.exists(path):
        return "-"
    with open(path, "rb") as f:
        return hashlib.md5(f.read()).hexdigest()


class Box:
    def __init__(self, folder, options):
        self.log = os.path.join(folder, "box.log")
        self.process = subprocess.Popen(
            [box_program, "timing=fast," + options + ",image=" + os.path.join(folder, "chip.bin") + ",log=" + self.log],
            stdout=subprocess.PIPE, text=True)
        self.path = self.process.stdout.readline().strip()

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=10)
        with open(self.log) as f:  # each line: the time, then what the box took
            return [line.split(" ", 1)[1] for line in f]


def prepare(folder, chip):
    with open(os.path.join(folder, "chip.bin"), "wb") as f:
        f.write(pattern(sizes[chip], 29, 3))
    image = pattern(sizes[chip], 7, 11)
    with open(os.path.join(folder, "image.bin"), "wb") as f:
        f.write(image)
    near = bytearray(image)  # three differences from image.bin
    for address in (0, 0x41, sizes[chip] - 1):
        near[address] ^= 0x5A
    with open(os.path.join(folder, "near.bin"), "wb") as f:
        f.write(near)


def command_line_session(bin_dir, folder, options, chip):
    prepare(folder, chip)
    box = Box(folder, options)
    # The backups a program keeps go to the case's folder, never the user's; their names
    # (the time they were made) are masked.
    environment = dict(os.environ, COBALTINE_COM1="none", COBALTINE_COM2="none",
                       XDG_STATE_HOME=os.path.join(folder, "state"))
    out = []
    for arguments in (["blank"], ["read", "a.bin"], ["program", "image.bin"], ["verify", "image.bin"],
                      ["verify", "near.bin"], ["read", "b.bin"], ["erase"], ["blank"], ["dump"]):
        run = subprocess.run([os.path.join(bin_dir, "cobaltine")] + arguments + ["-p", box.path, "-t", chip, "-q"],
                             cwd=folder, env=environment, capture_output=True, timeout=300)
        text = run.stdout.decode("latin-1") + run.stderr.decode("latin-1")
        text = re.sub(r"backups/\S+", "backups/BACKUP", text.replace(folder, "FOLDER"))
        out.append(" ".join(arguments) + f": status {run.returncode}\n" + text.replace(box.path, "PORT"))
    log = box.stop()
    return {"box log": log, "output": out, "a.bin": md5(os.path.join(folder, "a.bin")),
            "b.bin": md5(os.path.join(folder, "b.bin")), "chip": md5(os.path.join(folder, "chip.bin"))}


class Menu:
    """The program's menu in a tmux window of 80x25; its output also goes to a FIFO, on which
    every wait blocks between two looks at the screen."""

    def __init__(self, bin_dir, folder, port):
        self.name = "wire-compare-%d" % os.getpid()
        self.raw = os.path.join(folder, "terminal.raw")
        fifo = os.path.join(folder, "terminal.fifo")
        os.mkfifo(fifo)
        command = ("env TERM=xterm-256color COBALTINE_COM1=%s,assume_lines COBALTINE_COM2=none %s"
                   % (port, os.path.join(bin_dir, "cobaltine")))
        subprocess.run(["tmux", "new-session", "-d", "-s", self.name, "-x", "80", "-y", "25", "-c", folder,
                        "sleep 0.3; exec " + command], check=True)
        subprocess.run(["tmux", "pipe-pane", "-t", self.name, "-o", "tee %s > %s" % (self.raw, fifo)], check=True)
        self.fifo = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.ended = False

    def screen(self):
        run = subprocess.run(["tmux", "capture-pane", "-p", "-t", self.name], capture_output=True, text=True)
        return run.stdout.split("\n") if run.returncode == 0 else None

    def wait(self, ready, seconds=120):
        deadline = time.monotonic() + seconds
        while True:
            lines = self.screen()
            if lines is None or ready(lines):
                return lines
            left = deadline - time.monotonic()
            if left <= 0:
                raise RuntimeError("the menu never got there:\n" + "\n".join(lines))
            readable, _, _ = select.select([self.fifo], [], [], min(left, 1.0))
            if readable and not os.read(self.fifo, 65536):
                self.ended = True

    def keys(self, *keys):
        subprocess.run(["tmux", "send-keys", "-t", self.name] + list(keys), check=True)

    def close(self):
        subprocess.run(["tmux", "kill-session", "-t", self.name], capture_output=True)
        os.close(self.fifo)


def status(lines, row):  # the StatusArea's text at a row (1-based), columns 51 to 71
    return lines[row - 1][50:71].strip() if len(lines) >= row else ""


def menu_session(bin_dir, folder, options, chip):
    prepare(folder, chip)
    box = Box(folder, options)
    menu = Menu(bin_dir, folder, box.path)
    screens = []
    try:
        menu.wait(lambda s: any("Select which number" in line for line in s))
        menu.keys("T", "Enter")
        menu.wait(lambda s: any("Type select" in line for line in s))
        menu.keys(type_keys[chip])
        menu.wait(lambda s: any(("Type: " + chip.upper()) in line for line in s))
        for choice in ("B", "R", "E", "V", "P", "V", "B"):
            menu.keys(choice, "Enter")
            lines = menu.wait(lambda s: status(s, 7) != "" or status(s, 9) != "")
            screens.append(choice + ":\n" + "\n".join(lines))
            menu.keys("Space")
            menu.wait(lambda s: status(s, 6) == "")
        menu.keys("Q", "Enter")
        menu.wait(lambda s: menu.ended, 10)
    finally:
        menu.close()
    log = box.stop()
    with open(menu.raw, "rb") as f:
        beeps = f.read().count(b"\x07")
    return {"box log": log, "screens": screens, "beeps": beeps,
            "buffer": md5(os.path.join(folder, "_BUFFER.$$$")), "chip": md5(os.path.join(folder, "chip.bin"))}


def compare(name, session, options, chip):
    results = []
    for bin_dir in (old_bin, new_bin):
        folder = tempfile.mkdtemp(prefix="wire-compare-")
        try:
            results.append(session(bin_dir, folder, options, chip))
        finally:
            shutil.rmtree(folder)
    old, new = results
    differing = [key for key in old if old[key] != new[key]]
    log_md5 = hashlib.md5("".join(new["box log"]).encode()).hexdigest()
    files = ", ".join("%s %s" % (key, new[key][:8]) for key in new if key in ("a.bin", "b.bin", "buffer", "chip"))
    verdict = "same" if not differing else "DIFFERENT: " + ", ".join(differing)
    print("%-10s %-40s %s (log %d lines md5 %s; %s)" % (session.__name__.split("_")[0], name, verdict,
                                                        len(new["box log"]), log_md5[:8], files))
    for key in differing:
        as_lines = lambda value: "".join(value).splitlines() if isinstance(value, list) else [str(value)]
        for line in list(difflib.unified_diff(as_lines(old[key]), as_lines(new[key]), "old", "new", lineterm=""))[:12]:
            print("    " + line)
    return not differing


print("old %s\nnew %s\nbox %s" % (old_bin, new_bin, box_program))
same = True
only = os.environ.get("ONLY")  # a case's name, to run that one alone
for name, options in cases:
    if only and name != only:
        continue
    chip = options.split("chip=")[1].split(",")[0]
    same &= compare(name, command_line_session, options, chip)
    same &= compare(name, menu_session, options, chip)
print("all equal" if same else "SOME DIFFER")
sys.exit(0 if same else 1)
PYTHON
