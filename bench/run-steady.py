#!/usr/bin/env python3
"""CPU time and a long soak of the client, against references measured in the same run. Started
by `bash bench/run-bench.sh cpu` or `bash bench/run-bench.sh soak [--short]`, which build the
programs and provide the display (with a system tray); run it directly only with DISPLAY set to
a display with a window manager and a tray.

  cpu   the whole process tree's CPU time (user + system, reaped children included) over 60 s
        with the game page shown (the demo game animating), then over 60 s with the window
        hidden: the client hidden by its boss key (F10), the floor (bench_bareview) hidden by
        QWidget::hide() and chromium --app minimised (what hides a page there). Side by side, in
        rounds, each program in a fresh home. Each figure is split into the program's own
        process, chromium's GPU process, the renderer and the rest, beside the frames the game
        drew per second (its heartbeat carries its count), and the tree's PSS at the end of the
        shown window; the floor runs as the widget view and as the engine's Qt Quick view.
        --workload canvas: the game page is a full-window canvas at its own size in device pixels
        (bench/canvas.html: vector shapes and text redrawn on every animation frame, as canvas
        games draw) instead of the demo game.
  soak  the client alone, for 30 minutes: the game page reloaded (F5) every 30 s, the cache
        cleaned by the title bar's button every 5 minutes, the window hidden by the boss key and
        shown from the tray icon every minute. Every minute: summed PSS (and its anonymous and
        file-backed parts), open files, threads and processes of the whole tree, and how many
        other processes on the machine map the browser engine's library. Reports the growth of
        each after the first 5 minutes.
        --short: 4 minutes, every interval a sixth as long (reload every 5 s, cleaning every 50 s,
        hide and show every 10 s, a sample every 10 s, growth after the first 50 s).
        Then the hidden phase: the window hidden by the boss key for 11 minutes (past the five
        minutes after which an engine may wake a hidden page's timers only once a minute): every
        minute, the game's one-second heartbeats that reached the server and the CPU time of the
        whole tree. --short: 2 minutes, a sample every 20 s. --hidden-only: the hidden phase
        alone.

The pages are run-bench.py's: the login page heads for the game page 1.5 s after its load, and
the game page sends a beacon on every load, which counts the reloads.
"""

import argparse
import importlib.util
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
_spec = importlib.util.spec_from_file_location("runbench", HERE / "run-bench.py")
rb = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(rb)

SETTLE_SECONDS = 5
CLK_TCK = os.sysconf("SC_CLK_TCK")
# The clear-cache title button: x from the window's right edge, its width, y and height.
CLEAR_CACHE_BUTTON = (384, 85, 3, 24)
# The floors: the bare view with Qt's default drawing, then on the client's drawing path (software),
# as the widget and as the Qt Quick view: (QT_QUICK_BACKEND, bench_bareview's view argument).
FLOORS = {"floor": (None, None), "floor.sw": ("software", None),
          "quick.sw": ("software", "quick")}
PROGRAMS = ("client",) + tuple(FLOORS) + ("chromium",)
# The game page each program heads for (cpu): the demo game, or the full-window canvas drawn at
# its own size in device pixels (bench/canvas.html).
WORKLOADS = {"demo": rb.GAME_ADDRESS, "canvas": rb.CANVAS_ADDRESS}
WORKLOAD_NAMES = {"demo": "the demo game", "canvas": "the full-window canvas"}


class CountingBeacons(rb.Beacons):
    """The first arrival of each beacon (as run-bench.py's) and how many times each arrived."""

    def __init__(self):
        super().__init__()
        self.counts = {}

    def reset(self):
        super().reset()
        self.counts = {}

    def record(self, name):
        self.counts[name] = self.counts.get(name, 0) + 1
        super().record(name)


# ---- processes ----------------------------------------------------------------------------------

def cpu_ticks(pid):
    """utime + stime + cutime + cstime of a process, in clock ticks; None once it is gone."""
    try:
        text = Path("/proc/%d/stat" % pid).read_text()
    except OSError:
        return None
    fields = text[text.rindex(")") + 2:].split()
    return sum(int(x) for x in fields[11:15])


