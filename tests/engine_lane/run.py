#!/usr/bin/env python3
"""Runs the engine test groups of tests/engine_lane/ in a real Godot and tallies their result lines.

Each group is a script in groups/; its header comments say how the engine runs it (see
README.md). Every run gets a fresh copy of the project with the built library in bin/, its own
config and data folders, and a timeout. The last line is `engine: N passed, N failed` (with
`, N skipped` when a group skipped cases), or `engine NAME: ...` with --name.
"""
import argparse
import concurrent.futures
import ctypes.util
import glob
import os
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
DEMO = ROOT / "demo"
ADDON = DEMO / "addons" / "quillmoor"
DEFAULT_TIMEOUT = 60.0

# What every engine prints that is no fault of the project (see ../shared/godot/README.md); each
# is followed by an "at:" line naming the engine source.
ENGINE_NOTICES = (
    "ERROR: No renderers available.",
    "WARNING: Some locales are not properly supported by selected Text Server and are disabled.",
    # A window on a virtual display (Xvfb) cannot change its V-Sync mode.
    "WARNING: Could not set V-Sync mode, as changing V-Sync mode is not supported by the graphics driver.",
)
# What engines newer than 4.3 print besides: the display server of a window on Xvfb cannot keep
# the screen on (4.3 says nothing, and is held to that).
NEWER_ENGINE_NOTICES = (
    "WARNING: Keeping screen on not supported by this display server.",
)
# What Godot for Windows prints under Wine alone: Wine's power request, which keeps a window's
# screen on, is a stub. A Windows machine grants it.
WINE_NOTICES = (
    "Failed to enable screen_keep_on.",
)
# Lines that mean something went wrong, wherever they appear.
FAULT = re.compile(
    r"^(SCRIPT ERROR|USER SCRIPT ERROR|ERROR|USER ERROR|WARNING|USER WARNING|SCRIPT WARNING|"
    r"USER SCRIPT WARNING):|leaked at exit|Program crashed|handle_crash"
)
# The colours of the engine's progress lines.
ANSI = re.compile(r"\x1b\[[0-9;]*m")
# Not copied into a run's project.
NOT_PROJECT = {"run.py", "run_test.py", "fresh.py", "fresh", "export.py", "export", "README.md", ".godot",
               "__pycache__"}


@dataclass
class Group:
    name: str
    project: str = "tests"  # "tests" (this folder) or "demo" (demo/ with this folder's files added)
    runs: list = field(default_factory=list)  # argument lists, each one engine process
    timeout: float = DEFAULT_TIMEOUT
    renders: bool = False  # a window on a virtual display instead of --headless
    library: str = "product"  # "product" (--library) or "tests" (--test-library, the test build)
    sanitizers: str = ""  # "only": played only with --sanitizers; "skip": not played with them
    sanitizers_why: str = ""


@dataclass
class Result:
    passed: bool
    name: str
    why: str = ""
    skipped: bool = False  # not run on this engine; why says why

    def line(self):
        if self.skipped:
            return f"skip {self.name} - {self.why}"
        return f"ok {self.name}" if self.passed else f"not ok {self.name} - {self.why}"


@dataclass
class Engine:
    """The engine under test and what it is known to print that is no fault of the project."""
    path: str
    version: tuple = (0, 0)  # (major, minor)
    wine: bool = False  # Godot for Windows, run under Wine
    sanitizers: bool = False  # a Godot built with use_asan=yes, playing a library built with ASan and UBSan

    @property
    def notices(self):
        notices = list(ENGINE_NOTICES)
        if self.version > (4, 3):
            notices += NEWER_ENGINE_NOTICES
        if self.wine:
            notices += WINE_NOTICES
        return tuple(notices)


def engine_version(godot, work):
    """(major, minor) from the engine's --version, (0, 0) when it reports none."""
    code, out, _ = run_engine(godot, ["--headless", "--version"], work, work / "home-version", 120)
    for line in reversed(out.splitlines()):
        match = re.match(r"(\d+)\.(\d+)", line.strip())
        if match:
            return int(match[1]), int(match[2])
    return 0, 0


