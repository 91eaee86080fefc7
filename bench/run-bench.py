#!/usr/bin/env python3
"""Page timings, memory and the installation step of the client, against references measured in
the same run. Started by bench/run-bench.sh, which builds the programs and provides the display;
run it directly only with DISPLAY set to a display with a window manager.

Every program loads the same pages from a server on loopback (the demo portal's own templates
and assets, plus a small script): the login page sends a beacon on its load event and another
once it has drawn a frame after it (animation frames run only while the page is on screen), waits,
sends a beacon and heads for the game page, which sends one on its load event. The server notes
when each beacon arrives; the start time is taken just before the program is started.

  start    process start -> login page shown: loaded, then drawn on screen (the client keeps
           its page hidden until the load is complete); the load event alone is reported too
  hand-off beacon before the "play_gamecode" navigation -> game page loaded
  memory   summed PSS of the program's processes, game page shown and idle for 10 s

Programs: the client (a fresh home every run), the floor (bench_bareview: one bare browser view
with a fresh persistent profile) and chromium --app (a fresh profile). Then the client started
again from its installed copy in the same home, the floor with its profile kept (its window goes
to the game's size once the login page is in, so its hand-off is the engine's alone), and
EnsureInstalled alone (bench_ensureinstalled, run from its own installed copy).
"""

import argparse
import os
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

ROOT = Path(__file__).resolve().parent.parent
SITE = ROOT / "portal" / "site"

LOGIN_PATH = "/pc/index.phtml"
GAME_ADDRESS = "/play?play_gamecode=bench0000000000000000&server=1"
# The login page waits this long after its load before heading for the game, so that every
# program has settled (first paint, the client's version check) before the hand-off is timed.
HANDOFF_DELAY_MS = 1500
IDLE_SECONDS = 10
EVENT_TIMEOUT = 90.0

BEACON_SCRIPT = """<script>
(function () {
  function beacon(name) {
    return fetch('/__beacon?ev=' + name, {cache: 'no-store'}).catch(function () {});
  }
  addEventListener('load', function () {
    // Two frames: the first may have been begun before the load.
    requestAnimationFrame(function () {
      requestAnimationFrame(function () { beacon('%(event)s-shown'); });
    });
    beacon('%(event)s')%(after)s;
  });
})();
</script>
"""

# The CPU benchmark's second game page (run-steady.py --workload canvas): a full-window canvas at
# its own size in device pixels, bench/canvas.html.
CANVAS_ADDRESS = "/play/canvas?play_gamecode=bench0000000000000000&server=1"
CANVAS_PAGE = ROOT / "bench" / "canvas.html"


def login_after(game_address):
    """The login page's script after its load: the hand-off beacon, then the game page."""
    return """.then(function () {
      setTimeout(function () {
        beacon('handoff').then(function () { location.href = '%s'; });
      }, %d);
    })""" % (game_address, HANDOFF_DELAY_MS)


def render(name, values):
    text = (SITE / name).read_text(encoding="utf-8")
    for key, value in values.items():
        text = text.replace("{{%s}}" % key, value)
    return text


def with_script(html, event, after=""):
    script = BEACON_SCRIPT % {"event": event, "after": after}
    return html.replace("</body>", script + "</body>", 1)


class Beacons:
    """Arrival times (monotonic clock) of the beacons of the program being measured."""

    def __init__(self):
        self._cond = threading.Condition()
        self._events = {}
        self._frames = []

    def reset(self):
        with self._cond:
            self._events = {}
            self._frames = []

    def record_frames(self, drawn):
        """The game's count of the frames it has drawn, as its heartbeat carries it."""
        with self._cond:
            self._frames.append((time.monotonic(), drawn))

    def frame_rate(self, began, ended):
        """Frames the game drew per second between two moments, from the heartbeats that arrived
        between them; None with fewer than two."""
        with self._cond:
            inside = [(t, n) for t, n in self._frames if began <= t <= ended]
        if len(inside) < 2 or inside[-1][0] <= inside[0][0]:
            return None
        return (inside[-1][1] - inside[0][1]) / (inside[-1][0] - inside[0][0])

    def record(self, name):
        now = time.monotonic()
        with self._cond:
            # The first arrival counts: a reload must not move a mark.
            self._events.setdefault(name, now)
            self._cond.notify_all()

    def wait(self, name, timeout=EVENT_TIMEOUT):
        deadline = time.monotonic() + timeout
        with self._cond:
            while name not in self._events:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._cond.wait(left)
            return self._events[name]


