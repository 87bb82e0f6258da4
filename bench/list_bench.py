#!/usr/bin/env python3
"""Start-up and idle cost of a long list: the real program against the loopback stand-in.

For each count N (default 200, 1000 and 10000) the stand-in serves a list of N files with distinct
links on the release channel, and the program starts with a fresh home. Printed per N:

- start to idle: from the start of the process until the list is on screen (the main window is
  mapped and every file was added) and both the process and the X server have stopped using the
  processor (less than 1 % of a core over two seconds, which are not counted);
- idle CPU: processor time used over the next 10 s, in percent of one core;
- RSS and threads once idle;
- scroll: 60 wheel steps over the list, and the time until the process is quiet again.

    bench/list_bench.py [BUILD_DIR] [N ...]     (BUILD_DIR default: $BENCH_BUILD_DIR, else
                                                 build-bench beside the source tree)

Runs under xvfb-run by itself when no display is set. Exits non-zero when a run fails (the window
never appears, the process dies, or a file is missing from the log), whatever the figures.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TICK = os.sysconf("SC_CLK_TCK")
QUIET_WINDOW = 2.0   # seconds of (almost) no processor use that count as idle
QUIET_SHARE = 0.01   # "almost": below 1 % of a core
SAMPLE = 0.05


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime + stime


def display_server():
    """The X server of $DISPLAY when it runs here (Xvfb), else None."""
    display = os.environ.get("DISPLAY", "")
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                args = f.read().split(b"\0")
        except OSError:
            continue
        if args and os.path.basename(args[0]).startswith(b"X") and display.encode() in args:
            return int(entry)
    return None


def drawing_seconds(pid, xserver):
    """Processor time of the program plus that of the X server drawing its window: the list is
    only on screen once both are done."""
    return cpu_seconds(pid) + (cpu_seconds(xserver) if xserver else 0)


def status_field(pid, name):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split()[1]
    return "?"


def window_of(pid):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                       capture_output=True, text=True)
    ids = r.stdout.split()
    return ids[0] if ids else None


def count_added(log):
    try:
        with open(log, errors="replace") as f:
            return sum(1 for line in f if "Download added:" in line)
    except OSError:
        return 0


def wait_quiet(pid, xserver, deadline, ready=lambda: True):
    """Samples the process's processor time until it used less than QUIET_SHARE over QUIET_WINDOW
    while ready() holds; returns the time the quiet window began, or None at the deadline."""
    samples = []
    while time.monotonic() < deadline:
        if not os.path.exists(f"/proc/{pid}"):
            return None
        now = time.monotonic()
        samples.append((now, drawing_seconds(pid, xserver)))
        # The oldest sample that is at least QUIET_WINDOW old.
        start = None
        for t, c in reversed(samples):
            if now - t >= QUIET_WINDOW:
                start = (t, c)
                break
        if start and samples[-1][1] - start[1] <= QUIET_SHARE * (now - start[0]) and ready():
            return start[0]
        time.sleep(SAMPLE)
    return None


def run(build, work, n):
    standin = os.path.join(build, "tools", "velmora-standin")
    binary = os.path.join(build, "VelmoraZOZ")
    files = os.path.join(work, "files")
    shutil.rmtree(files, ignore_errors=True)
    os.makedirs(os.path.join(files, "list"))
    entries = []
    for i in range(n):
        rel = f"list/f{i:05d}.bin"
        with open(os.path.join(files, rel), "wb") as f:
            f.write(bytes([i % 251]) * (1000 + i % 97))
        entries.append(f"<file><name>File {i:05d}</name><descr>File number {i} of the benchmark list</descr>"
                       f"<version>1.{i % 7}</version><link>@HTTP@/files/{rel}</link><path>list/f{i:05d}.bin</path>"
                       f"<platform>win</platform><channel>release</channel><md5>@MD5:{rel}@</md5></file>")
    listfile = os.path.join(work, "list.xml")
    with open(listfile, "w") as f:
        f.write("<r><downloads><files><item>" + "".join(entries) + "</item></files></downloads></r>\n")

    out = open(os.path.join(work, "standin.out"), "w+")
    server = subprocess.Popen([standin, "--files", files, "--list", listfile, "--ca-out",
                               os.path.join(work, "ca.pem"), "--lifetime", "900"], stdout=out, stderr=out)
    try:
        https = None
        for _ in range(400):
            out.seek(0)
            text = out.read()
            if "ready" in text:
                https = [line.split()[1] for line in text.splitlines() if line.startswith("https ")][0]
                break
            time.sleep(0.05)
        if not https:
            raise RuntimeError("the stand-in did not start")

        home = os.path.join(work, "home")
        shutil.rmtree(home, ignore_errors=True)
        os.makedirs(os.path.join(home, ".config"))
        with open(os.path.join(home, ".config", "VelmoraZOZ.conf"), "w") as f:
            f.write(f"ServerHost={https}\nCACertificateFile={os.path.join(work, 'ca.pem')}\n")
        log = os.path.join(home, "Downloads", "VelmoraZOZ", "QORVA.log")
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        env.pop("QORVA_OPTIONS", None)
        err = open(os.path.join(work, "prog.err"), "w+")

        t0 = time.monotonic()
        prog = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=err)
        try:
            limit = t0 + (120 if n <= 1000 else 900)
            shown = {}

            def ready():
                if "window" not in shown:
                    w = window_of(prog.pid)
                    if w:
                        shown["window"] = w
                return "window" in shown and count_added(log) >= n

            xserver = display_server()
            began = wait_quiet(prog.pid, xserver, limit, ready)
            if began is None:
                raise RuntimeError(f"{n} files: not idle with the list on screen within {limit - t0:.0f} s "
                                   f"(window {'shown' if 'window' in shown else 'not shown'}, "
                                   f"{count_added(log)} files added)")
            to_idle = began - t0
            rss = int(status_field(prog.pid, "VmRSS")) / 1024
            threads = status_field(prog.pid, "Threads")
            c0, w0 = cpu_seconds(prog.pid), time.monotonic()
            time.sleep(10)
            idle = (cpu_seconds(prog.pid) - c0) / (time.monotonic() - w0) * 100

            # Scroll the list: wheel steps over the middle of the window.
            win = shown["window"]
            subprocess.run(["xdotool", "mousemove", "--window", win, "300", "200"], capture_output=True)
            s0 = time.monotonic()
            subprocess.run(["xdotool", "click", "--window", win, "--repeat", "60", "--delay", "10", "5"],
                           capture_output=True)
            settled = wait_quiet(prog.pid, xserver, time.monotonic() + 120)
            scroll = (settled - s0) if settled else float("nan")
            alive = prog.poll() is None
            if not alive:
                raise RuntimeError(f"{n} files: the program ended while scrolling")
            err.seek(0)
            warnings = sum(1 for line in err if "WARNING" in line or "CRITICAL" in line)
            return to_idle, idle, rss, threads, scroll, warnings
        finally:
            if prog.poll() is None:
                prog.send_signal(signal.SIGTERM)
                try:
                    prog.wait(30)
                except subprocess.TimeoutExpired:
                    prog.kill()
                    prog.wait()
    finally:
        server.terminate()
        server.wait()


def main():
    args = sys.argv[1:]
    build = args.pop(0) if args and not args[0].isdigit() else os.environ.get(
        "BENCH_BUILD_DIR", os.path.join(HERE, "..", "..", "build-bench"))
    counts = [int(a) for a in args] or [200, 1000, 10000]
    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable,
                               os.path.abspath(__file__), build] + [str(c) for c in counts])
    for tool in ("VelmoraZOZ", "tools/velmora-standin"):
        if not os.access(os.path.join(build, tool), os.X_OK):
            sys.exit(f"build VelmoraZOZ and velmora-standin in {build} first")
    work = tempfile.mkdtemp(prefix="velmora-listbench-")
    status = 0
    try:
        print(f"{'files':>6} {'start to idle':>14} {'idle CPU':>9} {'RSS':>9} {'threads':>8} "
              f"{'60 wheel steps':>15} {'GTK warnings':>13}")
        for n in counts:
            try:
                to_idle, idle, rss, threads, scroll, warnings = run(build, work, n)
                print(f"{n:>6} {to_idle:>12.2f} s {idle:>7.2f} % {rss:>6.0f} MB {threads:>8} "
                      f"{scroll:>13.2f} s {warnings:>13}", flush=True)
            except RuntimeError as e:
                print(f"{n:>6} failed: {e}", flush=True)
                status = 1
    finally:
        if not os.environ.get("KEEP_WORK"):
            shutil.rmtree(work, ignore_errors=True)
    print("goals: 1,000 files idle within 3 s, below 1 % of a core, below 150 MB; "
          "10,000 files on screen within 30 s, below 1 GB, scrolling")
    sys.exit(status)


if __name__ == "__main__":
    main()