def read_group(path):
    group = Group(path.stem)
    for line in path.read_text().splitlines():
        if not line.startswith("##"):
            break
        key, _, value = line[2:].strip().partition(":")
        value = value.strip()
        if key == "project":
            if value not in ("tests", "demo"):
                raise SystemExit(f"{path}: unknown project '{value}'")
            group.project = value
        elif key == "run":
            group.runs.append(shlex.split(value))
        elif key == "timeout":
            group.timeout = float(value)
        elif key == "renders":
            if value not in ("yes", "no"):
                raise SystemExit(f"{path}: renders is yes or no, not '{value}'")
            group.renders = value == "yes"
        elif key == "sanitizers":
            choice, _, why = value.partition(" ")
            if choice not in ("only", "skip") or (choice == "skip" and not why.strip()):
                raise SystemExit(f"{path}: sanitizers is `only` or `skip WHY`, not '{value}'")
            group.sanitizers, group.sanitizers_why = choice, why.strip()
        elif key == "library":
            if value not in ("product", "tests"):
                raise SystemExit(f"{path}: library is product or tests, not '{value}'")
            group.library = value
    if not group.runs:
        group.runs.append(["--script", f"res://groups/{path.name}"])
    return group


def copy_project(source, target, overlay=None):
    """A fresh project at target: source, then overlay's files; the library is linked, not copied.
    A link is copied as the file it names, so that a file shared with another folder of the
    repository (lib/gd_worker.gd) is whole in the copy."""
    ignore = shutil.ignore_patterns(*NOT_PROJECT)
    shutil.copytree(source, target, ignore=ignore)
    if overlay is not None:
        for entry in overlay.iterdir():
            if entry.name in NOT_PROJECT or entry.name == "project.godot":
                continue
            if entry.is_dir():
                shutil.copytree(entry, target / entry.name, ignore=ignore, dirs_exist_ok=True)
            else:
                shutil.copy2(entry, target / entry.name)


def clone_template(template, target):
    # Godot rewrites files under .godot/ in place, so only the library may be shared.
    def copy(src, dst):
        if src.endswith((".so", ".dll", ".dylib")):
            try:
                os.link(src, dst)
                return dst
            except OSError:
                pass
        return shutil.copy2(src, dst)

    shutil.copytree(template, target, copy_function=copy, symlinks=True)


def engine_environment(home, display=None, environment=None):
    env = dict(os.environ)
    env.update(environment or {})
    for variable, folder in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                             ("XDG_CACHE_HOME", "cache")):
        path = home / folder
        path.mkdir(parents=True, exist_ok=True)
        env[variable] = str(path)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    if display:
        env["DISPLAY"] = display
    return env


def run_engine(godot, arguments, cwd, home, timeout, display=None, environment=None):
    """Runs the engine (with these variables besides, when given); returns (exit code or None on
    timeout, stdout, stderr)."""
    process = subprocess.Popen([godot, *arguments], cwd=cwd, env=engine_environment(home, display, environment),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    try:
        out, err = process.communicate(timeout=timeout)
        code = process.returncode
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, 9)
        out, err = process.communicate()
        code = None
    return code, out.decode("utf-8", "replace"), err.decode("utf-8", "replace")


def missing_for_rendering():
    """What this machine lacks to draw a window without a screen, as names of packages."""
    missing = []
    if not shutil.which("Xvfb"):
        missing.append("Xvfb (xvfb)")
    if not ctypes.util.find_library("GL"):
        missing.append("libGL (libgl1)")
    if not glob.glob("/usr/lib/*/dri/swrast_dri.so") and not glob.glob("/usr/lib/dri/swrast_dri.so"):
        missing.append("Mesa's software OpenGL (libgl1-mesa-dri)")
    return missing


class VirtualDisplay:
    """One Xvfb for every rendering run, drawn into by Mesa's software OpenGL (llvmpipe)."""

    def __init__(self, log_path):
        read_end, write_end = os.pipe()
        self.log = open(log_path, "wb")
        # -displayfd: the server picks a free display number and writes it to us.
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=self.log, stderr=self.log, start_new_session=True)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            ready, _, _ = select.select([numbers], [], [], 30)
            number = numbers.readline().strip() if ready else ""
        if not number:
            self.close()
            raise RuntimeError("Xvfb did not start: " + Path(log_path).read_text(errors="replace").strip()[-300:])
        self.name = f":{number}"

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()