class PageServer:
    """The pages and assets on 127.0.0.1, in a thread of this process."""

    TYPES = {"css": "text/css; charset=utf-8",
             "js": "application/javascript; charset=utf-8",
             "svg": "image/svg+xml"}

    def __init__(self, beacons, game_address=GAME_ADDRESS):
        self.beacons = beacons
        # Where the login page heads: the demo game, or the canvas workload.
        self.game_address = game_address
        server = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                server.handle(self)

            def do_POST(self):
                server.handle_post(self)

        class Server(ThreadingHTTPServer):
            def handle_error(self, request, client_address):
                # A program killed at the end of its run drops its connections: not news.
                pass

        self.httpd = Server(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.base = "http://127.0.0.1:%d" % self.port
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def start(self):
        self.thread.start()

    def stop(self):
        self.httpd.shutdown()

    def page(self, title, content):
        return render("layout.html", {"title": title, "content": content})

    def handle(self, request):
        url = urlsplit(request.path)
        path = url.path
        if path == "/__beacon":
            self.beacons.record(parse_qs(url.query).get("ev", [""])[0])
            return self.reply(request, 204, "text/plain", b"")
        if path == LOGIN_PATH:
            content = render("login.html", {"error": "", "username": ""})
            html = with_script(self.page("《Corvalin》官方登录", content), "login",
                               login_after(self.game_address))
            return self.reply(request, 200, "text/html; charset=utf-8", html.encode(), "no-store")
        if path == "/play":
            html = render("game.html", {"player": "player", "title": "金翼骑士",
                                        "server": "金鳞一区", "servernum": "1",
                                        "forum": self.base + "/pc/forum.phtml"})
            html = with_script(html, "game")
            return self.reply(request, 200, "text/html; charset=utf-8", html.encode(), "no-store")
        if path == "/play/canvas":
            html = with_script(CANVAS_PAGE.read_text(encoding="utf-8"), "game")
            return self.reply(request, 200, "text/html; charset=utf-8", html.encode(), "no-store")
        if path in ("/play/news", "/play/help", "/pc/forum.phtml"):
            name = {"/play/news": "news.html", "/play/help": "help.html",
                    "/pc/forum.phtml": "forum.html"}[path]
            return self.reply(request, 200, "text/html; charset=utf-8",
                              (SITE / name).read_bytes())
        if path.startswith("/update/"):
            return self.reply(request, 200, "text/plain; charset=utf-8", b"1.0.0.1", "no-store")
        if path.startswith("/static/"):
            name = path[len("/static/"):]
            kind = self.TYPES.get(name.rsplit(".", 1)[-1])
            if kind and "/" not in name and (SITE / name).is_file():
                return self.reply(request, 200, kind, (SITE / name).read_bytes(),
                                  "public, max-age=86400")
        return self.reply(request, 404, "text/plain", b"not found\n")

    def handle_post(self, request):
        # The game page's reports (heartbeat, zoom, keys, notices): the heartbeat is counted as a
        # beacon of its own, the rest only answered.
        length = int(request.headers.get("Content-Length") or 0)
        body = request.rfile.read(length) if length else b""
        path = urlsplit(request.path).path
        if path == "/play/heartbeat":
            self.beacons.record("heartbeat")
            if body.strip().isdigit():
                self.beacons.record_frames(int(body))
        if path.startswith("/play/"):
            return self.reply(request, 204, "text/plain", b"", "no-store")
        return self.reply(request, 404, "text/plain", b"not found\n")

    @staticmethod
    def reply(request, status, kind, body, cache=None):
        request.send_response(status)
        request.send_header("Content-Type", kind)
        request.send_header("Content-Length", str(len(body)))
        if cache:
            request.send_header("Cache-Control", cache)
        request.end_headers()
        if body:
            request.wfile.write(body)


# ---- processes ----------------------------------------------------------------------------------

def read_stat(pid):
    """(ppid, session id) of a process, or None once it is gone."""
    try:
        text = Path("/proc/%d/stat" % pid).read_text()
    except OSError:
        return None
    fields = text[text.rindex(")") + 2:].split()
    return int(fields[1]), int(fields[3])


def has_marker(pid, marker):
    try:
        return marker in Path("/proc/%d/environ" % pid).read_bytes()
    except OSError:
        return False


def process_tree(root_pid, marker):
    """Every process of a run: descendants of the started one, everything in its session, and
    anything carrying the run's marker in its environment (helpers that left the session)."""
    stats = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            s = read_stat(int(entry))
            if s:
                stats[int(entry)] = s
    members = {root_pid} if root_pid in stats else set()
    members |= {pid for pid, (_, sid) in stats.items() if sid == root_pid}
    members |= {pid for pid in stats if has_marker(pid, marker)}
    grew = True
    while grew:
        grew = False
        for pid, (ppid, _) in stats.items():
            if ppid in members and pid not in members:
                members.add(pid)
                grew = True
    return sorted(members)


def memory_kib(pid):
    """PSS and its parts (smaps_rollup): anonymous, file-backed and shared memory, in KiB."""
    fields = {"Pss": 0, "Pss_Anon": 0, "Pss_File": 0, "Pss_Shmem": 0}
    try:
        for line in Path("/proc/%d/smaps_rollup" % pid).read_text().splitlines():
            key = line.split(":", 1)[0]
            if key in fields:
                fields[key] = int(line.split()[1])
    except OSError:
        pass
    return fields


ENGINE_LIBRARY = "libQt6WebEngineCore"


def engine_library(pids):
    """The path of the engine's library as the tree maps it, or None."""
    for pid in pids:
        try:
            with open("/proc/%d/maps" % pid) as maps:
                for line in maps:
                    if ENGINE_LIBRARY in line:
                        return line.split(None, 5)[-1].strip()
        except OSError:
            continue
    return None


def other_mappers(library, tree):
    """Processes outside the tree that map `library`. Each takes a share of its pages, so the
    tree's PSS falls while they run (another engine program's start is enough) and rises again
    when they end: the file-backed part of the PSS measures the machine, not the client."""
    if not library:
        return 0
    count = 0
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in tree:
            continue
        try:
            with open("/proc/%s/maps" % entry) as maps:
                if any(library in line for line in maps):
                    count += 1
        except OSError:
            continue
    return count


def process_name(pid):
    try:
        return Path("/proc/%d/comm" % pid).read_text().strip()
    except OSError:
        return "?"


class Run:
    """One started program with its own marker; stop() ends every process it made."""

    def __init__(self, argv, env, log, stdin=subprocess.DEVNULL):
        self.marker = ("CORVALIN_BENCH_RUN=" + uuid.uuid4().hex).encode()
        env = dict(env)
        key, value = self.marker.decode().split("=", 1)
        env[key] = value
        self.log = open(log, "ab")
        self.start = time.monotonic()
        self.proc = subprocess.Popen(argv, env=env, stdin=stdin, stdout=self.log,
                                     stderr=subprocess.STDOUT, start_new_session=True)

    def members(self):
        return process_tree(self.proc.pid, self.marker)

    def memory(self):
        pids = self.members()
        per = [(pid, process_name(pid), memory_kib(pid)["Pss"]) for pid in pids]
        return sum(p for _, _, p in per), per

    def stop(self):
        for _ in range(50):
            pids = self.members()
            if not pids:
                break
            for pid in pids:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
            try:
                self.proc.wait(timeout=0.1)
            except subprocess.TimeoutExpired:
                pass
            time.sleep(0.05)
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
        self.log.close()


# ---- the measurements ---------------------------------------------------------------------------

def client_env(env, base):
    """The client's environment: portal and update server on the page server at `base`, links
    opened nowhere, no debug lines."""
    env = dict(env)
    env["CORVALIN_PORTAL_URL"] = base
    env["CORVALIN_UPDATE_URL"] = base + "/update"
    env["CORVALIN_URL_OPENER"] = "/bin/true"
    env["QT_QPA_PLATFORM"] = "xcb"
    env.pop("QT_LOGGING_RULES", None)
    return env


def make_home(scratch, label):
    home = Path(tempfile.mkdtemp(prefix=label + ".", dir=scratch))
    env = dict(os.environ)
    env.update({
        "HOME": str(home),
        "XDG_DATA_HOME": str(home / ".local/share"),
        "XDG_CONFIG_HOME": str(home / ".config"),
        "XDG_CACHE_HOME": str(home / ".cache"),
        "XDG_RUNTIME_DIR": str(home / "runtime"),
        "CORVALIN_MACHINE_DIR": str(home / "machine"),
    })
    for key in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                "CORVALIN_MACHINE_DIR"):
        Path(env[key]).mkdir(parents=True, exist_ok=True)
    os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
    return home, env