def tree_ticks(run):
    return {pid: t for pid in run.members() if (t := cpu_ticks(pid)) is not None}


def cpu_seconds(before, after):
    """CPU time spent between two snapshots: a process that started in between counts whole;
    one that ended counts through its parent's reaped-children time, when a member reaped it."""
    return sum(t - before.get(pid, 0) for pid, t in after.items()) / CLK_TCK


def cpu_by_process(before, after):
    """The same, per process: "name pid: seconds", the largest first."""
    spent = [(t - before.get(pid, 0), pid) for pid, t in after.items()]
    return ", ".join("%s %d: %.2f" % (rb.process_name(pid), pid, ticks / CLK_TCK)
                     for ticks, pid in sorted(spent, reverse=True) if ticks > 0)


KINDS = ("main", "gpu", "renderer", "other")


def process_type(pid):
    """The command line of a browser process and its --type switch (b"" for none)."""
    try:
        argv = Path("/proc/%d/cmdline" % pid).read_bytes()
    except OSError:
        return None, b""
    m = re.search(rb"--type=([\w-]+)", argv)
    return argv, m.group(1) if m else b""


def process_kind(pid, root_pid):
    """What a process of a browser's tree does: "main" for the started program, "gpu" for
    chromium's GPU process, "renderer" for a page's, "other" for the rest. Chromium names each
    process's type in its title; Qt WebEngine's renderers keep the command line of the zygote that
    forked them (the sandboxed one, not the one for unsandboxed helpers)."""
    if pid == root_pid:
        return "main"
    _, kind = process_type(pid)
    if kind == b"zygote":
        stat = rb.read_stat(pid)
        parent_argv, parent_kind = process_type(stat[0]) if stat else (None, b"")
        if parent_kind == b"zygote":
            return "other" if b"--no-zygote-sandbox" in parent_argv else "renderer"
    return {b"gpu-process": "gpu", b"renderer": "renderer"}.get(kind, "other")


def cpu_by_kind(root_pid, before, after):
    """cpu_seconds() of each kind of process."""
    kinds = {}
    for pid, t in after.items():
        kind = process_kind(pid, root_pid)
        kinds[kind] = kinds.get(kind, 0.0) + (t - before.get(pid, 0)) / CLK_TCK
    return kinds


def kinds_text(kinds):
    return ", ".join("%s %.2f" % (kind, kinds[kind]) for kind in KINDS if kind in kinds)