def strip_notices(lines, notices):
    """The lines without the engine's documented notices and the "at:" line that follows each."""
    kept = []
    skip_at = False
    for line in lines:
        if skip_at and line.lstrip().startswith("at:"):
            skip_at = False
            continue
        skip_at = line.strip() in notices
        if not skip_at:
            kept.append(line)
    return kept


def strip_allowed(lines, allowed):
    """The lines without each report whose first line holds one of the allowed texts: that line,
    and the lines that go on with its message up to its "at:" line."""
    if not allowed:
        return lines
    kept = []
    in_report = False
    for line in lines:
        if in_report:
            if line.lstrip().startswith("at:"):
                in_report = False
                continue
            if not FAULT.search(line):
                continue  # the message goes on
            in_report = False  # the next report, judged on its own
        if FAULT.search(line) and any(text in line for text in allowed):
            in_report = True
            continue
        kept.append(line)
    return kept


# How Godot 4.5 and later report the fault of their first import (4.6.1 shows it on standard error;
# 4.8-dev's report never reaches a pipe): the crash handler's report, and nothing else.
CRASH_REPORT_LINE = re.compile(
    r"^(=+|handle_crash: Program crashed with signal 11|Engine version: Godot Engine v.*|"
    r"Dumping the backtrace\. .*|\[\d+\] .*|-- END OF C\+\+ BACKTRACE --)$")


# The sanitizers' options in the ASan row. Every allocation records the first frames of its stack
# (the engine has no frame pointers, so the fast unwinder stops at its allocator; the slow one,
# five frames deep, reaches the allocator's caller and the library's frames); a memory error aborts the
# process, as a crash does, while LeakSanitizer's reports at exit leave the exit code alone: the
# lane judges each report itself (judge_sanitizer_reports). QUILLMOOR_LANE_SANITIZERS tells the
# groups, and their child engines, which play in that row.
SANITIZER_ENVIRONMENT = {
    "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0:malloc_context_size=5",
    "LSAN_OPTIONS": "exitcode=0",
    "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1:abort_on_error=1",
    "QUILLMOOR_LANE_SANITIZERS": "1",
}
# An import in that row is the project's set-up, not a case: no leak check there.
SANITIZER_IMPORT_ENVIRONMENT = {**SANITIZER_ENVIRONMENT, "ASAN_OPTIONS": "detect_leaks=0"}
ENGINE_LEAKS = HERE / "asan" / "engine_leaks.supp"

SANITIZER_ERROR = re.compile(r"^==\d+==ERROR: (AddressSanitizer|LeakSanitizer)")
SANITIZER_SUMMARY = re.compile(r"^SUMMARY: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)")
UBSAN_ERROR = re.compile(r": runtime error: ")
STACK_FRAME = re.compile(r"^\s*#\d+ 0x[0-9a-f]+ ")
LEAK = re.compile(r"^(Direct|Indirect) leak of ")
# A frame in the library: its module, or, when the frame is symbolized, its function or source
# (the bindings it links in included: the engine's own frames have no symbols).
LIBRARY_FRAME = re.compile(r"libquillmoor\.| in (quillmoor|godot)::|/src/(nodes/)?[a-z_]+\.(cpp|hpp)|/tests/native/|"
                           r"/godot-cpp[^/ ]*/(src|include|gen)/")
# A frame as ASan prints an unsymbolized one: "(/path/godot-4.3-stable-asan+0x7b4e840)".
MODULE_OFFSET = re.compile(r"\(([^()]*/)?([^/()]+\+0x[0-9a-f]+)\)")


