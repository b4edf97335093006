#!/usr/bin/env python3
"""How run.py reads an engine's output: result and skip lines, Windows line endings, the
notices each engine is allowed, and which failed import it retries."""
import importlib.util
import signal
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
spec = importlib.util.spec_from_file_location("run", HERE / "run.py")
run = importlib.util.module_from_spec(spec)
spec.loader.exec_module(run)

WINDOWS = run.Engine("godot-wine", (4, 3), wine=True)
LINUX_4_3 = run.Engine("godot", (4, 3))
LINUX_4_8 = run.Engine("godot", (4, 8))


def evaluate(out, err="", code=0, engine=LINUX_4_3):
    group = run.Group("sample", runs=[["--script", "res://groups/sample.gd"]])
    results = run.evaluate(group, 0, code, out, err, 60, engine.notices)
    return {result.name: result for result in results}


class ResultLines(unittest.TestCase):
    def test_skip_line_is_counted_apart_and_keeps_its_reason(self):
        results = evaluate("ok first\nskip second - the engine's own fault\nnot ok third - wrong\n")
        skipped = results["sample: second"]
        self.assertTrue(skipped.skipped)
        self.assertEqual(skipped.line(), "skip sample: second - the engine's own fault")
        self.assertFalse(results["sample: first"].skipped)
        self.assertFalse(results["sample: third"].passed)
        self.assertTrue(results["sample: clean run"].passed)

    def test_a_skip_answers_a_pending_case(self):
        results = evaluate("pending quits - never reached\nskip quits - not on this engine\n")
        self.assertEqual([name for name in results if name.endswith("quits")], ["sample: quits"])
        self.assertTrue(results["sample: quits"].skipped)

    def test_windows_line_endings_read_as_lines(self):
        out = ("Godot Engine v4.3.stable\r\n\r\nexpect-stdout Spawner ready\r\nSpawner ready\r\n"
               "expect-stderr Unable to set `total`\r\nok works\r\n")
        err = "Unable to set `total`\r\nFailed to enable screen_keep_on.\r\n"
        results = evaluate(out, err, engine=WINDOWS)
        self.assertTrue(results["sample: works"].passed)
        self.assertTrue(results["sample: standard output, 1 lines in order"].passed)
        self.assertTrue(results["sample: standard error, 1 lines in order"].passed)
        self.assertTrue(results["sample: clean run"].passed)


class Notices(unittest.TestCase):
    # Each notice, and the engines that may print it without failing the run.
    CASES = [
        ("WARNING: Keeping screen on not supported by this display server.\n     at: f (x.cpp:1)\n",
         {"4.3": False, "4.8": True, "windows": False}),
        ("Failed to enable screen_keep_on.\r\n", {"4.3": False, "4.8": False, "windows": True}),
        ("ERROR: No renderers available.\n", {"4.3": True, "4.8": True, "windows": True}),
        ("ERROR: Something the extension did.\n", {"4.3": False, "4.8": False, "windows": False}),
    ]

    def test_each_notice_is_allowed_only_where_it_is_named(self):
        engines = {"4.3": LINUX_4_3, "4.8": LINUX_4_8, "windows": WINDOWS}
        for err, allowed in self.CASES:
            for name, engine in engines.items():
                with self.subTest(notice=err.splitlines()[0], engine=name):
                    results = evaluate("ok works\n", err, engine=engine)
                    clean = results["sample: clean run"].passed and "sample: standard error" not in results
                    self.assertEqual(clean, allowed[name])


class AllowedErrors(unittest.TestCase):
    REPORT = ("WARNING: Navigation region synchronization had 2 edge error(s).\n"
              "More than 2 edges tried to occupy the same map rasterization space.\n"
              "     at: _build_step (nav_region_builder_2d.cpp:218)\n")

    def test_an_allowed_report_goes_with_its_message_any_number_of_times(self):
        for count in (0, 1, 3):
            with self.subTest(count=count):
                results = evaluate("allow-error Navigation region synchronization had\nok works\n", self.REPORT * count)
                self.assertTrue(results["sample: clean run"].passed)
                self.assertNotIn("sample: standard error", results)

    def test_other_reports_beside_it_still_fail_the_run(self):
        err = self.REPORT + "ERROR: Something the extension did.\n   at: f (x.cpp:1)\nstray line\n"
        results = evaluate("allow-error Navigation region synchronization had\nok works\n", err)
        self.assertFalse(results["sample: clean run"].passed)
        self.assertIn("Something the extension did", results["sample: clean run"].why)
        self.assertFalse(results["sample: standard error"].passed)


