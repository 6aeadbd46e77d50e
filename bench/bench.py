"""Ostrivan side by side with the limit of its engine, the limit of a bare
window and a browser's app mode, in one run, alternating the programs; then
each page program's memory over a day's use: many reloads of a page that
builds thousands of rows, many in-page navigations of a single-page
application, and many reloads of a till that keeps its catalogue in the page.

With --framed, the start page holds a frame of another site (a card field,
an advertisement): what site isolation costs, with the bare engine window
run with and without it.

Usage: bench.py BUILD_DIR [--launches N] [--steps N] [--growth-of NAME ...] [--scenario NAME ...] [--framed]"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
from harness import TEST_HOST, wait_for  # noqa: E402
from test_memory import catalogue_page  # noqa: E402
from test_print import INVOICE, INVOICE_LINES, RECEIPT_TEXT, pdf_text  # noqa: E402
from Xlib import X  # noqa: E402

ROWS = 3000
SAMPLE_EVERY = 100
IDLE_SECONDS = 10
# What a print is measured with: the page, and the lines of text its PDF
# must keep.
PRINTED = {
    "a two-page A4 invoice": (INVOICE, [f"Invoice line {n:02}" for n in range(1, INVOICE_LINES + 1)]),
    "an 80 mm receipt": (RECEIPT_TEXT, ["Receipt R-1001", "Coffee 2.40", "Thank you"]),
}
# A till that keeps a large catalogue in one load: about 700 MB of live
# script heap, which the engine must let the page keep.
LARGE_CATALOGUE = 4_000_000

# The start page with a frame of another site in it, which loads with it.
FRAMED_PAGE = ("<!doctype html><title>Till</title><body style='margin:0;background:#1f7a4d'>"
               "<iframe src='https://elsewhere.test/frame' style='width:600px;height:400px;border:0'></iframe>"
               "<script>addEventListener('load', () => fetch('/beacon/load'));</script>").encode()
FRAME_PAGE = ("<!doctype html><title>Card field</title><body style='background:#fff'>"
              "<input placeholder='Card number'><script>let n = 0; for (let i = 0; i < 1e5; ++i) n += i;</script>").encode()

# A till's catalogue search, as staff type it: SEARCHED products in the
# page, each of SEARCH_KEYS keystrokes filters all of them, draws the first
# SEARCH_ROWS matches and round-trips the cart through JSON (as a till that
# keeps it in storage does). The page reports the keystrokes' own time (the
# script's and the DOM's, not the drawing between them), after a drawn
# frame each, as keystrokes come.
SEARCHED = 50_000
SEARCH_KEYS = 40
SEARCH_ROWS = 400
SEARCH_PAGE = ("<!doctype html><title>Till</title><body style='margin:0'>FRAME<input id=q>"
               "<table><tbody id=t></tbody></table><script>"
               "const kinds = ['coffee', 'tea', 'milk', 'bread', 'apple', 'cheese', 'rice', 'soap', 'juice', 'pasta'];"
               "const makers = ['organic', 'fresh', 'local', 'fine', 'house', 'green', 'daily'];"
               "const catalogue = [];"
               f"for (let i = 0; i < {SEARCHED}; ++i)"
               " catalogue.push({id: i, sku: 'sku-' + i.toString(36).padStart(8, '0'),"
               "  name: makers[i % 7] + ' ' + kinds[i % 10] + ' ' + (i % 500) + ' g',"
               "  price: Math.round(i * 107) / 100, stock: i % 97, tags: ['shop', 'aisle ' + (i % 13)]});"
               "let cart = {lines: Array.from({length: 30}, (_, i) => ({id: i, count: 1 + i % 3, price: i * 1.07}))};"
               "const t = document.getElementById('t'), q = document.getElementById('q');"
               "q.addEventListener('input', () => {"
               " const words = q.value.toLowerCase().split(' ').filter(w => w);"
               " const found = catalogue.filter(p => words.every(w => p.name.includes(w) || p.sku.includes(w)));"
               f" const rows = found.slice(0, {SEARCH_ROWS}).map(p => {{"
               "  const row = document.createElement('tr');"
               "  for (const text of [p.sku, p.name, p.price.toFixed(2), p.stock]) {"
               "   const cell = document.createElement('td'); cell.textContent = text; row.append(cell); }"
               "  return row; });"
               " t.replaceChildren(...rows);"
               " cart.lines[found.length % 30].count += 1;"
               " cart = JSON.parse(JSON.stringify(cart)); });"
               # Typed, cleared and typed again: 40 keystrokes.
               "const typed = ['fresh cof', 'house tea 2', 'organic milk 1', 'sku-00'];"
               "const keys = [];"
               "for (const text of typed) for (let k = 1; k <= text.length; ++k) keys.push(text.slice(0, k));"
               f"keys.length = {SEARCH_KEYS};"
               "let spent = 0;"
               "function press(k) {"
               " if (k === keys.length) { fetch(`/beacon/searched/${spent.toFixed(1)}`); return; }"
               " const started = performance.now(); q.value = keys[k]; q.dispatchEvent(new Event('input'));"
               " spent += performance.now() - started;"
               " requestAnimationFrame(() => setTimeout(() => press(k + 1))); }"
               "addEventListener('load', () => requestAnimationFrame(() => setTimeout(() => press(0))));"
               "</script>")
# The frame of another site in the searched page, with --framed.
SEARCH_FRAME = ("<iframe src='https://elsewhere.test/frame' "
                "style='width:600px;height:200px;border:0;display:block'></iframe>")

# Each load builds a table of ROWS rows, reports its step and the script
# heap, and reloads until it has been loaded STEPS times.
RELOAD_PAGE = ("<!doctype html><title>Till</title><body style='margin:0'><table id=t></table><script>"
               "const n = +(sessionStorage.getItem('n') || 0); sessionStorage.setItem('n', n + 1);"
               "const rows = [];"
               "for (let i = 0; i < ROWS; ++i) rows.push(`<tr><td>${n}</td><td>Item ${i}</td>"
               "<td>${(i * 1.07).toFixed(2)}</td></tr>`);"
               "document.getElementById('t').innerHTML = rows.join('');"
               "addEventListener('load', () => fetch(`/beacon/step/${n}?heap=${performance.memory.usedJSHeapSize}`)"
               ".then(() => { if (n < STEPS) setTimeout(() => location.reload(), 20); }));</script>")

# A till that keeps its catalogue in the page (CATALOGUE products, one
# object each, about 17 MB of script heap a hundred thousand): each load
# builds it anew, reports, and reloads, as a till is reloaded through the day.
CATALOGUE = 100_000
CATALOGUE_PAGE = ("<!doctype html><title>Till</title><body style='margin:0'><script>"
                  "const n = +(sessionStorage.getItem('n') || 0); sessionStorage.setItem('n', n + 1);"
                  "const catalogue = [];"
                  f"for (let i = 0; i < {CATALOGUE}; ++i)"
                  " catalogue.push({id: i, sku: 'SKU-' + i.toString(36).padStart(8, '0'), name: 'Product number ' + i,"
                  "  price: Math.round(i * 107) / 100, stock: i % 97, tags: ['shop', 'till', 'aisle ' + (i % 13)]});"
                  "addEventListener('load', () => fetch(`/beacon/step/${n}?heap=${performance.memory.usedJSHeapSize}`)"
                  ".then(() => { if (n < STEPS) setTimeout(() => location.reload(), 20); }));</script>")

# One document: each step pushes a history entry and rebuilds the view
# (ROWS rows, as a single-page application's router would), then reports.
SPA_PAGE = ("<!doctype html><title>Till</title><body style='margin:0'><main id=m></main><script>"
            "const m = document.getElementById('m');"
            "function show(n) {"
            " const rows = [];"
            " for (let i = 0; i < ROWS; ++i) rows.push(`<tr><td>${n}</td><td>Item ${i}</td>"
            "<td>${(i * 1.07).toFixed(2)}</td></tr>`);"
            " m.innerHTML = `<table>${rows.join('')}</table>`; }"
            "function step(n) {"
            " history.pushState({n}, '', `/order/${n}`); show(n);"
            " requestAnimationFrame(() => fetch(`/beacon/step/${n}?heap=${performance.memory.usedJSHeapSize}`)"
            ".then(() => { if (n < STEPS) setTimeout(() => step(n + 1), 20); })); }"
            "addEventListener('load', () => step(0));</script>")


def process_type(pid):
    """Chromium's --type of a process: None for the browser process."""
    with open(f"/proc/{pid}/cmdline", "rb") as f:
        # Chromium rewrites its children's command lines as one string.
        for argument in re.split(rb"[\0 ]", f.read()):
            if argument.startswith(b"--type="):
                return argument[7:].decode()
    return None