def split_sanitizer_reports(err):
    """Standard error without the sanitizers' reports, and the reports, each a list of lines."""
    kept, reports = [], []
    lines = err.splitlines()
    index = 0
    while index < len(lines):
        line = lines[index]
        following = lines[index + 1] if index + 1 < len(lines) else ""
        if re.match(r"^=+$", line) and SANITIZER_ERROR.match(following) or SANITIZER_ERROR.match(line):
            report = []
            while index < len(lines):
                report.append(lines[index])
                index += 1
                if SANITIZER_SUMMARY.match(report[-1]):
                    break
            reports.append(report)
            continue
        if UBSAN_ERROR.search(line):
            report = [line]
            index += 1
            while index < len(lines) and (STACK_FRAME.match(lines[index]) or SANITIZER_SUMMARY.match(lines[index])
                                          or not lines[index].strip()):
                report.append(lines[index])
                index += 1
            reports.append(report)
            continue
        kept.append(line)
        index += 1
    return "\n".join(kept), reports


def engine_leak_frames(path=ENGINE_LEAKS):
    """The engine frames of the lane's suppression file: module+offset, as ASan prints them."""
    if not path.is_file():
        return set()
    return {line.strip()[len("leak:"):] for line in path.read_text().splitlines() if line.strip().startswith("leak:")}


def leaks_of(report):
    """A LeakSanitizer report's leaks: (first line, frames)."""
    leaks = []
    for line in report:
        if LEAK.match(line):
            leaks.append((line.strip(), []))
        elif leaks and STACK_FRAME.match(line):
            leaks[-1][1].append(line.strip())
    return leaks


def judge_sanitizer_reports(reports, engine_frames):
    """What the run's sanitizer reports say against it: every report fails it, but for the direct
    leaks that hold no frame of the library and one of the engine frames the lane lets pass, and the
    indirect leaks (reachable only through a direct leak) that hold no frame of the library either."""
    problems = []
    for report in reports:
        if any("LeakSanitizer" in line for line in report[:3]):
            for title, frames in leaks_of(report):
                ours = [frame for frame in frames if LIBRARY_FRAME.search(frame)]
                if ours:
                    problems.append(f"{title} in the library, at {ours[0]}")
                    continue
                if title.startswith("Indirect"):
                    continue
                seen = {match.group(2) for frame in frames for match in MODULE_OFFSET.finditer(frame)}
                if not seen & engine_frames:
                    problems.append(f"{title} in the engine, not among the lane's engine leaks "
                                    f"({ENGINE_LEAKS.name}): frames {' '.join(sorted(seen)[:6])}")
            continue
        ours = [line.strip() for line in report if STACK_FRAME.match(line) and LIBRARY_FRAME.search(line)]
        first = next((line.strip() for line in report if line.strip() and not re.match(r"^=+$", line)), "")
        problems.append(f"{first}{', at ' + ours[0] if ours else ' (no frame of the library)'}")
    return problems


def only_signal_11_report(faults, err):
    """Whether the faults are exactly one crash report for signal 11, ending standard error."""
    if faults != ["handle_crash: Program crashed with signal 11"]:
        return False
    lines = [ANSI.sub("", line).strip() for line in err.splitlines()]
    start = lines.index(faults[0])
    report = [line for line in lines[start:] if line]
    return all(CRASH_REPORT_LINE.match(line) for line in report) and report[-1].startswith(("-- END", "==="))


def import_crashed_on_exit(code, out, err, faults, template):
    """Whether an import failed only as the first import of a project with an extension does in
    Godot 4.5 and later (seen on 4.6.1 and 4.8-dev): the import finished (the extension list is
    written and the editor's layout loaded), and then the engine aborted as it exited, a queued
    call reaching the editor help's data after it was freed. Nothing else may be reported: on
    4.8-dev the crash report never reaches a pipe, on 4.6.1 it is the one fault on standard error."""
    printed = [ANSI.sub("", line).strip() for line in out.splitlines()]
    printed = [line for line in printed if line]
    return (code == -signal.SIGABRT and (not faults or only_signal_11_report(faults, err))
            and printed[-1:] == ["[ DONE ] loading_editor_layout"]
            and (template / ".godot" / "extension_list.cfg").is_file())


def import_project(engine, project, home, what):
    """The engine's --import of project, once more when the first one failed only as above (it
    says so in a line). Returns the exit code, the output, and the faults reported."""
    for attempt in (1, 2):
        code, out, err = run_engine(engine.path, ["--headless", "--path", str(project), "--import"], project, home, 300,
                                    environment=SANITIZER_IMPORT_ENVIRONMENT if engine.sanitizers else None)
        faults = [line.strip() for line in strip_notices((out + err).splitlines(), engine.notices) if FAULT.search(line)]
        if attempt == 2 or not import_crashed_on_exit(code, out, err, faults, project):
            return code, out + err, faults
        print(f"import of {what}: the engine aborted as it exited, after the import was done (exit {code}, "
              f"the first-import fault of Godot 4.5 and later); importing once more")


