#!/usr/bin/env python3
"""Fresh projects in a real Godot, as a user makes them.

- The package: it holds exactly the files a user needs, and its quillmoor.gdextension names
  exactly the libraries it holds, with the project's version.
- A new project made from it: a folder with only a project.godot, the package unzipped into
  it, `--import`, then the starter's example scene played from the addon as it is, then the
  scene and typed script of fresh/ (all three classes, a spawner in the scene and one made from
  code): each played headless, they spawn and deliver with no error. The same again in a
  folder whose path has spaces.
- The demo as a fresh checkout has it: imported, opened in the editor, played from there and
  closed, it leaves every file that git sees as it was (Godot 4.3 only, whose format the demo's
  files are saved in; it needs a virtual display, since the game the editor starts opens a window).

Prints `ok NAME` or `not ok NAME - WHY` per case and ends with `fresh: N passed, N failed`.
"""
import argparse
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

import run

HERE = run.HERE
ROOT = run.ROOT
FIXTURE = HERE / "fresh"
EDITOR_PLAY = HERE / "lib" / "play_in_editor.gd"
STARTER_PLAY = HERE / "lib" / "play_starter.gd"
EXTENSION = "res://addons/quillmoor/quillmoor.gdextension"
ADDON_FILES = {
    "addons/quillmoor/LICENSE",
    "addons/quillmoor/README.md",
    "addons/quillmoor/quillmoor.gdextension",
    "addons/quillmoor/icons/Playground.svg",
    "addons/quillmoor/icons/Spawner.svg",
    "addons/quillmoor/icons/Worker.svg",
    "addons/quillmoor/starter/example.tscn",
    "addons/quillmoor/starter/tile_set.tres",
    "addons/quillmoor/starter/tiles.svg",
    "addons/quillmoor/starter/wheat.svg",
    "addons/quillmoor/starter/worker.svg",
    "addons/quillmoor/starter/worker.tscn",
}
PROJECT = """config_version=5

[application]

config/name="A fresh project"
"""