def process_kind(pid):
    """browser, renderer or other. Qt WebEngine's renderers keep the
    command line of the zygote they were forked from."""
    try:
        kind = process_type(pid)
        if kind == "zygote":
            with open(f"/proc/{pid}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            if process_type(parent) == "zygote":
                kind = "renderer"
    except (OSError, ValueError):
        return None
    return "browser" if kind is None else "renderer" if kind == "renderer" else "other"


def pss_by_kind(pid):
    """PSS in MiB of the whole process tree, and of its browser (the
    program's own process), renderer and other processes."""
    kinds = {"browser": 0, "renderer": 0, "other": 0}
    for member in harness.process_tree(pid):
        kind = process_kind(member)
        if kind is None:
            continue
        try:
            with open(f"/proc/{member}/smaps_rollup") as f:
                kinds[kind] += sum(int(line.split()[1]) for line in f if line.startswith("Pss:")) / 1024
        except OSError:
            pass
    kinds["total"] = sum(kinds.values())
    return kinds


def process_label(pid):
    """What a process is, as Chromium names it: browser, zygote, renderer,
    gpu-process, or a utility process by its service (network, storage,
    audio)."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            arguments = re.split(rb"[\0 ]", f.read())
    except OSError:
        return None
    kind = process_kind(pid)
    if kind != "other":
        return kind
    label = next((a[7:].decode() for a in arguments if a.startswith(b"--type=")), "other")
    service = next((a.split(b"=", 1)[1].decode() for a in arguments if a.startswith(b"--utility-sub-type=")), None)
    if service:
        label += " (" + service.split(".")[0].replace("_mojom", "") + ")"
    return label


def pss_kib(path):
    try:
        with open(path) as f:
            return sum(int(line.split()[1]) for line in f if line.startswith("Pss:"))
    except OSError:
        return 0


def pss_by_process(pid):
    """PSS in MiB of each kind of process in the tree (several of a kind
    add up)."""
    labels = {}
    for member in harness.process_tree(pid):
        label = process_label(member)
        if label:
            labels[label] = labels.get(label, 0) + pss_kib(f"/proc/{member}/smaps_rollup") / 1024
    return labels


def browser_mappings(pid):
    """PSS in MiB of what the browser process maps, by library (its file
    name), with the rest as "[heap and anonymous]"."""
    mappings, current = {}, None
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                fields = line.split()
                if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                    path = fields[5] if len(fields) > 5 else ""
                    current = os.path.basename(path) if path.startswith("/") else "[heap and anonymous]"
                elif fields and fields[0] == "Pss:":
                    mappings[current] = mappings.get(current, 0) + int(fields[1]) / 1024
    except OSError:
        pass
    return mappings


def cpu_seconds(pid):
    ticks = os.sysconf("SC_CLK_TCK")
    total = 0
    for member in harness.process_tree(pid):
        try:
            with open(f"/proc/{member}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total / ticks


class Program:
    def __init__(self, name, command, page=True, sandbox_env=True, indicator=False, flags=()):
        self.name, self.command, self.page, self.sandbox_env = name, command, page, sandbox_env
        # Engine flags of this program's own.
        self.flags = list(flags)
        self.indicator = indicator
        self.frame, self.loaded, self.memory, self.idle = [], [], [], []
        # Longest time the window's centre did not change between the first
        # frame and the page, and when that stretch began (s after launch).
        self.freeze = []
        self.growth = {}  # scenario -> list of (step, pss_by_kind, heap MiB)
        # The large catalogue kept in one load: seconds to build it, the
        # renderer's PSS in MiB, how many times the page was loaded, and
        # whether the page still answered with all of it afterwards.
        self.large_catalogue = None
        # Where the memory goes, at the memory sample of each launch: PSS by
        # kind of process, and the browser process's by library.
        self.processes, self.mappings = [], []
        # The engine's start, step by step, as the program logs it: step -> ms.
        self.start_steps = []
        # The catalogue search's keystrokes, in seconds, a launch each.
        self.search = []


class Bench:
    def __init__(self, build_dir, launches, steps, growth_of, scenarios=None, engine_flags=(), direct_print=None,
                 framed=False, search_rounds=None, compare_with=()):
        self.launches, self.steps, self.growth_of = launches, steps, growth_of
        self.search_rounds = launches if search_rounds is None else search_rounds
        self.framed = framed
        # Further engine flags for every program's run: alternatives compared.
        self.engine_flags = list(engine_flags)
        # A build that prints without a dialog, for the print's figures.
        self.direct_print = direct_print
        # Printing: (document, program) -> list of (seconds to the job at
        # the print server, PSS above idle in MiB, job bytes, lines of text
        # found).
        self.prints = {}
        # The PDF window.print() made of each document, which window.printing
        # then hands over; and the page's own time from its submitPrintJob()
        # to the promise resolved, in seconds.
        self.printed_pdfs = {}
        self.submitted = {}
        self.scenarios = scenarios
        self.workdir = tempfile.mkdtemp(prefix="ostrivan-bench-")
        self.x_server = harness.XServer()
        self.certificates = harness.Certificates(self.workdir)
        self.server = harness.ShopServer(self.certificates)
        root = os.geteuid() == 0
        chromium_flags = ["--no-first-run", "--disable-background-networking", "--disable-component-update",
                          "--disable-sync", f"--host-resolver-rules=MAP *.test:443 127.0.0.1:{self.server.port}"]
        if root:
            chromium_flags.append("--no-sandbox")
        self.programs = [
            Program("ostrivan", [os.path.join(build_dir, "ostrivan")], indicator=True),
            Program("bare engine", [os.path.join(build_dir, "bench", "bench_bare_engine"), f"https://{TEST_HOST}"]),
            Program("chromium app", ["chromium", f"--app=https://{TEST_HOST}/", "--user-data-dir={home}/chromium",
                                     *chromium_flags], sandbox_env=False),
            Program("bare window", [os.path.join(build_dir, "bench", "bench_bare_window")], page=False),
        ]
        for label, other in compare_with:
            # Another build of Ostrivan (the main branch's, say) in the same run.
            self.programs.insert(1, Program(f"ostrivan {label}", [os.path.join(other, "ostrivan")], indicator=True))
        if framed:
            # The engine's own cost of a renderer for the frame.
            self.programs.insert(2, Program("bare engine, site isolation",
                                            [os.path.join(build_dir, "bench", "bench_bare_engine"), f"https://{TEST_HOST}"],
                                            flags=["--site-per-process"]))

    def close(self):
        self.server.close()
        self.x_server.close()
        shutil.rmtree(self.workdir, ignore_errors=True)

    def start(self, program, home, extra_flags=(), extra_env=None):
        extra_flags = [*extra_flags, *self.engine_flags, *program.flags]
        env = {
            **(extra_env or {}),
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "DISPLAY": self.x_server.name,
            "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
            "QTWEBENGINE_CHROMIUM_FLAGS": " ".join(
                [f'--host-resolver-rules="MAP *.test:443 127.0.0.1:{self.server.port}"', *extra_flags]),
        }
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        if program.sandbox_env and os.geteuid() == 0:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        if program.indicator:
            # The program logs how long each step of the engine's start took.
            env["QT_LOGGING_RULES"] = "ostrivan.startup.debug=true"
        command = [part.format(home=home) for part in program.command]
        if not program.sandbox_env:  # Chromium itself takes its flags on the command line
            command += extra_flags
        self.log = tempfile.TemporaryFile(mode="w+")
        return subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=self.log,
                                stdin=subprocess.DEVNULL)

    def start_steps(self):
        """The steps of the engine's start that the last program logged:
        step -> ms."""
        self.log.flush()
        self.log.seek(0)
        steps = {}
        for line in self.log:
            found = re.search(r"^(?:[\w.]+: )?(\S.*) in (\d+) ms$", line.strip())
            if found:
                steps[found.group(1)] = int(found.group(2))
        return steps

    def window_of(self, pid):
        """The mapped top-level window of this process, by its _NET_WM_PID."""
        display = self.x_server.display
        atom = display.intern_atom("_NET_WM_PID")
        for window in display.screen().root.query_tree().children:
            try:
                if window.get_attributes().map_state != X.IsViewable:
                    continue
                value = window.get_full_property(atom, X.AnyPropertyType)
            except Exception:
                continue
            if value and value.value[0] == pid:
                return window
        return None

    def watch_indicator(self, window, started):
        """Until the page has loaded, reads the middle of the window, where
        the busy indicator turns, and returns the longest stretch without a
        change and when it began."""
        geometry = window.get_geometry()
        side = 120
        x, y = (geometry.width - side) // 2, (geometry.height - side) // 2 + 20
        previous, changed = None, time.monotonic()
        longest, longest_at = 0.0, 0.0
        while "/beacon/load" not in self.server.paths():
            now = time.monotonic()
            if now - started > 60:
                raise TimeoutError("ostrivan's page did not load")
            try:
                image = window.get_image(x, y, side, side, X.ZPixmap, 0xffffffff).data
            except Exception:
                image = previous
            if image != previous:
                if previous is not None and now - changed > longest:
                    longest, longest_at = now - changed, changed - started
                previous, changed = image, now
            time.sleep(0.002)
        return longest, longest_at

    def stop(self, process):
        process.terminate()
        try:
            process.wait(20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

    def measure_once(self, program):
        home = harness.temporary_home(self.certificates)
        self.server.requests.clear()
        self.server.routes.clear()
        if self.framed:
            self.server.routes.update({"/": ("text/html", FRAMED_PAGE, {}), "/frame": ("text/html", FRAME_PAGE, {})})
        started = time.monotonic()
        process = self.start(program, home)
        try:
            wait_for(lambda: self.window_of(process.pid), 30, interval=0.005, what=f"{program.name}'s window")
            program.frame.append(time.monotonic() - started)
            if program.indicator:
                program.freeze.append(self.watch_indicator(self.window_of(process.pid), started))
            if program.page:
                wait_for(lambda: "/beacon/load" in self.server.paths(), 60, interval=0.005,
                         what=f"{program.name}'s page")
                program.loaded.append(time.monotonic() - started)
                time.sleep(2)
                program.memory.append(pss_by_kind(process.pid)["total"])
                program.processes.append(pss_by_process(process.pid))
                program.mappings.append(browser_mappings(process.pid))
                time.sleep(3)  # settle
                before = cpu_seconds(process.pid)
                time.sleep(10)
                program.idle.append((cpu_seconds(process.pid) - before) / 10 * 100)
        finally:
            self.stop(process)
            harness.remove_home(home)
        if program.indicator:
            program.start_steps.append(self.start_steps())

    def measure_search(self, program):
        """The catalogue search's keystrokes, in a launch of their own."""
        home = harness.temporary_home(self.certificates)
        self.server.requests.clear()
        self.server.routes.clear()
        page = SEARCH_PAGE.replace("FRAME", SEARCH_FRAME if self.framed else "")
        self.server.routes.update({"/": ("text/html", page.encode(), {}), "/frame": ("text/html", FRAME_PAGE, {})})
        process = self.start(program, home)
        try:
            searched = wait_for(lambda: [p for p in self.server.paths() if p.startswith("/beacon/searched/")], 120,
                                interval=0.01, what=f"{program.name}'s search")
            program.search.append(float(searched[0].rsplit("/", 1)[1]) / 1000)
            print(f"  searched in {program.search[-1] * 1000:.0f} ms", file=sys.stderr, flush=True)
        finally:
            self.stop(process)
            self.server.routes.clear()
            harness.remove_home(home)

    def steps_reached(self):
        reached = {}
        for path in self.server.paths():
            found = re.fullmatch(r"/beacon/step/(\d+)\?heap=(\d+)", path)
            if found:
                reached[int(found.group(1))] = int(found.group(2)) / 2**20
        return reached

    def measure_growth(self, program, scenario, page):
        home = harness.temporary_home(self.certificates)
        self.server.requests.clear()
        body = page.replace("ROWS", str(ROWS)).replace("STEPS", str(self.steps)).encode()
        self.server.routes["/"] = ("text/html", body, {})
        # The script heap's size to the byte, not in coarse steps.
        process = self.start(program, home, extra_flags=["--enable-precise-memory-info"])
        samples = []
        try:
            marks = [10] + list(range(SAMPLE_EVERY, self.steps + 1, SAMPLE_EVERY))
            for mark in marks:
                wait_for(lambda: mark in self.steps_reached(), 600, interval=0.01,
                         what=f"{program.name}: {scenario} step {mark}")
                if mark == self.steps:
                    time.sleep(IDLE_SECONDS)
                samples.append((mark, pss_by_kind(process.pid), self.steps_reached()[mark]))
                print(f"  {scenario} {mark}: {samples[-1][1]['total']:.0f} MiB", file=sys.stderr, flush=True)
            program.growth[scenario] = samples
        finally:
            self.stop(process)
            self.server.routes.clear()
            harness.remove_home(home)

    def measure_large_catalogue(self, program):
        home = harness.temporary_home(self.certificates)
        self.server.requests.clear()
        self.server.routes["/"] = ("text/html", catalogue_page(LARGE_CATALOGUE), {})
        process = self.start(program, home)
        try:
            started = time.monotonic()
            wait_for(lambda: any(p.startswith("/beacon/built/") for p in self.server.paths()), 300, interval=0.05,
                     what=f"{program.name}: the large catalogue")
            built = time.monotonic() - started
            time.sleep(IDLE_SECONDS)
            kinds = pss_by_kind(process.pid)
            window = wait_for(lambda: self.window_of(process.pid), 10, what="the window")
            geometry = window.get_geometry()
            # The page counts what it still holds when clicked.
            subprocess.run(["xdotool", "mousemove", "--window", str(window.id), str(geometry.width // 2),
                            str(geometry.height // 2), "click", "1"], env={**os.environ, "DISPLAY": self.x_server.name})
            answered = wait_for(lambda: [p for p in self.server.paths() if p.startswith("/beacon/holds/")], 120,
                                interval=0.05, what=f"{program.name}: the catalogue's answer")
            holds = int(answered[0].rsplit("/", 1)[1]) == len(range(0, LARGE_CATALOGUE, 97))
            program.large_catalogue = (built, kinds["renderer"], self.server.paths().count("/"), holds)
            print(f"  large catalogue: built in {built:.1f} s, renderer {kinds['renderer']:.0f} MiB",
                  file=sys.stderr, flush=True)
        finally:
            self.stop(process)
            self.server.routes.clear()
            harness.remove_home(home)

    def print_on_key(self, process, print_server, document):
        """Once the page is ready, presses P in its window, where the page
        prints: the seconds to the job at the print server, the program's
        memory above idle meanwhile (MiB), and the job's document."""
        wait_for(lambda: "/beacon/ready" in self.server.paths(), 60, what=document)
        window = wait_for(lambda: self.window_of(process.pid), 10, what="the window")
        time.sleep(3)
        idle = pss_by_kind(process.pid)["total"]
        env = {**os.environ, "DISPLAY": self.x_server.name}
        subprocess.run(["xdotool", "windowfocus", "--sync", str(window.id)], env=env, check=True)
        started = time.monotonic()
        subprocess.run(["xdotool", "key", "p"], env=env, check=True)
        peak = idle
        while not print_server.jobs():
            peak = max(peak, pss_by_kind(process.pid)["total"])
            if time.monotonic() - started > 60:
                raise TimeoutError(f"{document} never reached the print server")
            time.sleep(0.01)
        took = time.monotonic() - started
        [(_, pdf)] = print_server.jobs()
        return took, peak - idle, pdf

    def measure_print_ostrivan(self, document):
        """window.print() of a document to the job at the print server,
        with the program's memory while it prints."""
        page, expected = PRINTED[document]
        home = harness.temporary_home(self.certificates)
        self.server.requests.clear()
        # The page reports, then prints once the test says so.
        page = page.format().replace("print();", "")
        self.server.routes["/"] = ("text/html", (page + "<script>addEventListener('keydown', e => {"
                                   " if (e.key == 'p') { fetch('/beacon/printing'); print(); } });</script>").encode(), {})
        print_server = harness.PrintServer(printers=("office",), default="office")
        program = Program("ostrivan (direct print)", [self.direct_print])
        process = self.start(program, home, extra_env={"CUPS_SERVER": print_server.socket})
        try:
            took, memory, pdf = self.print_on_key(process, print_server, document)
            # What window.printing then hands over: the same document.
            self.printed_pdfs[document] = pdf
            text = "".join(pdf_text(pdf))
            lines = sum(line in text for line in expected)
            self.prints.setdefault((document, "ostrivan"), []).append((took, memory, len(pdf), lines))
            print(f"  ostrivan printed {document} in {took:.2f} s, +{memory:.0f} MiB, {len(pdf)} bytes",
                  file=sys.stderr, flush=True)
        finally:
            self.stop(process)
            print_server.close()
            self.server.routes.clear()
            harness.remove_home(home)

    def measure_print_webprinting(self, document):
        """window.printing's submitPrintJob() of the document's PDF, as
        window.print() made it, from the key press to the job at the print
        server, measured as window.print() is; and in the page, from the call
        to its promise resolved (the job at the server by then)."""
        home = harness.temporary_home(self.certificates)
        self.server.requests.clear()
        self.server.routes["/document.pdf"] = ("application/pdf", self.printed_pdfs[document], {})
        self.server.routes["/"] = ("text/html", b"""<!doctype html><title>Till</title><script>
let office = null, pdf = null;
addEventListener('load', async () => {
    pdf = await (await fetch('/document.pdf')).blob();
    [office] = await printing.getPrinters();
    fetch('/beacon/ready');
});
addEventListener('keydown', async e => {
    if (e.key !== 'p') return;
    const started = performance.now();
    await office.submitPrintJob('Receipt', pdf);
    fetch('/beacon/submitted/' + (performance.now() - started));
});
</script>""", {})
        print_server = harness.PrintServer(printers=("office",), default="office")
        program = Program("ostrivan (window.printing)", [self.direct_print])
        process = self.start(program, home, extra_env={"CUPS_SERVER": print_server.socket})
        try:
            took, memory, pdf = self.print_on_key(process, print_server, document)
            submitted = wait_for(lambda: [path for path in self.server.paths() if path.startswith("/beacon/submitted/")],
                                 30, what="the promise resolved")[0]
            self.submitted.setdefault(document, []).append(float(submitted.rsplit("/", 1)[1]) / 1000)
            text = "".join(pdf_text(pdf))
            lines = sum(line in text for line in PRINTED[document][1])
            self.prints.setdefault((document, "ostrivan window.printing"), []).append(
                (took, memory, len(pdf), lines))
            print(f"  window.printing printed {document} in {took:.2f} s, its promise resolved after "
                  f"{self.submitted[document][-1]:.3f} s, +{memory:.0f} MiB", file=sys.stderr, flush=True)
        finally:
            self.stop(process)
            print_server.close()
            self.server.routes.clear()
            harness.remove_home(home)

    def measure_print_chromium(self, document):
        """Chromium's own --print-to-pdf of the same page, start to file."""
        page, expected = PRINTED[document]
        home = harness.temporary_home(self.certificates)
        self.server.routes["/"] = ("text/html", page.format().replace("print();", "").encode(), {})
        out = os.path.join(home, "invoice.pdf")
        command = ["chromium", "--headless", "--disable-gpu", "--no-pdf-header-footer", f"--print-to-pdf={out}",
                   f"--user-data-dir={home}/chromium", "--no-first-run", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync",
                   f"--host-resolver-rules=MAP {TEST_HOST}:443 127.0.0.1:{self.server.port}", f"https://{TEST_HOST}/"]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        try:
            started = time.monotonic()
            subprocess.run(command, env={**os.environ, "HOME": home}, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=120)
            took = time.monotonic() - started
            with open(out, "rb") as f:
                pdf = f.read()
            text = "".join(pdf_text(pdf))
            lines = sum(line in text for line in expected)
            self.prints.setdefault((document, "chromium --print-to-pdf"), []).append((took, 0, len(pdf), lines))
            print(f"  chromium printed {document} in {took:.2f} s, {len(pdf)} bytes", file=sys.stderr, flush=True)
        finally:
            self.server.routes.clear()
            harness.remove_home(home)

    def run(self):
        if self.scenarios and "print" in self.scenarios:
            for round_ in range(max(self.launches, 1)):
                print(f"print round {round_ + 1}", file=sys.stderr, flush=True)
                for document in PRINTED:
                    self.measure_print_ostrivan(document)
                    self.measure_print_webprinting(document)
                    self.measure_print_chromium(document)
            return
        for round_ in range(self.launches):
            for program in self.programs:
                print(f"round {round_ + 1}/{self.launches}: {program.name}", file=sys.stderr, flush=True)
                self.measure_once(program)
        if not self.scenarios or "search" in self.scenarios:
            for round_ in range(self.search_rounds):
                for program in self.programs:
                    if program.page:
                        print(f"search {round_ + 1}: {program.name}", file=sys.stderr, flush=True)
                        self.measure_search(program)
        for program in self.programs:
            if program.page and program.name in self.growth_of:
                for scenario, page in (("reloads", RELOAD_PAGE), ("spa", SPA_PAGE), ("catalogue", CATALOGUE_PAGE)):
                    if self.scenarios and scenario not in self.scenarios:
                        continue
                    print(f"growth: {program.name}, {scenario}", file=sys.stderr, flush=True)
                    self.measure_growth(program, scenario, page)
                if not self.scenarios or "large-catalogue" in self.scenarios:
                    print(f"large catalogue: {program.name}", file=sys.stderr, flush=True)
                    self.measure_large_catalogue(program)

    def report_print(self):
        median = statistics.median
        print("\nPrinted: window.print(), or window.printing's submitPrintJob() of the PDF window.print() made, "
              "from the key press to the job at the print server (ostrivan), or the whole command "
              "(chromium --print-to-pdf); median (min–max)")
        print("| document | program | time | memory above idle while printing | PDF | lines as text |")
        print("|---|---|---|---|---|---|")
        for (document, name), runs in self.prints.items():
            times, memory, sizes, lines = zip(*runs)
            print(f"| {document} | {name} | {median(times):.2f} s ({min(times):.2f}–{max(times):.2f}) | "
                  f"{median(memory):.0f} MiB (max {max(memory):.0f}) | {median(sizes) / 1024:.0f} KiB | "
                  f"{min(lines)} of {len(PRINTED[document][1])} |")
        self.report_ratios(by_name)
        print("\n| goal | figure | at most | holds |")
        print("|---|---|---|---|")
        for document in PRINTED:
            ours, theirs = self.prints.get((document, "ostrivan")), self.prints.get((document, "chromium --print-to-pdf"))
            if not ours or not theirs:
                continue
            time_ratio = median([r[0] for r in ours]) / median([r[0] for r in theirs])
            size_ratio = median([r[2] for r in ours]) / median([r[2] for r in theirs])
            memory = max(r[1] for r in ours)
            print(f"| {document}: time, ostrivan / chromium --print-to-pdf | {time_ratio:.2f} | 1.5 | "
                  f"{'yes' if time_ratio <= 1.5 else 'no'} |")
            print(f"| {document}: memory above idle while printing | {memory:.0f} MiB | 50 MiB | "
                  f"{'yes' if memory <= 50 else 'no'} |")
            print(f"| {document}: job size, ostrivan / chromium | {size_ratio:.2f} | 2 | "
                  f"{'yes' if size_ratio <= 2 else 'no'} |")
            api = self.prints.get((document, "ostrivan window.printing"))
            if api:
                api_ratio = median([r[0] for r in api]) / median([r[0] for r in ours])
                print(f"| {document}: to the job at the server, window.printing / window.print() | {api_ratio:.2f} | "
                      f"1.0 | {'yes' if api_ratio <= 1.0 else 'no'} |")
        for document, times in self.submitted.items():
            print(f"\n{document}: submitPrintJob() to its promise resolved, in the page: "
                  f"{median(times):.3f} s ({min(times):.3f}–{max(times):.3f})")

    def report(self):
        median = statistics.median
        if self.prints:
            self.report_print()
            return
        if not self.launches:
            self.report_search()
            self.report_growth()
            self.report_goals()
            return

        def figure(values, unit, digits=2):
            if not values:
                return "-"
            return (f"{median(values):.{digits}f} {unit} "
                    f"({min(values):.{digits}f}–{max(values):.{digits}f})")

        print(f"\n{self.launches} launches each, alternating; median (min–max)\n")
        print("| program | first frame | page `load` | memory (PSS) | idle CPU |")
        print("|---|---|---|---|---|")
        for p in self.programs:
            print(f"| {p.name} | {figure(p.frame, 's', 3)} | {figure(p.loaded, 's', 3)} | "
                  f"{figure(p.memory, 'MiB', 0)} | {figure(p.idle, '%', 2)} |")

        by_name = {p.name: p for p in self.programs}
        o = by_name["ostrivan"]
        freezes = ", ".join(f"{gap * 1000:.0f} ms at {at:.2f} s" for gap, at in o.freeze)
        print(f"\nostrivan, longest busy-indicator freeze in each launch: {freezes}")
        self.report_breakdown()
        self.report_search()
        self.report_growth()
        self.report_goals()

    def report_search(self):
        searched = [p for p in self.programs if p.search]
        if not searched:
            return
        median = statistics.median
        builds = [p for p in searched if p.name.startswith("ostrivan")]
        print(f"\nThe catalogue search: {SEARCH_KEYS} keystrokes, each filtering {SEARCHED:,} products and drawing "
              f"{SEARCH_ROWS} rows, the keystrokes' own time; {self.search_rounds} launches each, alternating; "
              "median (min–max)")
        print("| program | script time | " + " | ".join(f"{b.name} / program" for b in builds) + " |")
        print("|---|---|" + "---|" * len(builds))
        for p in searched:
            ratios = " | ".join(f"{median(b.search) / median(p.search):.2f}" for b in builds)
            print(f"| {p.name} | {median(p.search) * 1000:.0f} ms ({min(p.search) * 1000:.0f}–"
                  f"{max(p.search) * 1000:.0f}) | {ratios} |")

    def report_breakdown(self):
        """Where the time and the memory go: the engine's start step by step,
        each program's PSS by kind of process, and what Ostrivan's browser
        process maps beyond the bare engine's."""
        median = statistics.median
        o = next(p for p in self.programs if p.name == "ostrivan")
        steps = sorted({step for launch in o.start_steps for step in launch})
        if steps:
            print("\nostrivan, the engine's start step by step (ms; median, min–max)")
            print("| step | ms |")
            print("|---|---|")
            for step in steps:
                values = [launch[step] for launch in o.start_steps if step in launch]
                print(f"| {step} | {median(values):.0f} ({min(values)}–{max(values)}) |")

        paged = [p for p in self.programs if p.processes]
        labels = sorted({label for p in paged for launch in p.processes for label in launch},
                        key=lambda label: (label != "browser", label))
        print("\nPSS by kind of process, MiB (median of the launches; several processes of a kind add up)")
        print("| process | " + " | ".join(p.name for p in paged) + " |")
        print("|---|" + "---|" * len(paged))
        for label in labels:
            cells = [f"{median([launch.get(label, 0) for launch in p.processes]):.0f}" for p in paged]
            print(f"| {label} | " + " | ".join(cells) + " |")

        bare = next((p for p in self.programs if p.name == "bare engine" and p.mappings), None)
        if not o.mappings or not bare:
            return
        def medians(program):
            names = {name for launch in program.mappings for name in launch}
            return {name: median([launch.get(name, 0) for launch in program.mappings]) for name in names}
        ours, theirs = medians(o), medians(bare)
        added = sorted(((size, name) for name, size in ours.items() if name not in theirs), reverse=True)
        print("\nostrivan's browser process: what it maps that the bare engine's does not (PSS, MiB)")
        print("| library | MiB |")
        print("|---|---|")
        for size, name in added:
            if size >= 0.05:
                print(f"| {name} | {size:.1f} |")
        print(f"| all of them | {sum(size for size, _ in added):.1f} |")
        print("\nthe browser process, largest mappings (PSS, MiB): ostrivan / bare engine")
        print("| mapping | ostrivan | bare engine |")
        print("|---|---|---|")
        for name in sorted(ours, key=ours.get, reverse=True)[:12]:
            print(f"| {name} | {ours[name]:.1f} | {theirs.get(name, 0):.1f} |")

    def report_growth(self):
        caught = [p for p in self.programs if p.large_catalogue]
        if caught:
            print(f"\nA catalogue of {LARGE_CATALOGUE:,} products kept in one load")
            print("| program | built in | renderer (PSS) | loads of the page | still holds it all |")
            print("|---|---|---|---|---|")
            for p in caught:
                built, renderer, loads, holds = p.large_catalogue
                print(f"| {p.name} | {built:.1f} s | {renderer:.0f} MiB | {loads} | {'yes' if holds else 'no'} |")
        for p in self.programs:
            for scenario, samples in p.growth.items():
                print(f"\n{p.name}, {scenario}: PSS in MiB (browser + renderer + other = total; script heap)")
                print("| step | browser | renderer | other | total | script heap |")
                print("|---|---|---|---|---|---|")
                for step, kinds, heap in samples:
                    label = f"{step} (after {IDLE_SECONDS} s idle)" if step == self.steps else str(step)
                    print(f"| {label} | {kinds['browser']:.0f} | {kinds['renderer']:.0f} | {kinds['other']:.0f} | "
                          f"{kinds['total']:.0f} | {heap:.1f} |")

    def ratios(self, o, by_name):
        """Ostrivan's figures against each program's of the same run: name,
        ratio, goal (None where there is none)."""
        median = statistics.median
        bare = "bare engine, site isolation" if "bare engine, site isolation" in by_name else "bare engine"
        rows = []

        def add(name, ours, program, theirs, goal=None):
            if ours and program in by_name and theirs(by_name[program]):
                rows.append((f"{name}, ostrivan / {program}", median(ours) / median(theirs(by_name[program])), goal))

        add("first frame", o.frame, "bare window", lambda p: p.frame, 1.05)
        add("page", o.loaded, bare, lambda p: p.loaded, 0.8)
        add("page", o.loaded, "chromium app", lambda p: p.loaded, 0.75)
        add("memory (PSS)", o.memory, bare, lambda p: p.memory, 0.7)
        add("memory (PSS)", o.memory, "chromium app", lambda p: p.memory, 0.6)
        add("catalogue search's script time", o.search, bare, lambda p: p.search, 1.1)
        add("catalogue search's script time", o.search, "chromium app", lambda p: p.search)
        return rows

    def report_ratios(self, by_name):
        """The ratios of every Ostrivan build measured, side by side."""
        builds = [p for p in self.programs if p.name.startswith("ostrivan")]
        columns = [self.ratios(p, by_name) for p in builds]
        if len(builds) < 2 or not columns[0]:
            return
        print("\n| ratio | " + " | ".join(p.name for p in builds) + " |")
        print("|---|" + "---|" * len(builds))
        for i, (name, _, _) in enumerate(columns[0]):
            print(f"| {name} | " + " | ".join(f"{column[i][1]:.2f}" for column in columns) + " |")

    def report_launch_goals(self, by_name):
        median = statistics.median
        o = by_name["ostrivan"]
        for name, value, limit in self.ratios(o, by_name):
            if limit is not None:
                print(f"| {name} | {value:.2f} | {limit} | {'yes' if value <= limit else 'no'} |")
            else:
                print(f"| {name} | {value:.2f} | reported | - |")
        if o.freeze:
            freeze = max(gap for gap, _ in o.freeze) * 1000
            print(f"| longest busy-indicator freeze, ostrivan | {freeze:.0f} ms | reported | - |")
        if o.idle:
            idle = median(o.idle)
            print(f"| idle CPU after load, ostrivan | {idle:.2f} % | under 0.5 % | {'yes' if idle < 0.5 else 'no'} |")

    def report_goals(self):
        by_name = {p.name: p for p in self.programs}
        o = by_name["ostrivan"]
        self.report_ratios(by_name)
        print("\n| goal | figure | at most | holds |")
        print("|---|---|---|---|")
        self.report_launch_goals(by_name)
        if o.large_catalogue:
            _, renderer, loads, holds = o.large_catalogue
            kept = loads == 1 and holds
            print(f"| a catalogue of {LARGE_CATALOGUE:,} products kept in one load, ostrivan | renderer {renderer:.0f} MiB, "
                  f"{loads} load(s) | kept | {'yes' if kept else 'no'} |")
        for scenario, samples in o.growth.items():
            first, last = samples[0][1]["total"], samples[-1][1]["total"]
            peak = max(kinds["total"] for _, kinds, _ in samples)
            growth = (last / first - 1) * 100
            print(f"| PSS growth, 10 → {self.steps} {scenario}, ostrivan (peak {peak:.0f} MiB) | "
                  f"{first:.0f} → {last:.0f} MiB, {growth:+.1f} % | under 10 % | {'yes' if growth < 10 else 'no'} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--launches", type=int, default=5)
    parser.add_argument("--steps", type=int, default=1000, help="reloads and in-page navigations")
    parser.add_argument("--growth-of", action="append",
                        help="a program whose memory growth is measured (all with a page by default)")
    parser.add_argument("--scenario", action="append",
                        choices=("reloads", "spa", "catalogue", "large-catalogue", "search", "print"),
                        help="a day's use measured (all by default)")
    parser.add_argument("--search-rounds", type=int,
                        help="launches of each program for the catalogue search (as many as --launches by default)")
    parser.add_argument("--compare-with", action="append", default=[], metavar="LABEL=BUILD_DIR",
                        help="another build of Ostrivan measured beside this one, as \"ostrivan LABEL\"")
    parser.add_argument("--framed", action="store_true",
                        help="a start page with a frame of another site: what site isolation costs")
    parser.add_argument("--engine-flag", action="append", default=[],
                        help="a further engine flag for every program (QTWEBENGINE_CHROMIUM_FLAGS; Chromium's command line)")
    args = parser.parse_args()
    growth_of = args.growth_of or ["ostrivan", "bare engine", "chromium app"]
    direct_print = os.path.join(os.path.abspath(args.build_dir), "tests", "direct-print", "ostrivan")
    bench = Bench(os.path.abspath(args.build_dir), args.launches, args.steps, growth_of, args.scenario,
                  args.engine_flag, direct_print, args.framed, args.search_rounds,
                  [(label, os.path.abspath(path)) for label, path in (c.split("=", 1) for c in args.compare_with)])
    try:
        bench.run()
        bench.report()
    finally:
        bench.close()


if __name__ == "__main__":
    main()