def prepare(engine, project, work, library_dir, addon, library="product"):
    """An imported template project: the engine's own --import writes .godot/extension_list.cfg."""
    template = work / f"template-{project}-{library}"
    if project == "demo":
        copy_project(DEMO, template, overlay=HERE)
    else:
        copy_project(HERE, template)
    # The addon as a user installs it, with the libraries under test in its bin/.
    installed = template / "addons" / "quillmoor"
    shutil.rmtree(installed, ignore_errors=True)
    shutil.copytree(addon, installed, ignore=shutil.ignore_patterns("bin", "*.import", *NOT_PROJECT))
    (installed / "bin").mkdir()
    for library in library_dir.iterdir():
        if library.is_file() and library.name.startswith("libquillmoor."):
            shutil.copy2(library, installed / "bin" / library.name)
    # The class reference, for the groups that hold the engine's reflection and help against it.
    shutil.copytree(ROOT / "doc_classes", template / "doc_classes", dirs_exist_ok=True)
    shutil.rmtree(template / ".godot", ignore_errors=True)
    what = f"the {project} project" + (" with the test build" if library == "tests" else "")
    code, _, faults = import_project(engine, template, work / f"home-import-{project}-{library}", what)
    if code != 0 or faults or not (template / ".godot" / "extension_list.cfg").is_file():
        detail = "; ".join(faults[:5]) or f"exit code {code}"
        return None, f"importing {what} failed: {detail}"
    return template, ""


def evaluate(group, index, code, out, err, timeout, notices=ENGINE_NOTICES, engine_leaks=None):
    """The cases a run printed, and the runner's own checks of the run. engine_leaks: for a run with
    the sanitizers, the engine frames of the leaks the lane lets pass (engine_leak_frames)."""
    run_name = describe_run(group, index)
    results = []
    expected_stderr = []
    expected_stdout = []
    forbidden_stdout = []
    game_stdout = []
    expected_errors = []
    allowed_errors = []
    exit_cases = []
    pending = {}
    for line in out.splitlines():
        if line.startswith("expect-stdout "):
            expected_stdout.append(line[len("expect-stdout "):])
        elif line.startswith("forbid-stdout "):
            forbidden_stdout.append(line[len("forbid-stdout "):])
        elif line.startswith("pending "):
            name, _, why = line[len("pending "):].partition(" - ")
            pending[f"{group.name}: {name.strip()}"] = why.strip() or "never reported"
        elif line.startswith("ok "):
            results.append(Result(True, f"{group.name}: {line[3:].strip()}"))
        elif line.startswith("skip "):
            name, _, why = line[5:].partition(" - ")
            results.append(Result(True, f"{group.name}: {name.strip()}", why.strip() or "no reason given", True))
        elif line.startswith("not ok "):
            name, _, why = line[7:].partition(" - ")
            results.append(Result(False, f"{group.name}: {name.strip()}", why.strip() or "failed"))
        elif line.startswith("expect-stderr "):
            expected_stderr.append(line[len("expect-stderr "):])
        elif line.startswith("expect-error "):
            expected_errors.append(line[len("expect-error "):])
        elif line.startswith("allow-error "):
            allowed_errors.append(line[len("allow-error "):])
        elif line.startswith("expect-exit "):
            wanted, _, name = line[len("expect-exit "):].partition(" ")
            exit_cases.append((int(wanted), name.strip()))
        elif line.strip() and not line.startswith("Godot Engine v"):
            game_stdout.append(line)

    reported = {result.name for result in results}
    for name, why in pending.items():
        if name not in reported:
            results.append(Result(False, name, why))
    for wanted, name in exit_cases:
        passed = code == wanted
        results.append(Result(passed, f"{group.name}: {name}", f"exit code {code}, expected {wanted}"))

    problems = []
    if engine_leaks is not None:
        err, reports = split_sanitizer_reports(err)
        problems += judge_sanitizer_reports(reports, engine_leaks)
    if code is None:
        problems.append(f"timed out after {timeout:g} s")
    elif code < 0 or code >= 128:
        problems.append(f"crashed (exit {code})")
    elif code != 0:
        problems.append(f"exit code {code}")
    out = "\n".join(strip_allowed(out.splitlines(), allowed_errors))
    err = "\n".join(strip_allowed(err.splitlines(), allowed_errors))
    faults = [line.strip() for line in strip_notices((out + "\n" + err).splitlines(), notices) if FAULT.search(line)]
    faults, unreported = excuse_expected_errors(faults, expected_errors)
    if unreported:
        problems.append("the engine did not report: " + " | ".join(unreported))
    if faults:
        problems.append("engine reported: " + " | ".join(faults[:6]))
    if not results and code is not None:
        problems.append("printed no result lines")
    results.append(Result(not problems, f"{run_name}: clean run", "; ".join(problems)))

    if expected_stdout:
        if game_stdout == expected_stdout:
            results.append(Result(True, f"{run_name}: standard output, {len(expected_stdout)} lines in order"))
        else:
            results.append(Result(False, f"{run_name}: standard output", describe_mismatch(expected_stdout, game_stdout)))
    for text in forbidden_stdout:
        results.append(Result(text not in game_stdout, f"{run_name}: never prints {text!r}", "it did"))

    stderr_lines = [line for line in strip_notices(err.splitlines(), notices)
                    if line.strip() and not FAULT.search(line)
                    and not line.lstrip().startswith(("at:", "GDScript backtrace", "["))]
    if stderr_lines != expected_stderr:
        results.append(Result(False, f"{run_name}: standard error", describe_mismatch(expected_stderr, stderr_lines)))
    elif expected_stderr:
        results.append(Result(True, f"{run_name}: standard error, {len(expected_stderr)} lines in order"))
    return results


