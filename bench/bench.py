"""Ostrivan side by side with the limit of its engine, the limits of a bare
window and a browser's app mode, in one run, alternating the programs.

Usage: bench.py BUILD_DIR [--launches N]"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
from harness import TEST_HOST, wait_for  # noqa: E402
from Xlib import X  # noqa: E402

RELOAD_PAGE = (b"<!doctype html><title>Till</title><body style='margin:0;background:#1f7a4d;height:100vh'><script>"
               b"const n = +(sessionStorage.getItem('n') || 0); sessionStorage.setItem('n', n + 1);"
               b"addEventListener('load', () => fetch('/beacon/reload/' + n)"
               b".then(() => { if (n < 200) setTimeout(() => location.reload(), 20); }));</script>")


def pss_mib(pid):
    return harness.tree_pss_kib(pid) / 1024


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
    def __init__(self, name, command, page=True, sandbox_env=True):
        self.name, self.command, self.page, self.sandbox_env = name, command, page, sandbox_env
        self.frame, self.loaded, self.memory, self.idle = [], [], [], []
        self.growth = None


class Bench:
    def __init__(self, build_dir, launches):
        self.launches = launches
        self.workdir = tempfile.mkdtemp(prefix="ostrivan-bench-")
        self.x_server = harness.XServer()
        self.certificates = harness.Certificates(self.workdir)
        self.server = harness.ShopServer(self.certificates)
        root = os.geteuid() == 0
        chromium_flags = ["--no-first-run", "--disable-background-networking", "--disable-component-update",
                          "--disable-sync", f"--host-resolver-rules=MAP {TEST_HOST}:443 127.0.0.1:{self.server.port}"]
        if root:
            chromium_flags.append("--no-sandbox")
        self.programs = [
            Program("ostrivan", [os.path.join(build_dir, "ostrivan")]),
            Program("bare engine", [os.path.join(build_dir, "bench", "bench_bare_engine"), f"https://{TEST_HOST}"]),
            Program("chromium app", ["chromium", f"--app=https://{TEST_HOST}/", "--user-data-dir={home}/chromium",
                                     *chromium_flags], sandbox_env=False),
            Program("bare window", [os.path.join(build_dir, "bench", "bench_bare_window")], page=False),
            Program("prepared window", [os.path.join(build_dir, "bench", "bench_bare_window"), "--prepared"],
                    page=False),
        ]

    def close(self):
        self.server.close()
        self.x_server.close()
        shutil.rmtree(self.workdir, ignore_errors=True)

    def start(self, program, home):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "DISPLAY": self.x_server.name,
            "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
            "QTWEBENGINE_CHROMIUM_FLAGS": f'--host-resolver-rules="MAP {TEST_HOST}:443 127.0.0.1:{self.server.port}"',
        }
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        if program.sandbox_env and os.geteuid() == 0:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        command = [part.format(home=home) for part in program.command]
        return subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                stdin=subprocess.DEVNULL)

    def mapped(self, pid):
        """Whether a window of this process is mapped, by its _NET_WM_PID."""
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
                return True
        return False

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
        started = time.monotonic()
        process = self.start(program, home)
        try:
            wait_for(lambda: self.mapped(process.pid), 30, interval=0.005, what=f"{program.name}'s window")
            program.frame.append(time.monotonic() - started)
            if program.page:
                wait_for(lambda: "/beacon/load" in self.server.paths(), 60, interval=0.005,
                         what=f"{program.name}'s page")
                program.loaded.append(time.monotonic() - started)
                time.sleep(2)
                program.memory.append(pss_mib(process.pid))
                time.sleep(3)  # settle
                before = cpu_seconds(process.pid)
                time.sleep(10)
                program.idle.append((cpu_seconds(process.pid) - before) / 10 * 100)
        finally:
            self.stop(process)
            harness.remove_home(home)

    def measure_growth(self, program):
        home = harness.temporary_home(self.certificates)
        self.server.requests.clear()
        self.server.routes["/"] = ("text/html", RELOAD_PAGE, {})
        process = self.start(program, home)
        try:
            reached = lambda n: f"/beacon/reload/{n}" in self.server.paths()
            wait_for(lambda: reached(10), 60, what=f"{program.name}: 10 reloads")
            time.sleep(2)
            after_10 = pss_mib(process.pid)
            wait_for(lambda: reached(200), 300, what=f"{program.name}: 200 reloads")
            time.sleep(2)
            after_200 = pss_mib(process.pid)
            program.growth = (after_10, after_200)
        finally:
            self.stop(process)
            self.server.routes.clear()
            harness.remove_home(home)

    def run(self):
        for round_ in range(self.launches):
            for program in self.programs:
                print(f"round {round_ + 1}/{self.launches}: {program.name}", file=sys.stderr, flush=True)
                self.measure_once(program)
        for program in self.programs:
            if program.page:
                print(f"growth: {program.name}", file=sys.stderr, flush=True)
                self.measure_growth(program)

    def report(self):
        def figure(values, unit, digits=2):
            if not values:
                return "-"
            return (f"{statistics.median(values):.{digits}f} {unit} "
                    f"({min(values):.{digits}f}–{max(values):.{digits}f})")

        print(f"\n{self.launches} launches each, alternating; median (min–max)\n")
        print("| program | first frame | page `load` | memory (PSS) | idle CPU | growth 10 → 200 reloads |")
        print("|---|---|---|---|---|---|")
        for p in self.programs:
            growth = "-" if not p.growth else \
                f"{p.growth[0]:.0f} → {p.growth[1]:.0f} MiB ({(p.growth[1] / p.growth[0] - 1) * 100:+.1f} %)"
            print(f"| {p.name} | {figure(p.frame, 's', 3)} | {figure(p.loaded, 's', 3)} | "
                  f"{figure(p.memory, 'MiB', 0)} | {figure(p.idle, '%', 2)} | {growth} |")

        by_name = {p.name: p for p in self.programs}
        median = statistics.median
        o = by_name["ostrivan"]
        targets = [
            ("first frame, ostrivan / bare Qt window", median(o.frame) / median(by_name["bare window"].frame), 1.6),
            ("first frame, ostrivan / prepared window",
             median(o.frame) / median(by_name["prepared window"].frame), 1.1),
            ("page, ostrivan / bare engine", median(o.loaded) / median(by_name["bare engine"].loaded), 0.9),
            ("page, ostrivan / chromium app", median(o.loaded) / median(by_name["chromium app"].loaded), 0.7),
            ("memory, ostrivan / bare engine", median(o.memory) / median(by_name["bare engine"].memory), 0.9),
            ("memory, ostrivan / chromium app", median(o.memory) / median(by_name["chromium app"].memory), 0.7),
        ]
        print("\n| target | figure | at most | holds |")
        print("|---|---|---|---|")
        for name, value, limit in targets:
            print(f"| {name} | {value:.2f} | {limit} | {'yes' if value <= limit else 'no'} |")
        idle = median(o.idle)
        print(f"| idle CPU after load, ostrivan | {idle:.2f} % | under 0.5 % | {'yes' if idle < 0.5 else 'no'} |")
        growth = (o.growth[1] / o.growth[0] - 1) * 100
        print(f"| growth after 200 reloads, ostrivan | {growth:+.1f} % | under 10 % | "
              f"{'yes' if growth < 10 else 'no'} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--launches", type=int, default=5)
    args = parser.parse_args()
    bench = Bench(os.path.abspath(args.build_dir), args.launches)
    try:
        bench.run()
        bench.report()
    finally:
        bench.close()


if __name__ == "__main__":
    main()