def open_files(pid):
    try:
        return len(os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return 0


def threads(pid):
    try:
        for line in Path("/proc/%d/status" % pid).read_text().splitlines():
            if line.startswith("Threads:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


# ---- windows ------------------------------------------------------------------------------------

def tool(*argv):
    done = subprocess.run(argv, capture_output=True, text=True)
    return done.stdout if done.returncode == 0 else ""


def viewable(window):
    return "IsViewable" in tool("xwininfo", "-id", window)


def geometry(window):
    """(x, y, width, height) of a window on the screen."""
    text = tool("xwininfo", "-id", window)
    values = {}
    for key, name in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                      ("w", "Width"), ("h", "Height")):
        m = re.search(r"%s:\s+(-?\d+)" % name, text)
        values[key] = int(m.group(1)) if m else 0
    return values["x"], values["y"], values["w"], values["h"]


def windows_of(pid, only_viewable=True):
    ids = tool("xdotool", "search", "--pid", str(pid)).split()
    return [w for w in ids if not only_viewable or viewable(w)]


def largest_window(pid, only_viewable=True):
    best, area = None, 0
    for w in windows_of(pid, only_viewable):
        _, _, width, height = geometry(w)
        if width * height > area:
            best, area = w, width * height
    return best


def tray_icon(pid):
    for w in windows_of(pid):
        _, _, width, height = geometry(w)
        if width <= 64 and height <= 64:
            return w
    return None


def wait_for(condition, timeout=30.0, step=0.1):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return None


class Client:
    """The client's window of a run, driven as a player drives it."""

    def __init__(self, run):
        self.run = run
        self.pid = run.proc.pid
        self.main = None

    def alive(self):
        return self.run.proc.poll() is None

    def find_main(self):
        # The launcher is gone once the game page is in; the main window is then the largest.
        self.main = wait_for(lambda: largest_window(self.pid))
        return self.main

    def activate(self):
        tool("xdotool", "windowactivate", "--sync", self.main)
        return wait_for(lambda: tool("xdotool", "getactivewindow").strip() == self.main, 10)

    def key(self, name):
        if not self.activate():
            return False
        tool("xdotool", "key", name)
        return True

    def hide(self):
        """The boss key: F10 while the window is in front."""
        return self.key("F10") and wait_for(lambda: not viewable(self.main), 20)

    def show(self):
        """A left click on the tray icon."""
        icon = wait_for(lambda: tray_icon(self.pid), 20)
        if not icon:
            return False
        x, y, w, h = geometry(icon)
        tool("xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1")
        return wait_for(lambda: viewable(self.main), 20)

    def clean_cache(self):
        _, _, width, _ = geometry(self.main)
        right, button_width, top, height = CLEAR_CACHE_BUTTON
        tool("xdotool", "mousemove", "--window", self.main,
             str(width - right + button_width // 2), str(top + height // 2), "click", "1")
        # The overlay comes and goes by itself; the next action waits for the window anyway.
        return True


# ---- the measurements ---------------------------------------------------------------------------

class Steady:
    def __init__(self, build, scratch, verbose=False, engine_flags="", extra_env=None,
                 variants=None, workload="demo"):
        self.verbose = verbose
        self.engine_flags = engine_flags
        self.variants = variants or {}
        self.with_hidden = True
        self.extra_env = extra_env or {}
        self.build = Path(build)
        self.scratch = scratch
        self.beacons = CountingBeacons()
        self.workload = workload
        self.server = rb.PageServer(self.beacons, WORKLOADS[workload])
        self.login_url = self.server.base + rb.LOGIN_PATH + "?game=cvln"
        self.failures = []

    def say(self, text):
        print(text, flush=True)

    def client_env(self, env):
        return rb.client_env(env, self.server.base)

    def start(self, label, argv, env, log, stdin=subprocess.DEVNULL):
        """Starts a program and waits until its game page has loaded; None when it did not."""
        self.beacons.reset()
        run = rb.Run(argv, env, log, stdin)
        if self.beacons.wait("game") is None:
            self.failures.append("%s: the game page did not load" % label)
            run.stop()
            return None
        return run

    def window_cpu(self, run, seconds):
        """CPU over `seconds`: the total, the seconds of each kind of process and the frames the
        game drew per second meanwhile (None when no heartbeat told)."""
        before = tree_ticks(run)
        began = time.monotonic()
        time.sleep(seconds)
        ended = time.monotonic()
        after = tree_ticks(run)
        if self.verbose:
            self.say("    " + cpu_by_process(before, after))
        return (cpu_seconds(before, after), cpu_by_kind(run.proc.pid, before, after),
                self.beacons.frame_rate(began, ended))

    # ---- cpu ------------------------------------------------------------------------------------

    def cpu_program(self, key, seconds, argv, env, log, hide, stdin=subprocess.DEVNULL):
        """Shown, then hidden: a (total, by kind, frames per second) of each (hidden None with
        --shown-only); None on a failure."""
        run = self.start(key, argv, env, log, stdin)
        if run is None:
            return None
        try:
            time.sleep(SETTLE_SECONDS)
            shown = self.window_cpu(run, seconds)
            pss = self.shown_pss(key, run)
            hidden = None
            if self.with_hidden:
                if not hide(run):
                    self.failures.append("%s: the window did not hide" % key)
                    return None
                time.sleep(SETTLE_SECONDS)
                hidden = self.window_cpu(run, seconds)
            if run.proc.poll() is not None:
                self.failures.append("%s: ended with status %s" % (key, run.proc.returncode))
                return None
            for label, window in (("shown", shown), ("hidden", hidden)):
                if window is None:
                    continue
                total, kinds, rate = window
                self.say("  %-10s %-6s %6.2f s  (%s)  %s" % (
                    key, label, total, kinds_text(kinds),
                    "%.1f frames/s" % rate if rate is not None else "no frame count"))
            return shown, hidden, pss
        finally:
            run.stop()

    def shown_pss(self, key, run):
        """The tree's summed PSS at the end of the shown window, in MiB."""
        pids = run.members()
        pss = sum(rb.memory_kib(pid)["Pss"] for pid in pids) / 1024.0
        others = rb.other_mappers(rb.engine_library(pids), set(pids))
        self.say("  %-10s PSS    %6.1f MiB at the end of the shown window%s" % (
            key, pss, " (%d other processes mapped the engine's library: low by their share)"
            % others if others else ""))
        return pss

    def qt_env(self, env, flags=""):
        """A Qt program's environment with the run's extra engine switches (and `flags`) and
        variables."""
        env = dict(env)
        extra = " ".join(x for x in (self.engine_flags, flags) if x)
        if extra:
            env["QTWEBENGINE_CHROMIUM_FLAGS"] = " ".join(
                x for x in (env.get("QTWEBENGINE_CHROMIUM_FLAGS"), extra) if x)
        env.update(self.extra_env)
        return env

    def cpu_round(self, n, seconds, programs, samples):
        def note(key, value):
            if not value:
                return
            shown, hidden, pss = value
            samples.setdefault("%s.pss" % key, []).append(pss)
            for label, (total, kinds, rate) in zip(("shown", "hidden"),
                                                   filter(None, (shown, hidden))):
                samples.setdefault("%s.%s" % (key, label), []).append(total)
                for kind in KINDS:
                    samples.setdefault("%s.%s.%s" % (key, label, kind), []).append(
                        kinds.get(kind, 0.0))
                if rate is not None:
                    samples.setdefault("%s.%s.fps" % (key, label), []).append(rate)

        # The client, then the client with each variant's engine switches.
        for key in [k for k in programs if k == "client" or k.startswith("client:")]:
            home, env = rb.make_home(self.scratch, "cpu-client%d" % n)

            def client_hide(run):
                client = Client(run)
                return client.find_main() and client.hide()

            env = self.qt_env(self.client_env(env), self.variants.get(key, ""))
            note(key, self.cpu_program(key, seconds, [str(self.build / "bin/corvalin")], env,
                                       home / "client.log", client_hide))
            shutil.rmtree(home, ignore_errors=True)

        for key, (drawing, view) in FLOORS.items():
            if key not in programs:
                continue
            home, env = rb.make_home(self.scratch, "cpu-%s%d" % (key, n))
            if drawing:
                env["QT_QUICK_BACKEND"] = drawing

            def floor_hide(run):
                run.proc.stdin.write(b"hide\n")
                run.proc.stdin.flush()
                return wait_for(lambda: not any(windows_of(run.proc.pid)), 20) is not None

            argv = [str(self.build / "bin/bench_bareview"), self.login_url, str(home / "profile")]
            argv += [view] if view else []
            note(key, self.cpu_program(key, seconds, argv, self.qt_env(env), home / "floor.log",
                                       floor_hide, subprocess.PIPE))
            shutil.rmtree(home, ignore_errors=True)

        if "chromium" in programs:
            home, env = rb.make_home(self.scratch, "cpu-chromium%d" % n)
            argv = [shutil.which("chromium"), "--no-sandbox",
                    "--user-data-dir=%s" % (home / "chromium"),
                    "--no-first-run", "--no-default-browser-check", "--password-store=basic",
                    "--disable-background-networking", "--disable-component-update",
                    "--disable-sync", "--disable-gpu",
                    "--window-position=0,0", "--window-size=1920,1050",
                    "--app=%s" % self.login_url]

            def chromium_hide(run):
                window = largest_window(run.proc.pid)
                if not window:
                    return False
                tool("xdotool", "windowminimize", "--sync", window)
                return wait_for(lambda: not viewable(window), 20)

            note("chromium", self.cpu_program("chromium", seconds, argv, env,
                                              home / "chromium.log", chromium_hide))
            shutil.rmtree(home, ignore_errors=True)

    def cpu(self, rounds, seconds, programs):
        samples = {}
        self.server.start()
        try:
            for n in range(1, rounds + 1):
                self.say("round %d of %d (load %.2f)" % (n, rounds, os.getloadavg()[0]))
                self.cpu_round(n, seconds, programs, samples)
        finally:
            self.server.stop()

        def med(key):
            v = samples.get(key)
            return statistics.median(v) if v else None

        def fmt(v, unit=" s"):
            return ("%6.2f" % v + unit) if v is not None else "   n/a" + " " * len(unit)

        def ratio(a, b):
            return a / b if a is not None and b else None

        def number(v):
            return "%.2f" % v if v is not None else "n/a"

        def spread(key):
            return "[" + ", ".join("%.2f" % x for x in samples.get(key, [])) + "]"

        self.say("")
        self.say("== %s: CPU time over %d s by process, medians of %d rounds ==" % (
            WORKLOAD_NAMES[self.workload], seconds, rounds))
        self.say("  (main: the program's own process, in Qt WebEngine also its compositing; gpu: "
                 "chromium's GPU process; renderer: the page's; other: the rest of the tree)")
        for label in ("shown", "hidden"):
            if not any("%s.%s" % (key, label) in samples for key in programs):
                continue
            self.say("  %s" % label)
            self.say("    %-10s %9s %9s %9s %9s %9s %10s" % (
                "", "main", "gpu", "renderer", "other", "total", "frames/s"))
            for key in programs:
                if "%s.%s" % (key, label) not in samples:
                    continue
                self.say("    %-10s %s %s %s %s %s %10s   total %s" % (
                    key, *(fmt(med("%s.%s.%s" % (key, label, kind))) for kind in KINDS),
                    fmt(med("%s.%s" % (key, label))),
                    fmt(med("%s.%s.fps" % (key, label)), ""), spread("%s.%s" % (key, label))))
        self.say("  PSS at the end of the shown window")
        for key in programs:
            if "%s.pss" % key in samples:
                self.say("    %-10s %7.1f MiB   %s" % (key, med(key + ".pss"), spread(key + ".pss")))
        refs = [k for k in programs if k != "client" and "%s.shown" % k in samples]
        if "client.shown" in samples:
            for ref in refs:
                shown = ratio(med("client.shown"), med(ref + ".shown"))
                frames = ratio(med("client.shown.fps"), med(ref + ".shown.fps"))
                self.say("  client / %-9s shown %s (frames %s), hidden %s, PSS %s" % (
                    ref, number(shown), number(frames),
                    number(ratio(med("client.hidden"), med(ref + ".hidden"))),
                    number(ratio(med("client.pss"), med(ref + ".pss")))))
            if "chromium.shown" in samples:
                shown = ratio(med("client.shown"), med("chromium.shown"))
                frames = ratio(med("client.shown.fps"), med("chromium.shown.fps"))
                met = shown is not None and frames is not None and shown <= 1.0 and frames >= 0.95
                self.say("  goal shown: client <= 1.00 x chromium with >= 95 %% of its frames: %s"
                         % ("met" if met else "MISSED"))
            hidden = samples.get("client.hidden", [])
            if hidden:
                self.say("  goal hidden: client <= 0.10 s over 60 s in every round: %s (highest "
                         "%.2f s, %.2f %% of one core at the median)" % (
                             "met" if max(hidden) * 60 / seconds <= 0.10 else "MISSED",
                             max(hidden), med("client.hidden") / seconds * 100))
        for line in self.failures:
            self.say("FAILED: " + line)
        return not self.failures

    # ---- soak -----------------------------------------------------------------------------------

    def sample(self, run):
        pids = run.members()
        memory = {p: rb.memory_kib(p) for p in pids}
        per = sorted(((m["Pss"], p) for p, m in memory.items()), reverse=True)
        total = {key: sum(m[key] for m in memory.values()) / 1024.0
                 for key in ("Pss", "Pss_Anon", "Pss_File", "Pss_Shmem")}
        return {
            "pss": total["Pss"],
            # What the client's processes allocate themselves: nothing outside the tree moves it.
            "own": total["Pss_Anon"] + total["Pss_Shmem"],
            "file": total["Pss_File"],
            "others": rb.other_mappers(rb.engine_library(pids), set(pids)),
            "each": ", ".join("%s %.0f" % (rb.process_name(p), kib / 1024.0) for kib, p in per),
            "files": sum(open_files(p) for p in pids),
            "threads": sum(threads(p) for p in pids),
            "processes": len(pids),
        }

    def hidden_phase(self, client, run, short):
        """The window hidden for a long while: heartbeats and CPU, minute by minute."""
        duration, every = (120, 20) if short else (660, 60)
        self.say("hidden phase: %d s hidden by the boss key, a sample every %d s" % (duration, every))
        if not client.hide():
            self.failures.append("hidden phase: the window did not hide")
            return
        rows = []
        began = time.monotonic()
        beats = self.beacons.counts.get("heartbeat", 0)
        ticks = tree_ticks(run)
        for n in range(1, duration // every + 1):
            time.sleep(max(0.0, began + n * every - time.monotonic()))
            if not client.alive():
                self.failures.append("hidden phase: the client ended at %d s" % (n * every))
                return
            now_beats, now_ticks = self.beacons.counts.get("heartbeat", 0), tree_ticks(run)
            row = {"t": n * every, "beats": now_beats - beats,
                   "cpu": cpu_seconds(ticks, now_ticks)}
            beats, ticks = now_beats, now_ticks
            rows.append(row)
            self.say("  %5d s hidden  heartbeats %3d (of %d)  CPU %.2f s"
                     % (row["t"], row["beats"], every, row["cpu"]))
        still_hidden = not viewable(client.main)
        if not client.show():
            self.failures.append("hidden phase: the window did not come back")
        self.say("")
        self.say("== hidden phase of %d s ==" % duration)
        per_minute = [r["beats"] * 60.0 / every for r in rows]
        cpu_minute = [r["cpu"] * 60.0 / every for r in rows]
        late = [r for r in rows if r["t"] > 300]
        self.say("  heartbeats per minute: lowest %.0f, median %.0f, highest %.0f (the page beats "
                 "60 a minute: ratio of the lowest %.2f)%s"
                 % (min(per_minute), statistics.median(per_minute), max(per_minute),
                    min(per_minute) / 60.0,
                    "; after 5 hidden minutes lowest %.0f" % min(r["beats"] * 60.0 / every
                                                                 for r in late) if late else ""))
        self.say("  CPU of the hidden tree per minute: lowest %.2f s, median %.2f s, highest %.2f s"
                 " (%.2f %% of one core at the median)"
                 % (min(cpu_minute), statistics.median(cpu_minute), max(cpu_minute),
                    statistics.median(cpu_minute) / 60.0 * 100))
        if not still_hidden:
            self.failures.append("hidden phase: the window was not hidden throughout")

    def soak(self, short, hidden_only=False):
        scale = 6 if short else 1
        duration = (240 if short else 1800)
        reload_every, clean_every, hide_every = 30 / scale, 300 / scale, 60 / scale
        sample_every, baseline_at = 60 / scale, 300 / scale
        self.say("soak: %d s; reload every %.0f s, cache cleaning every %.0f s, hide and show "
                 "every %.0f s; growth after %.0f s" % (duration, reload_every, clean_every,
                                                        hide_every, baseline_at))
        self.server.start()
        home, env = rb.make_home(self.scratch, "soak")
        run = self.start("client", [str(self.build / "bin/corvalin")], self.client_env(env),
                         home / "client.log")
        if run is None:
            self.server.stop()
            return self.report_failures()
        client = Client(run)
        rows = []
        actions = {"reloads": 0, "cleanings": 0, "hides": 0}
        try:
            if not client.find_main():
                self.failures.append("client: no main window")
                return self.report_failures()
            if hidden_only:
                time.sleep(SETTLE_SECONDS)
                self.hidden_phase(client, run, short)
                return self.report_failures()
            began = time.monotonic()
            next_at = {"reload": reload_every, "clean": clean_every, "hide": hide_every,
                       "sample": 0.0}
            while True:
                now = time.monotonic() - began
                if now > duration:
                    break
                if not client.alive():
                    self.failures.append("client ended with status %s at %.0f s"
                                         % (run.proc.returncode, now))
                    break
                due = min(next_at, key=next_at.get)
                if next_at[due] > now:
                    time.sleep(min(next_at[due] - now, 1.0))
                    continue
                next_at[due] += {"reload": reload_every, "clean": clean_every,
                                 "hide": hide_every, "sample": sample_every}[due]
                if due == "sample":
                    row = self.sample(run)
                    row["t"] = now
                    rows.append(row)
                    self.say("  %6.0f s  PSS %7.1f MiB (anonymous %6.1f, file-backed %6.1f)  "
                             "others mapping the engine %d  files %4d  threads %4d  "
                             "processes %2d  (%s)"
                             % (now, row["pss"], row["own"], row["file"], row["others"],
                                row["files"], row["threads"], row["processes"], row["each"]))
                elif due == "reload":
                    if client.key("F5"):
                        actions["reloads"] += 1
                elif due == "clean":
                    if client.clean_cache():
                        actions["cleanings"] += 1
                elif due == "hide":
                    if not client.hide():
                        self.failures.append("the window did not hide at %.0f s" % now)
                    time.sleep(min(2.0, hide_every / 4))
                    if not client.show():
                        self.failures.append("the window did not come back at %.0f s" % now)
                        break
                    actions["hides"] += 1
            loads = self.beacons.counts.get("game", 0)
            if client.alive():
                self.hidden_phase(client, run, short)
        finally:
            run.stop()
            self.server.stop()
            shutil.rmtree(home, ignore_errors=True)

        self.say("")
        self.say("== soak of %d s ==" % duration)
        self.say("  actions: %d reloads (%d game page loads seen), %d cache cleanings, "
                 "%d hides and shows" % (actions["reloads"], loads, actions["cleanings"],
                                          actions["hides"]))
        after = [r for r in rows if r["t"] >= baseline_at]
        if len(after) >= 6:
            # Thirds of the samples after the warm-up, so that one reload's peak moves nothing.
            third = len(after) // 3
            early, late = after[:third], after[-third:]
            first, last = after[0], after[-1]
            start = statistics.median(r["pss"] for r in early)
            end = statistics.median(r["pss"] for r in late)
            growth = (end - start) / start * 100
            shared = sum(1 for r in after if r["others"])
            self.say("  PSS at %.0f s %.1f MiB, at the end %.1f MiB, peak %.1f MiB; median of the "
                     "first third after %.0f s %.1f MiB, of the last third %.1f MiB: growth "
                     "%.1f %% (goal <= 5 %%: %s)"
                     % (first["t"], first["pss"], last["pss"], max(r["pss"] for r in after),
                        baseline_at, start, end, growth,
                        ("met" if growth <= 5 else "MISSED") if not shared else
                        "not judged: other programs mapped the engine's library in %d of %d "
                        "samples" % (shared, len(after))))
            own_start = statistics.median(r["own"] for r in early)
            own_end = statistics.median(r["own"] for r in late)
            self.say("  of it anonymous (the processes' own memory): median of the first third "
                     "%.1f MiB, of the last third %.1f MiB: growth %.1f %%; file-backed %.1f-%.1f "
                     "MiB" % (own_start, own_end, (own_end - own_start) / own_start * 100,
                              min(r["file"] for r in after), max(r["file"] for r in after)))
            for key in ("files", "threads", "processes"):
                # A sample taken during a cleaning catches its worker's descriptors and threads
                # for a moment: growth is the last third staying above the first one, not one
                # sample above it.
                high = max(r[key] for r in early)
                late_high = max(r[key] for r in late)
                late_median = statistics.median(r[key] for r in late)
                self.say("  %-9s at %.0f s %d, at the end %d, range %d-%d; highest in the first "
                         "third %d; in the last third median %g, highest %d (goal: no growth: %s)"
                         % (key, first["t"], first[key], last[key],
                            min(r[key] for r in after), max(r[key] for r in after), high,
                            late_median, late_high, "met" if late_median <= high else "MISSED"))
        else:
            self.failures.append("too few samples after %.0f s" % baseline_at)
        return self.report_failures()

    def report_failures(self):
        for line in self.failures:
            self.say("FAILED: " + line)
        return not self.failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("mode", choices=("cpu", "soak"))
    parser.add_argument("--build", default=str(HERE.parent / "build-bench"))
    parser.add_argument("--rounds", type=int, default=3, help="cpu: rounds")
    parser.add_argument("--seconds", type=int, default=60, help="cpu: length of each window")
    parser.add_argument("--no-chromium", action="store_true", help="cpu: leave the browser out")
    parser.add_argument("--short", action="store_true", help="soak: the short mode")
    parser.add_argument("--hidden-only", action="store_true", help="soak: the hidden phase alone")
    parser.add_argument("--verbose", action="store_true",
                        help="cpu: every process's share of each window")
    parser.add_argument("--programs", default=",".join(PROGRAMS),
                        help="cpu: which to measure, of %s" % ", ".join(PROGRAMS))
    parser.add_argument("--engine-flags", default="",
                        help="cpu: switches added to QTWEBENGINE_CHROMIUM_FLAGS of the Qt programs")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                        help="cpu: a variable set for the Qt programs (repeatable)")
    parser.add_argument("--shown-only", action="store_true",
                        help="cpu: leave the hidden window out")
    parser.add_argument("--workload", choices=tuple(WORKLOADS), default="demo",
                        help="cpu: the game page: the demo game, or a full-window canvas at its "
                             "own size in device pixels redrawn every frame")
    parser.add_argument("--variant", action="append", default=[], metavar="NAME=SWITCHES",
                        help="cpu: the client again with these engine switches, measured as "
                             "client:NAME beside the others (repeatable)")
    args = parser.parse_args()
    programs = [p for p in args.programs.split(",") if p]
    variants = {}
    for item in args.variant:
        name, _, flags = item.partition("=")
        variants["client:" + name] = flags
    programs[programs.index("client") + 1 if "client" in programs else 0:0] = list(variants)
    unknown = [p for p in programs if p not in PROGRAMS and p not in variants]
    if unknown:
        sys.exit("unknown programs: %s (known: %s)" % (", ".join(unknown), ", ".join(PROGRAMS)))
    extra_env = dict(item.split("=", 1) for item in args.env)

    if not os.environ.get("DISPLAY"):
        sys.exit("DISPLAY is not set: run bench/run-bench.sh")
    if args.no_chromium and "chromium" in programs:
        programs.remove("chromium")
    with_chromium = args.mode == "cpu" and "chromium" in programs
    if with_chromium and not shutil.which("chromium"):
        sys.exit("chromium is not installed: run bench/run-bench.sh")
    for line in rb.versions():
        print(line)
    scratch = tempfile.mkdtemp(prefix="corvalin-steady.")
    try:
        steady = Steady(args.build, scratch, args.verbose, args.engine_flags, extra_env,
                        variants, args.workload)
        steady.with_hidden = not args.shown_only
        if args.mode == "cpu":
            ok = steady.cpu(args.rounds, args.seconds, programs)
        else:
            ok = steady.soak(args.short, args.hidden_only)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