def describe_run(group, index):
    """The group's name, with what follows `--` in the run's arguments when it has several runs."""
    if len(group.runs) == 1:
        return group.name
    arguments = group.runs[index]
    if "--" in arguments:
        return f"{group.name} {' '.join(arguments[arguments.index('--') + 1:])}"
    return f"{group.name} run {index + 1}"


def excuse_expected_errors(faults, expected):
    """The fault lines without the announced engine errors, each matched in order by part of its
    text, and the announced errors that never came."""
    kept = []
    pending = list(expected)
    for line in faults:
        if pending and pending[0] in line:
            pending.pop(0)
        else:
            kept.append(line)
    return kept, pending


def describe_mismatch(expected, actual):
    for number, (want, got) in enumerate(zip(expected, actual), 1):
        if want != got:
            return f"line {number}: expected {want!r}, got {got!r}"
    if len(actual) > len(expected):
        return f"unexpected line {len(expected) + 1}: {actual[len(expected)]!r}"
    return f"missing line {len(actual) + 1}: {expected[len(actual)]!r}"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--godot", required=True, help="the Godot 4.3+ editor binary")
    parser.add_argument("--library", default=str(ADDON / "bin"), help="the folder holding libquillmoor.*")
    parser.add_argument("--test-library", default="",
                        help="the folder holding the test build's libquillmoor.*, for the groups that play it")
    parser.add_argument("--name", default="", help="names the engine in the closing line: `engine NAME: ...`")
    parser.add_argument("--wine", action="store_true",
                        help="the engine is Godot for Windows run under Wine: allow for what Wine alone prints")
    parser.add_argument("--sanitizers", action="store_true",
                        help="the engine is a Godot built with use_asan=yes, and the libraries are built with ASan and "
                             "UBSan: judge every sanitizer report (see README.md, the ASan row)")
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 2))
    parser.add_argument("--keep", action="store_true", help="keep the run folders and print where they are")
    parser.add_argument("--verbose", action="store_true", help="print every run's output")
    parser.add_argument("groups", nargs="*", help="group names to run (default: all)")
    args = parser.parse_args()

    groups = [read_group(path) for path in sorted((HERE / "groups").glob("*.gd"))]
    if args.groups:
        unknown = set(args.groups) - {group.name for group in groups}
        if unknown:
            raise SystemExit(f"no such group: {', '.join(sorted(unknown))}")
        groups = [group for group in groups if group.name in args.groups]

    display = None
    missing = []
    results = []
    for group in groups:
        if group.sanitizers == "skip" and args.sanitizers:
            results.append(Result(True, group.name, f"not played with the sanitizers: {group.sanitizers_why}", True))
            print(results[-1].line())
    groups = [group for group in groups
              if (group.sanitizers != "skip" or not args.sanitizers) and (group.sanitizers != "only" or args.sanitizers)]
    rendering = [group.name for group in groups if group.renders]
    if rendering:
        missing = missing_for_rendering()
        if missing:
            # Each such group is one skipped case, so that the closing line counts it.
            for name in rendering:
                results.append(Result(True, name, f"this machine cannot render (missing {', '.join(missing)}; "
                                                  "`bash scripts/setup.sh display` installs them)", True))
                print(results[-1].line())
            groups = [group for group in groups if not group.renders]
    if not args.test_library or not Path(args.test_library).is_dir():
        for group in groups:
            if group.library != "tests":
                continue
            if args.test_library:
                results.append(Result(False, group.name, f"no test build of the library in {args.test_library}"))
            else:
                results.append(Result(True, group.name, "no test build of the library given (--test-library)", True))
            print(results[-1].line())
        groups = [group for group in groups if group.library != "tests"]

    work = Path(tempfile.mkdtemp(prefix="quillmoor-engine-"))
    engine = Engine(args.godot, engine_version(args.godot, work), args.wine, args.sanitizers)
    engine_leaks = engine_leak_frames() if args.sanitizers else None
    if rendering and not missing:
        try:
            display = VirtualDisplay(work / "xvfb.log")
        except RuntimeError as error:
            results.append(Result(False, "virtual display", str(error)))
            print(results[-1].line())
            groups = [group for group in groups if not group.renders]
    try:
        templates = {}
        libraries = {"product": Path(args.library), "tests": Path(args.test_library or args.library)}
        for project, library in sorted({(group.project, group.library) for group in groups}):
            templates[project, library], why = prepare(engine, project, work, libraries[library], ADDON, library)
            if templates[project, library] is None:
                results.append(Result(False, f"{project} project import", why))

        def execute(job):
            group, index = job
            folder = work / f"{group.name}-{index + 1}"
            clone_template(templates[group.project, group.library], folder / "project")
            mode = ["--rendering-driver", "opengl3"] if group.renders else ["--headless"]
            arguments = [*mode, "--fixed-fps", "60", "--path", str(folder / "project"), *group.runs[index]]
            code, out, err = run_engine(engine.path, arguments, folder / "project", folder / "home", group.timeout,
                                        display.name if group.renders else None,
                                        SANITIZER_ENVIRONMENT if engine.sanitizers else None)
            return group, index, code, out, err

        jobs = [(group, index) for group in groups if templates.get((group.project, group.library))
                for index in range(len(group.runs))]
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            for group, index, code, out, err in pool.map(execute, jobs):
                run_results = evaluate(group, index, code, out, err, group.timeout, engine.notices, engine_leaks)
                for result in run_results:
                    print(result.line())
                if args.verbose or not all(result.passed for result in run_results):
                    print(f"--- {describe_run(group, index)}: {shlex.join(group.runs[index])}, exit {code}")
                    for stream, text in (("stdout", out), ("stderr", err)):
                        tail = text.splitlines()[-40:]
                        print("\n".join(f"  {stream}| {line}" for line in tail))
                results.extend(run_results)
    finally:
        if display:
            display.close()
        if args.keep:
            print(f"run folders kept in {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)

    for result in results:
        if not result.passed and result.name.endswith("project import"):
            print(result.line())
    skipped = sum(result.skipped for result in results)
    passed = sum(result.passed for result in results) - skipped
    failed = len(results) - passed - skipped
    closing = f"engine{' ' + args.name if args.name else ''}: {passed} passed, {failed} failed"
    print(closing + (f", {skipped} skipped" if skipped else ""))
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