def version():
    match = re.search(r"^project\(quillmoor VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text(), re.M)
    return match.group(1) if match else "?"


def expected_libraries(windows=True):
    """The template_debug libraries that `scripts/package.sh --debug-only` builds on this machine
    (with --skip-windows: the Linux one alone)."""
    libraries = {"libquillmoor.linux.template_debug.x86_64.so"}
    if windows and (shutil.which("x86_64-w64-mingw32-g++-posix") or shutil.which("x86_64-w64-mingw32-g++")):
        libraries.add("libquillmoor.windows.template_debug.x86_64.dll")
    return libraries


def check_package(package, windows=True, played=()):
    results = []
    wanted_name = f"quillmoor-{version()}.zip"
    results.append(run.Result(package.name == wanted_name, f"package: named {wanted_name}", f"it is {package.name}"))
    with zipfile.ZipFile(package) as archive:
        names = {name for name in archive.namelist() if not name.endswith("/")}
        gdextension = archive.read("addons/quillmoor/quillmoor.gdextension").decode() \
            if "addons/quillmoor/quillmoor.gdextension" in names else ""
    wanted = ADDON_FILES | {f"addons/quillmoor/bin/{library}" for library in expected_libraries(windows)}
    extra, missing = sorted(names - wanted), sorted(wanted - names)
    results.append(run.Result(not extra and not missing, f"package: holds exactly the {len(wanted)} files a user needs",
                              f"extra {extra}, missing {missing}"))
    named = set(re.findall(r'^\S+ = "res://addons/quillmoor/bin/([^"]+)"$', library_section(gdextension), re.M))
    held = {name.rsplit("/", 1)[1] for name in names if name.startswith("addons/quillmoor/bin/")}
    results.append(run.Result(named == held, "package: its .gdextension names exactly the libraries it holds",
                              f"names {sorted(named)}, holds {sorted(held)}"))
    results.append(run.Result(f'version = "{version()}"' in gdextension.splitlines(),
                              f"package: its .gdextension carries version {version()}", "it does not"))
    # A library the lane played elsewhere (the Windows DLL under Wine) ships as those same bytes.
    with zipfile.ZipFile(package) as archive:
        for folder in played:
            for library in sorted(held):
                copy = Path(folder) / library
                if copy.is_file():
                    same = archive.read(f"addons/quillmoor/bin/{library}") == copy.read_bytes()
                    results.append(run.Result(same, f"package: its {library} is the one the lane played",
                                              f"it differs from {copy}"))
    return results


def library_section(gdextension):
    section = re.search(r"^\[libraries\]\n(.*?)(?=^\[|\Z)", gdextension, re.M | re.S)
    return section.group(1) if section else ""


def install(engine, package, project, home):
    """A new project at `project` from the package; the engine's import, then the fixture played."""
    name = f"fresh project in '{project.name}'"
    project.mkdir(parents=True)
    (project / "project.godot").write_text(PROJECT)
    with zipfile.ZipFile(package) as archive:
        archive.extractall(project)
    godot, notices = engine.path, engine.notices
    code, _, faults = run.import_project(engine, project, home, name)
    listed = project / ".godot" / "extension_list.cfg"
    listed = listed.read_text().split() if listed.is_file() else []
    results = [run.Result(code == 0 and not faults and EXTENSION in listed, f"{name}: --import lists the extension",
                          f"exit {code}, listed {listed}, reported {' | '.join(faults[:4])}")]
    # The starter first, while the project holds nothing but the package: the script that plays
    # it stays outside the project.
    starter = run.Group(f"{name}: starter example", runs=[["--script", str(STARTER_PLAY)]], timeout=120)
    code, starter_out, starter_err = run.run_engine(godot, ["--headless", "--fixed-fps", "60", "--path", str(project),
                                                            *starter.runs[0]], project, home, starter.timeout)
    results += run.evaluate(starter, 0, code, starter_out, starter_err, starter.timeout, notices)
    for fixture in FIXTURE.iterdir():
        shutil.copy2(fixture, project / fixture.name)
    group = run.Group(name, runs=[["res://main.tscn"]], timeout=120)
    code, out, err = run.run_engine(godot, ["--headless", "--fixed-fps", "60", "--path", str(project), "res://main.tscn"],
                                    project, home, group.timeout)
    played = run.evaluate(group, 0, code, out, err, group.timeout, notices)
    played.append(run.Result("Spawner ready" in out.splitlines(), f"{name}: the scene's spawner started", "no 'Spawner ready'"))
    return results + played, starter_out + starter_err + out + err


def engine_is_4_3(godot):
    version_line = subprocess.run([godot, "--headless", "--version"], capture_output=True, text=True).stdout
    return any(line.startswith("4.3.") for line in version_line.splitlines())


def git(*arguments, stdin=None, ok=(0,)):
    done = subprocess.run(["git", "-C", str(ROOT), *arguments], input=stdin, capture_output=True, text=True)
    if done.returncode not in ok:
        raise SystemExit(f"git {' '.join(arguments)}: {done.stderr.strip()}")
    return done.stdout


def demo_files():
    """What git sees of demo/: tracked files and untracked ones that are not ignored."""
    listed = git("ls-files", "-z", "--cached", "--others", "--exclude-standard", "demo")
    return sorted({name for name in listed.split("\0") if name and (ROOT / name).is_file()})


def status(copy, files):
    """`git status --porcelain` of the copy of demo/ at `copy`, against this checkout."""
    seen = sorted("demo/" + path.relative_to(copy).as_posix() for path in copy.rglob("*") if path.is_file())
    # check-ignore passes over tracked files, as git status does; it exits 1 when none is ignored.
    ignored = set(git("check-ignore", "--stdin", stdin="\n".join(seen) + "\n", ok=(0, 1)).splitlines()) \
        if seen else set()
    lines = []
    for name in seen:
        if name in ignored:
            continue
        if name not in files:
            lines.append(f"?? {name}")
        elif (copy / name[len("demo/"):]).read_bytes() != (ROOT / name).read_bytes():
            lines.append(f" M {name}")
    lines += [f" D {name}" for name in files if not (copy / name[len("demo/"):]).is_file()]
    return lines


def demo_left_clean(engine, library_dir, work, display):
    godot, notices = engine.path, engine.notices
    files = demo_files()
    copy = work / "checkout" / "demo"
    for name in files:
        target = copy / name[len("demo/"):]
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(ROOT / name, target)
    # The libraries are built, not checked in.
    for library in library_dir.glob("libquillmoor.*"):
        shutil.copy2(library, copy / "addons" / "quillmoor" / "bin" / library.name)
    home = work / "home-checkout"
    code, _, faults = run.import_project(engine, copy, home, "the demo checkout")
    results = [run.Result(code == 0 and not faults, "demo checkout: --import", f"exit {code}, {' | '.join(faults[:4])}")]
    code, out, err = run.run_engine(godot, ["-e", "--rendering-driver", "opengl3", "--path", str(copy),
                                            "--script", str(EDITOR_PLAY)], copy, home, 240, display)
    lines = (out + err).splitlines()
    # The editor's exit after --script reports its own leaks; up to the end marker it must be clean.
    end = lines.index("editor play: end") if "editor play: end" in lines else len(lines)
    faults = [line.strip() for line in run.strip_notices(lines[:end], notices) if run.FAULT.search(line)]
    results.append(run.Result("editor play: end" in lines, "demo checkout: the editor opened the scenes and played",
                              f"exit {code}, last lines: {' | '.join(lines[-6:])}"))
    results.append(run.Result("editor play: playing" in lines and "Spawner ready" in lines,
                              "demo checkout: the game the editor started ran", "no 'Spawner ready' from it"))
    results.append(run.Result(not faults, "demo checkout: no error or warning in the editor or the game",
                              " | ".join(faults[:6])))
    changed = status(copy, files)
    results.append(run.Result(not changed, "demo checkout: git status --porcelain is empty after the editor",
                              "; ".join(changed[:8])))
    return results, out + err


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--godot", required=True, help="the Godot 4.3+ editor binary")
    parser.add_argument("--package", required=True, help="quillmoor-<version>.zip, from scripts/package.sh --debug-only")
    parser.add_argument("--library", default=str(run.ADDON / "bin"), help="the folder holding libquillmoor.*")
    parser.add_argument("--without-windows", action="store_true",
                        help="the package was made with --skip-windows: expect no Windows library")
    parser.add_argument("--played", action="append", default=[], metavar="DIR",
                        help="a folder of libraries the lane played; the package's copies must be those bytes")
    parser.add_argument("--keep", action="store_true", help="keep the projects and print where they are")
    parser.add_argument("--verbose", action="store_true", help="print every engine's output")
    args = parser.parse_args()

    work = Path(tempfile.mkdtemp(prefix="quillmoor-fresh-"))
    package = Path(args.package).resolve()
    results = check_package(package, windows=not args.without_windows, played=args.played)
    for result in results:
        print(result.line())

    def report(batch, output):
        for result in batch:
            print(result.line())
        if args.verbose or not all(result.passed for result in batch):
            print("\n".join(f"  | {line}" for line in output.splitlines()[-40:]))
        results.extend(batch)

    # What this engine prints that is no fault of the project, as the lane allows it.
    engine = run.Engine(args.godot, run.engine_version(args.godot, work))
    display = None
    try:
        for index, place in enumerate((work / "game", work / "a folder with spaces" / "my farm game")):
            report(*install(engine, package, place, work / f"home-{index}"))
        if not engine_is_4_3(args.godot):
            print("fresh: the demo's files are saved by Godot 4.3; the editor of this version is not judged on them")
        elif run.missing_for_rendering():
            print(f"fresh: demo checkout skipped, this machine cannot render (missing "
                  f"{', '.join(run.missing_for_rendering())}; `bash scripts/setup.sh display` installs them)")
        else:
            display = run.VirtualDisplay(work / "xvfb.log")
            report(*demo_left_clean(engine, Path(args.library), work, display.name))
    finally:
        if display:
            display.close()
        if args.keep:
            print(f"projects kept in {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)

    passed = sum(result.passed for result in results)
    failed = len(results) - passed
    print(f"fresh: {passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