class Bench:
    def __init__(self, build, rounds, scratch, with_chromium, verbose):
        self.build = Path(build)
        self.rounds = rounds
        self.scratch = scratch
        self.with_chromium = with_chromium
        self.verbose = verbose
        self.beacons = Beacons()
        self.server = PageServer(self.beacons)
        self.login_url = self.server.base + LOGIN_PATH + "?game=cvln"
        self.samples = {}
        self.loaded_ms = None
        self.loads = []
        self.failures = []

    def note(self, key, value):
        self.samples.setdefault(key, []).append(value)

    def say(self, text):
        print(text, flush=True)

    def client_env(self, env):
        return client_env(env, self.server.base)

    def measure(self, label, argv, env, log, full):
        """Starts a program, waits for its beacons; with `full` also the hand-off and the memory
        after the idle time. Returns (start_ms, handoff_ms, pss_kib) with None where missing;
        start_ms is the login page shown, and the load event alone is noted as <label>.loaded."""
        self.beacons.reset()
        self.loads.append(os.getloadavg()[0])
        run = Run(argv, env, log)
        try:
            login = self.beacons.wait("login")
            if login is None:
                self.failures.append("%s: the login page did not load" % label)
                return None, None, None
            shown = self.beacons.wait("login-shown")
            if shown is None:
                self.failures.append("%s: the login page was not shown" % label)
                return None, None, None
            self.loaded_ms = (login - run.start) * 1e3
            start_ms = (shown - run.start) * 1e3
            if not full:
                return start_ms, None, None
            handoff = self.beacons.wait("handoff")
            game = self.beacons.wait("game")
            if handoff is None or game is None:
                self.failures.append("%s: the game page did not load" % label)
                return start_ms, None, None
            handoff_ms = (game - handoff) * 1e3
            time.sleep(IDLE_SECONDS)
            pss, per = run.memory()
            others = other_mappers(engine_library([pid for pid, _, _ in per]),
                                   {pid for pid, _, _ in per})
            if others:
                self.say("    (%d other processes mapped the engine's library: this PSS is low "
                         "by their share of its pages)" % others)
            if self.verbose:
                for pid, name, kib in per:
                    self.say("    %-8d %-22s %8d KiB" % (pid, name, kib))
            return start_ms, handoff_ms, pss
        finally:
            run.stop()

    def record(self, key, start_ms, handoff_ms, pss):
        parts = []
        if start_ms is not None:
            self.note(key + ".start", start_ms)
            self.note(key + ".loaded", self.loaded_ms)
            parts.append("start %.0f ms (loaded at %.0f)" % (start_ms, self.loaded_ms))
        if handoff_ms is not None:
            self.note(key + ".handoff", handoff_ms)
            parts.append("hand-off %.0f ms" % handoff_ms)
        if pss is not None:
            self.note(key + ".pss", pss / 1024.0)
            parts.append("PSS %.1f MiB" % (pss / 1024.0))
        self.say("  %-22s %s" % (key, ", ".join(parts) or "failed"))

    def client_round(self, n):
        home, env = make_home(self.scratch, "client%d" % n)
        env = self.client_env(env)
        log = home / "client.log"
        self.record("client", *self.measure("client", [str(self.build / "bin/corvalin")], env,
                                            log, True))
        return home, env

    def installed_client_round(self, home, env):
        installed = Path(env["XDG_DATA_HOME"]) / "tervoxcorval/corval/corvalin"
        if not installed.is_file():
            self.failures.append("installed client: no installed copy at %s" % installed)
            return
        start_ms, _, _ = self.measure("installed client", [str(installed)], env,
                                      home / "client-installed.log", False)
        self.record("client.installed", start_ms, None, None)

    def floor_round(self, n, key="floor", drawing=None):
        """The floor in a fresh profile, then again with the profile it has made. `drawing`
        overrides Qt Quick's backend (the floor on the client's own drawing path)."""
        home, env = make_home(self.scratch, "%s%d" % (key, n))
        if drawing:
            env["QT_QUICK_BACKEND"] = drawing
        profile = home / "profile"
        argv = [str(self.build / "bin/bench_bareview"), self.login_url, str(profile)]
        self.record(key, *self.measure(key, argv, env, home / "floor.log", True))
        # Again with the profile it has just made (the reference for the installed client's
        # start), this time with its window at the game's size before the hand-off begins.
        start_ms, handoff_ms, pss = self.measure(key + " (kept profile)", argv + ["sized"], env,
                                                 home / "floor-kept.log", True)
        self.record(key + ".kept", start_ms, None, None)
        self.record(key + ".sized", None, handoff_ms, pss)
        shutil.rmtree(home, ignore_errors=True)

    def chromium_round(self, n):
        home, env = make_home(self.scratch, "chromium%d" % n)
        argv = [shutil.which("chromium"), "--no-sandbox",
                "--user-data-dir=%s" % (home / "chromium"),
                "--no-first-run", "--no-default-browser-check", "--password-store=basic",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-gpu",
                "--window-position=0,0", "--window-size=1920,1050",
                "--app=%s" % self.login_url]
        self.record("chromium", *self.measure("chromium", argv, env, home / "chromium.log",
                                              True))
        shutil.rmtree(home, ignore_errors=True)

    def ensure_installed(self, runs):
        """EnsureInstalled in a fresh process: once as the first installation, then from the
        installed copy, as every later start of the installed client makes it."""
        home, env = make_home(self.scratch, "ensure")
        program = self.build / "bin/bench_ensureinstalled"
        first = subprocess.run([str(program)], env=env, capture_output=True, text=True,
                               check=True)
        self.note("ensure.first", float(first.stdout.strip()) / 1e3)
        installed = Path(env["XDG_DATA_HOME"]) / "tervoxcorval/corval" / program.name
        for _ in range(runs):
            done = subprocess.run([str(installed)], env=env, capture_output=True, text=True,
                                  check=True)
            self.note("ensure.installed", float(done.stdout.strip()) / 1e3)
        shutil.rmtree(home, ignore_errors=True)

    def run(self):
        self.server.start()
        try:
            for n in range(1, self.rounds + 1):
                self.say("round %d of %d (load %.2f)" % (n, self.rounds, os.getloadavg()[0]))
                home, env = self.client_round(n)
                self.floor_round(n)
                self.floor_round(n, "floor.sw", "software")
                if self.with_chromium:
                    self.chromium_round(n)
                self.installed_client_round(home, env)
                shutil.rmtree(home, ignore_errors=True)
            self.ensure_installed(max(self.rounds, 7))
        finally:
            self.server.stop()

    # ---- report ---------------------------------------------------------------------------------

    def median(self, key):
        values = self.samples.get(key)
        return statistics.median(values) if values else None

    def report(self):
        m = self.median

        def ms(v):
            return "%8.0f ms" % v if v is not None else "       n/a"

        def ratio(a, b, goal=None):
            if a is None or b is None or b == 0:
                return "n/a"
            r = a / b
            text = "%.2f" % r
            if goal is not None:
                text += "  (goal %s: %s)" % (goal[0], "met" if goal[1](r) else "MISSED")
            return text

        def spread(key):
            v = self.samples.get(key, [])
            return "[" + ", ".join("%.0f" % x for x in v) + "]"

        self.say("")
        self.say("== medians of %d rounds ==" % self.rounds)
        self.say("Start to login page shown (fresh home or profile)")
        self.say("  client    %s  %s" % (ms(m("client.start")), spread("client.start")))
        self.say("  floor     %s  %s" % (ms(m("floor.start")), spread("floor.start")))
        self.say("  floor, software drawing  %s  %s" % (ms(m("floor.sw.start")),
                                                       spread("floor.sw.start")))
        if self.with_chromium:
            self.say("  chromium  %s  %s" % (ms(m("chromium.start")), spread("chromium.start")))
        self.say("  client / floor     %s" % ratio(m("client.start"), m("floor.start"),
                                                   ("<= 1.10", lambda r: r <= 1.10)))
        self.say("  client / floor, software drawing  %s" % ratio(m("client.start"),
                                                                  m("floor.sw.start")))
        if self.with_chromium:
            self.say("  client / chromium  %s" % ratio(m("client.start"), m("chromium.start"),
                                                       ("< 1", lambda r: r < 1.0)))
        self.say("  (load event alone: client %s, floor %s%s)" % (
            ms(m("client.loaded")).strip(), ms(m("floor.loaded")).strip(),
            ", chromium " + ms(m("chromium.loaded")).strip() if self.with_chromium else ""))
        self.say("Start to login page shown, installed client (home and profile kept)")
        self.say("  client    %s  %s" % (ms(m("client.installed.start")),
                                         spread("client.installed.start")))
        self.say("  floor     %s  %s" % (ms(m("floor.kept.start")), spread("floor.kept.start")))
        self.say("  floor, software drawing  %s  %s" % (ms(m("floor.sw.kept.start")),
                                                       spread("floor.sw.kept.start")))
        self.say("  client / floor     %s" % ratio(m("client.installed.start"),
                                                   m("floor.kept.start"),
                                                   ("<= 1.10", lambda r: r <= 1.10)))
        self.say("  client / floor, software drawing  %s" % ratio(
            m("client.installed.start"), m("floor.sw.kept.start")))
        self.say("  (load event alone: client %s, floor %s)" % (
            ms(m("client.installed.loaded")).strip(), ms(m("floor.kept.loaded")).strip()))
        self.say("Hand-off to game page loaded")
        self.say("  client    %s  %s" % (ms(m("client.handoff")), spread("client.handoff")))
        self.say("  floor, window already at the game's size  %s  %s" % (
            ms(m("floor.sized.handoff")), spread("floor.sized.handoff")))
        self.say("  floor, window sized as the game loads     %s  %s" % (
            ms(m("floor.handoff")), spread("floor.handoff")))
        self.say("  floor, software drawing, already sized    %s  %s" % (
            ms(m("floor.sw.sized.handoff")), spread("floor.sw.sized.handoff")))
        if self.with_chromium:
            self.say("  chromium  %s  %s" % (ms(m("chromium.handoff")),
                                             spread("chromium.handoff")))
        self.say("  client / floor (already sized)     %s" % ratio(
            m("client.handoff"), m("floor.sized.handoff"), ("<= 1.10", lambda r: r <= 1.10)))
        self.say("  client / floor (sized as it loads) %s" % ratio(m("client.handoff"),
                                                                   m("floor.handoff")))
        self.say("  client / floor, software drawing (already sized) %s" % ratio(
            m("client.handoff"), m("floor.sw.sized.handoff")))
        self.say("Memory: summed PSS, game page shown and idle %d s" % IDLE_SECONDS)
        for key in ("client", "floor", "floor.sw", "chromium"):
            if key == "chromium" and not self.with_chromium:
                continue
            v = m(key + ".pss")
            self.say("  %-8s  %s  %s" % (key, "%8.1f MiB" % v if v is not None else "n/a",
                                         spread(key + ".pss")))
        self.say("  client / floor     %s" % ratio(m("client.pss"), m("floor.pss"),
                                                   ("<= 1.10", lambda r: r <= 1.10)))
        self.say("  client / floor, software drawing  %s" % ratio(m("client.pss"),
                                                                  m("floor.sw.pss")))
        if self.with_chromium:
            self.say("  client / chromium  %s" % ratio(m("client.pss"), m("chromium.pss"),
                                                       ("< 1", lambda r: r < 1.0)))
        self.say("EnsureInstalled, first call of a fresh process")
        first, steady = m("ensure.first"), m("ensure.installed")
        self.say("  first installation  %s" % ("%.2f ms" % first if first is not None else "n/a"))
        self.say("  installed home      %s  %s" % (
            "%.2f ms" % steady if steady is not None else "n/a",
            "[" + ", ".join("%.2f" % x for x in self.samples.get("ensure.installed", [])) + "]"))
        share = ratio(steady, m("client.installed.start"))
        if share != "n/a":
            s = steady / m("client.installed.start") * 100
            self.say("  share of the installed client's start  %.2f %%  (goal < 2 %%: %s)" %
                     (s, "met" if s < 2 else "MISSED"))
        if first is not None and m("client.start"):
            self.say("  first installation as a share of the first start  %.2f %%" %
                     (first / m("client.start") * 100))
        self.say("Machine: %d cores, load (1 min) at each start: median %.2f, max %.2f" %
                 (os.cpu_count() or 0, statistics.median(self.loads) if self.loads else 0,
                  max(self.loads) if self.loads else 0))
        for line in self.failures:
            self.say("FAILED: " + line)
        return not self.failures