class ImportRetry(unittest.TestCase):
    FINISHED = "[ DONE ] first_scan_filesystem\n\x1b[92m[ DONE ]\x1b[39m \x1b[1mloading_editor_layout\x1b[22m\n\x1b[0m\n"
    # As Godot 4.6.1 reports it on standard error, after the editor's locale warning.
    REPORT = ("\n================================================================\n"
              "handle_crash: Program crashed with signal 11\n"
              "Engine version: Godot Engine v4.6.1.stable.custom_build\n"
              "Dumping the backtrace. Please include this when reporting the bug on: https://github.com/godotengine/godot/issues\n"
              "[1] /lib/x86_64-linux-gnu/libc.so.6(+0x3c050) [0x7fdcadd59050] (??:0)\n"
              "[2] godot(+0x1cc0f34) [0x560029b28f34] (??:0)\n"
              "-- END OF C++ BACKTRACE --\n"
              "================================================================\n")
    CRASHED = ["handle_crash: Program crashed with signal 11"]

    def test_only_the_abort_after_a_finished_import_is_retried(self):
        abort = -signal.SIGABRT
        cases = [
            ("aborts after the layout loaded (4.8-dev)", abort, self.FINISHED, "", [], True, True),
            ("aborts with its report after the layout loaded (4.6.1)", abort, self.FINISHED, self.REPORT, self.CRASHED,
             True, True),
            ("aborts with a reported fault", abort, self.FINISHED, "", ["ERROR: boom"], True, False),
            ("aborts with another fault beside the report", abort, self.FINISHED, "ERROR: boom\n" + self.REPORT,
             ["ERROR: boom", *self.CRASHED], True, False),
            ("aborts with the report of another signal", abort, self.FINISHED,
             self.REPORT.replace("signal 11", "signal 6"), ["handle_crash: Program crashed with signal 6"], True, False),
            ("aborts with the report followed by more", abort, self.FINISHED, self.REPORT + "ERROR: later\n",
             self.CRASHED + ["ERROR: later"], True, False),
            ("aborts before the layout loaded", abort, "[ DONE ] first_scan_filesystem\n", "", [], True, False),
            ("aborts without the extension list", abort, self.FINISHED, self.REPORT, self.CRASHED, False, False),
            ("crashes with another signal", -signal.SIGSEGV, self.FINISHED, "", [], True, False),
            ("exits with an error", 1, self.FINISHED, "", [], True, False),
        ]
        for name, code, out, err, faults, listed, retried in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                template = Path(folder)
                if listed:
                    (template / ".godot").mkdir()
                    (template / ".godot" / "extension_list.cfg").write_text("res://quillmoor.gdextension\n")
                self.assertEqual(run.import_crashed_on_exit(code, out, err, faults, template), retried)


class SanitizerReports(unittest.TestCase):
    ENGINE = "/root/.cache/quillmoor-godot/godot-4.3-stable-asan"
    LIBRARY = "/tmp/run/project/addons/quillmoor/bin/libquillmoor.linux.template_debug.x86_64.so"

    def leak_report(self, *leaks):
        lines = ["", "=================================================================",
                 "==4242==ERROR: LeakSanitizer: detected memory leaks", ""]
        for title, frames in leaks:
            lines.append(title)
            lines.append("    #0 0x7f2a458b89cf in __interceptor_malloc ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:69")
            lines += [f"    #{n + 1} 0x55eb965f752f  {frame}" for n, frame in enumerate(frames)]
            lines.append("")
        lines.append("SUMMARY: AddressSanitizer: 440 byte(s) leaked in 11 allocation(s).")
        return "\n".join(lines) + "\n"

    def judge(self, err):
        kept, reports = run.split_sanitizer_reports("Unable to set `total`, argument is not Int\n" + err)
        return kept, run.judge_sanitizer_reports(reports, {"godot-4.3-stable-asan+0x7b4e840"})

    def test_each_kind_of_report(self):
        engine = f"({self.ENGINE}+0xe98152f)"
        listed = f"({self.ENGINE}+0x7b4e840)"
        cases = [
            ("the engine's listed leak, with what hangs off it",
             self.leak_report(("Direct leak of 40 byte(s) in 1 object(s) allocated from:", [engine, listed]),
                              ("Indirect leak of 400 byte(s) in 10 object(s) allocated from:", [engine])), 0),
            ("an engine leak the lane does not list",
             self.leak_report(("Direct leak of 40 byte(s) in 1 object(s) allocated from:",
                               [engine, f"({self.ENGINE}+0x1234)"])), 1),
            ("a leak in the library, by its module",
             self.leak_report(("Direct leak of 16 byte(s) in 1 object(s) allocated from:", [f"({self.LIBRARY}+0x99)"])),
             1),
            ("an indirect leak in the library's bindings, symbolized",
             self.leak_report(("Direct leak of 40 byte(s) in 1 object(s) allocated from:", [engine, listed]),
                              ("Indirect leak of 8 byte(s) in 1 object(s) allocated from:",
                               ["in godot::Memory::alloc_static(unsigned long, bool) /x/godot-cpp-4.3-stable/src/core/memory.cpp:44"])),
             1),
            ("a use after free",
             "=================================================================\n"
             "==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x61a0000288f9\n"
             f"    #0 0x557a8783e74d  ({self.ENGINE}+0xfc8e74c)\n"
             "SUMMARY: AddressSanitizer: heap-use-after-free\n", 1),
            ("undefined behaviour in the library",
             "src/nodes/worker.cpp:12:5: runtime error: signed integer overflow\n"
             "    #0 0x7f00 in quillmoor::Worker::walk() /work/src/nodes/worker.cpp:12\n", 1),
        ]
        for name, err, problems in cases:
            with self.subTest(name):
                kept, found = self.judge(err)
                self.assertEqual(len(found), problems, found)
                self.assertEqual([line for line in kept.splitlines() if line.strip()],
                                 ["Unable to set `total`, argument is not Int"])


if __name__ == "__main__":
    unittest.main()
