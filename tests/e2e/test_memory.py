"""What the built ostrivan program lets a page keep in memory: a catalogue
of products as large as Chrome lets a page keep, and what staff see when a
page does run out of memory. Real engine, own X server, the shop's pages
over HTTPS on loopback.

Usage: test_memory.py PATH_TO_OSTRIVAN [unittest options]"""

import time

import programtest
from harness import OTHER_HOST, tree_pss_kib, wait_for

HTML = "text/html"
# The notice over the page: the window's own background colour.
NOTICE_COLOUR = (0xEF, 0xEF, 0xEF)


def catalogue_page(products):
    """A till that keeps its catalogue in the page, one object a product, as
    offline-capable web tills do; built in slices, as such a page loads it.
    A click counts what it still holds."""
    return (
        "<!doctype html><title>Catalogue</title><body style='margin:0'>"
        "<div id=d style='height:100vh;background:#1f7a4d'></div><script>"
        "const catalogue = [];"
        "function build(target) {"
        " const end = Math.min(target, catalogue.length + 100000);"
        " for (let i = catalogue.length; i < end; ++i)"
        "  catalogue.push({id: i, sku: 'SKU-' + i.toString(36).padStart(8, '0'), name: 'Product number ' + i,"
        "   price: Math.round(i * 107) / 100, stock: i % 97, tags: ['shop', 'till', 'aisle ' + (i % 13)]});"
        " if (catalogue.length < target) setTimeout(() => build(target));"
        " else fetch('/beacon/built/' + catalogue.length); }"
        f"build({products});"
        "d.onclick = () => fetch('/beacon/holds/' + catalogue.filter(p => p.stock === 0).length);"
        "</script>").encode()


# Where a page could look for the script engine's collector: its own world,
# a fresh empty frame's, a frame of another site, and workers of both.
REPORT = "const say = (where, what) => fetch('https://ostrivan.test/beacon/gc/' + where + '/' + what);"
WORKER = "postMessage(typeof gc)"
LOOKS_FOR_COLLECTOR = (
    "<!doctype html><title>Till</title><body><script>" + REPORT +
    "const look = (where) => {"
    " const worker = new Worker(URL.createObjectURL(new Blob([" + repr(WORKER) + "])));"
    " worker.onmessage = m => say(where + '-worker', m.data); };"
    "say('page', typeof gc); look('page');"
    "const blank = document.createElement('iframe'); document.body.append(blank);"
    "say('empty-frame', typeof blank.contentWindow.gc);"
    "</script>"
    f"<iframe src='https://{OTHER_HOST}/frame'></iframe>").encode()
FRAME_LOOKS = ("<!doctype html><script>" + REPORT +
               "const look = (where) => {"
               " const worker = new Worker(URL.createObjectURL(new Blob([" + repr(WORKER) + "])));"
               " worker.onmessage = m => say(where + '-worker', m.data); };"
               "say('frame', typeof gc); look('frame');"
               "</script>").encode()


class MemoryTest(programtest.ProgramTestCase):
    def test_large_catalogue_loads_once_and_answers(self):
        # Four million products: about 700 MB of live script heap, measured.
        products = 4_000_000
        self.server.routes["/"] = (HTML, catalogue_page(products), {})
        program = self.launch()
        window = program.window()[0]
        wait_for(lambda: self.beacons("/beacon/built/"), 120, what="the catalogue")
        self.assertEqual(self.beacons("/beacon/built/"), [str(products)])
        renderer_mib = sum(tree_pss_kib(pid) for pid in program.renderer_pids()) / 1024
        self.assertGreater(renderer_mib, 600, "the renderer holds the catalogue")
        self.x_server.click(window, 640, 400)
        # One product in 97 is out of stock.
        wait_for(lambda: self.beacons("/beacon/holds/"), 60, what="the page's answer")
        self.assertEqual(self.beacons("/beacon/holds/"), [str(len(range(0, products, 97)))])
        self.assertEqual(self.server.paths().count("/"), 1, "loaded once, never reloaded")
        self.assertEqual(program.close(), 0, "\n".join(program.log_lines()))

    def test_page_out_of_memory_is_named_and_not_reloaded_in_a_loop(self):
        # A page that keeps more and more, on an engine that whoever set
        # the till up has given a small script heap.
        self.server.routes["/"] = (HTML, catalogue_page(100_000_000), {})
        flags = (f'--host-resolver-rules="MAP *.test:443 127.0.0.1:{self.server.port}" '
                 "--js-flags=--max-old-space-size=128")
        program = self.launch(extra_env={"QTWEBENGINE_CHROMIUM_FLAGS": flags})
        window = program.window()[0]
        line = "ostrivan.page: The page https://ostrivan.test ran out of memory"
        wait_for(lambda: any(entry.startswith(line) for entry in program.log_lines()), 60,
                 what="the log line")
        wait_for(lambda: self.x_server.share_of_colour(window, NOTICE_COLOUR) > 0.5, 15, what="the notice")
        # Well past the crash recovery's delay: nothing reloads by itself.
        time.sleep(5)
        self.assertEqual(self.server.paths().count("/"), 1)
        program.assert_running()
        self.assertEqual(program.close(), 0, "\n".join(program.log_lines()))

    def test_no_page_frame_or_worker_can_start_a_collection(self):
        # A collection on demand is a known aid to exploiting the heap.
        self.server.routes["/"] = (HTML, LOOKS_FOR_COLLECTOR, {})
        self.server.routes["/frame"] = (HTML, FRAME_LOOKS, {})
        program = self.launch()
        program.window()
        places = ("page", "page-worker", "empty-frame", "frame", "frame-worker")
        wait_for(lambda: all(self.beacons(f"/beacon/gc/{where}/") for where in places), 30, what="every answer")
        for where in places:
            with self.subTest(where):
                self.assertEqual(self.beacons(f"/beacon/gc/{where}/"), ["undefined"])
        self.assertEqual(program.close(), 0, "\n".join(program.log_lines()))


if __name__ == "__main__":
    programtest.main(__doc__)