def versions():
    lines = ["kernel %s, python %s" % (platform.release(), platform.python_version())]
    try:
        qt = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libqt6webenginecore6"],
                            capture_output=True, text=True).stdout.strip()
        lines.append("Qt WebEngine (Debian) %s" % (qt or "unknown"))
    except OSError:
        pass
    chromium = shutil.which("chromium")
    if chromium:
        out = subprocess.run([chromium, "--version"], capture_output=True, text=True)
        lines.append(out.stdout.strip() or "chromium: unknown version")
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(ROOT / "build-bench"),
                        help="build folder with bin/corvalin, bin/bench_bareview, "
                             "bin/bench_ensureinstalled")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--no-chromium", action="store_true", help="leave the browser out")
    parser.add_argument("--verbose", action="store_true",
                        help="list every process and its PSS")
    args = parser.parse_args()

    if not os.environ.get("DISPLAY"):
        sys.exit("DISPLAY is not set: run bench/run-bench.sh")
    with_chromium = not args.no_chromium
    if with_chromium and not shutil.which("chromium"):
        sys.exit("chromium is not installed: run bench/run-bench.sh")

    for line in versions():
        print(line)
    scratch = tempfile.mkdtemp(prefix="corvalin-bench.")
    try:
        bench = Bench(args.build, args.rounds, scratch, with_chromium, args.verbose)
        bench.run()
        ok = bench.report()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
