#!/usr/bin/env python3
"""The demo exported as a user exports a game, and played from its exports.

- A copy of demo/ as git sees it, the package's addon installed in place of the demo's own and
  export/export_check.gd added to its project.godot as an autoload, imported by the editor and
  exported with Godot 4.3's release templates, through the presets of demo/export_presets.cfg:
  `--export-release "Linux"` and `--export-release "Windows Desktop"`. The templates are given to
  the editor as a user's installed ones are: a data folder whose godot/export_templates links
  to the templates folder.
- Each export holds exactly the template's binary (its very bytes), the project's .pck (with
  the package's quillmoor.gdextension and the check, and no library) and the package's
  template_release library for that platform, the same bytes as the package's copy.
- Each is played headless for a fixed number of frames, Linux natively and Windows under Wine:
  the spawner's lines, and from the check inside the game, 20 workers, deliveries, and a
  scoreboard that counted each one; the run clean by run.py's rules.

A platform whose template, library or Wine is missing here is skipped in one line. Prints
`ok export: ...` / `not ok export: ...` per case and ends with `export: N passed, N failed`
(`, N skipped`).
"""
import argparse
import fcntl
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
from dataclasses import dataclass
from pathlib import Path

import fresh
import run

HERE = run.HERE
CHECK = HERE / "export" / "export_check.gd"
GDEXTENSION = "addons/quillmoor/quillmoor.gdextension"
# 90 simulated seconds: the demo's workers make 45 to 50 deliveries in them on Godot 4.3.
FRAMES = 5400
WINE = "/usr/lib/wine/wine64"


@dataclass
class Platform:
    name: str  # as the case names say it
    preset: str  # the preset's name in demo/export_presets.cfg
    template: str  # the file in the templates' version folder
    binary: str  # what the export is written as
    library: str  # the package's template_release library, which the export places beside it
    timeout: float  # for the play


PLATFORMS = (
    Platform("Linux", "Linux", "linux_release.x86_64", "quillmoor-demo.x86_64",
             "libquillmoor.linux.template_release.x86_64.so", 120),
    Platform("Windows", "Windows Desktop", "windows_release_x86_64.exe", "quillmoor-demo.exe",
             "libquillmoor.windows.template_release.x86_64.dll", 300),
)


def engine_release(godot):
    """The engine's version as its templates' folder is named: 4.3.stable for 4.3.stable.custom_build."""
    printed = subprocess.run([godot, "--headless", "--version"], capture_output=True, text=True).stdout
    for line in reversed(printed.splitlines()):
        parts = line.strip().split(".")
        if len(parts) >= 3 and parts[0].isdigit():
            numbers = [part for part in parts if part.isdigit()]
            status = next(part for part in parts if not part.isdigit())
            return ".".join(numbers + [status])
    return ""


def why_skipped(platform, templates, release, package_libraries, wine):
    """Why this platform cannot be checked here, or "" when it can."""
    if not templates:
        return "no export templates (QUILLMOOR_GODOT_EXPORT_TEMPLATES is not set)"
    if not (Path(templates) / release / platform.template).is_file():
        return f"no {release}/{platform.template} in {templates}"
    if platform.library not in package_libraries:
        return f"the package holds no {platform.library}"
    if platform.name == "Windows" and not os.access(wine, os.X_OK):
        return f"no {wine} to play the export (`bash scripts/setup.sh windows` installs Wine)"
    return ""


def make_project(package, project):
    """demo/ as git sees it, with the package's addon in place of its own, and the check as an
    autoload of the project (the copy's project.godot only, never demo/'s)."""
    for name in fresh.demo_files():
        target = project / name[len("demo/"):]
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(run.ROOT / name, target)
    shutil.rmtree(project / "addons" / "quillmoor")
    with zipfile.ZipFile(package) as archive:
        archive.extractall(project)
    shutil.copy2(CHECK, project / CHECK.name)
    settings = project / "project.godot"
    settings.write_text(settings.read_text() + f'\n[autoload]\n\nExportCheck="*res://{CHECK.name}"\n')


def installed_templates(home, templates):
    """The engine's data folder under home, with the templates installed as a user's are."""
    folder = home / "data" / "godot"
    folder.mkdir(parents=True, exist_ok=True)
    link = folder / "export_templates"
    if not link.exists():
        link.symlink_to(Path(templates).resolve(), target_is_directory=True)


def pack_files(pck):
    """{path: bytes} of a Godot 4 .pck (format 2, not encrypted)."""
    data = pck.read_bytes()
    magic, version, _, _, _, flags, base = struct.unpack_from("<IIIIIIQ", data, 0)
    if magic != 0x43504447 or version != 2 or flags & 1:
        raise ValueError(f"not an unencrypted pack of format 2 (magic {magic:#x}, format {version}, flags {flags})")
    offset = 6 * 4 + 8 + 16 * 4
    (count,) = struct.unpack_from("<I", data, offset)
    offset += 4
    files = {}
    for _ in range(count):
        (length,) = struct.unpack_from("<I", data, offset)
        path = data[offset + 4:offset + 4 + length].rstrip(b"\0").decode()
        offset += 4 + length
        start, size = struct.unpack_from("<QQ", data, offset)
        offset += 16 + 16 + 4  # the md5 and the file's flags
        files[path.removeprefix("res://")] = data[base + start:base + start + size]
    return files


def check_export(platform, folder, templates, release, package):
    """The files of one export: exactly the binary, the .pck and the library, as they should be."""
    name = f"export: {platform.name}"
    pck = Path(platform.binary).with_suffix(".pck").name
    wanted = {platform.binary, pck, platform.library}
    held = {path.name for path in folder.iterdir()}
    results = [run.Result(held == wanted, f"{name}: the export holds {', '.join(sorted(wanted))} and nothing else",
                          f"it holds {sorted(held)}")]
    template = Path(templates) / release / platform.template
    binary = folder / platform.binary
    results.append(run.Result(binary.is_file() and binary.read_bytes() == template.read_bytes(),
                              f"{name}: {platform.binary} is the release template itself", "its bytes differ"))
    with zipfile.ZipFile(package) as archive:
        shipped = archive.read(f"addons/quillmoor/bin/{platform.library}")
        gdextension = archive.read(GDEXTENSION)
    library = folder / platform.library
    results.append(run.Result(library.is_file() and library.read_bytes() == shipped,
                              f"{name}: {platform.library} is the package's, byte for byte",
                              "its bytes differ" if library.is_file() else "it is missing"))
    try:
        packed = pack_files(folder / pck)
    except (OSError, ValueError, struct.error) as error:
        return results + [run.Result(False, f"{name}: {pck} is a Godot pack", str(error))]
    libraries = sorted(path for path in packed if path.endswith((".so", ".dll", ".dylib")))
    results.append(run.Result(packed.get(GDEXTENSION) == gdextension and not libraries,
                              f"{name}: {pck} holds the package's quillmoor.gdextension and no library",
                              f"quillmoor.gdextension {'differs' if GDEXTENSION in packed else 'missing'}, "
                              f"libraries {libraries}"))
    results.append(run.Result(f"{CHECK.stem}.gdc" in packed and "project.binary" in packed,
                              f"{name}: {pck} holds the project's settings and the check",
                              f"it holds {sorted(packed)}"))
    return results


def wine_template(wine):
    """The clean Wine prefix each run's prefix is copied from, made on first use as the wrapper
    ../shared/godot/godot-wine makes its own: `wineboot -i`, drive Z:'s device mapped to
    /dev/null (Wine would read /dev/vda for its label and report that it may not). Its user
    folders link to a HOME beside it that stays ($GODOT_WINE_TEMPLATE, else the lane's)."""
    cache = Path(os.environ.get("XDG_CACHE_HOME") or Path.home() / ".cache") / "quillmoor" / "wine"
    template = Path(os.environ.get("GODOT_WINE_TEMPLATE") or cache / "template")
    if (template / "system.reg").is_file():
        return template
    template.parent.mkdir(parents=True, exist_ok=True)
    with open(f"{template}.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not (template / "system.reg").is_file():
            building = Path(f"{template}.tmp")
            shutil.rmtree(building, ignore_errors=True)
            home = template.parent / "home"
            home.mkdir(exist_ok=True)
            env = dict(os.environ, HOME=str(home), WINEPREFIX=str(building), WINEDEBUG="-all",
                       WINEDLLOVERRIDES="mscoree,mshtml=")
            subprocess.run([wine, "wineboot", "-i"], env=env, capture_output=True, timeout=300)
            subprocess.run([str(Path(wine).parent / "wineserver"), "-w"], env=env, capture_output=True, timeout=300)
            (building / "dosdevices" / "z::").unlink(missing_ok=True)
            (building / "dosdevices" / "z::").symlink_to("/dev/null")
            building.rename(template)
    return template


def wine_prefix(template, prefix):
    """A prefix of the run's own: the template hard-linked, with copies of the registry files,
    which wineserver rewrites."""
    shutil.copytree(template, prefix, symlinks=True, copy_function=os.link)
    for registry in template.glob("*.reg"):
        (prefix / registry.name).unlink()
        shutil.copy2(registry, prefix / registry.name)


def play(platform, folder, home, wine, frames):
    """Plays the export headless; returns the cases of the run."""
    game = ["--headless", "--fixed-fps", "60", "--quit-after", str(frames)]
    if platform.name == "Windows":
        prefix = home / "wine"
        wine_prefix(wine_template(wine), prefix)
        environment = {"WINEPREFIX": str(prefix), "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}
        # Wine has no sound device here; the engine's own driver would report that as errors.
        command, arguments = wine, [str(folder / platform.binary), "--audio-driver", "Dummy", *game]
    else:
        environment = None
        command, arguments = str(folder / platform.binary), game
    group = run.Group(f"export: {platform.name}", runs=[arguments], timeout=platform.timeout)
    code, out, err = run.run_engine(command, arguments, folder, home, group.timeout, environment=environment)
    engine = run.Engine(command, (4, 3), wine=platform.name == "Windows")
    results = run.evaluate(group, 0, code, out, err, group.timeout, engine.notices)
    lines = [line.strip() for line in out.splitlines()]
    spawned = lines.count("Spawn")
    results.append(run.Result(lines.count("Spawner ready") == 1 and "in task" in lines and spawned == 20,
                              f"{group.name}: the game printed Spawner ready, in task and 20 Spawn lines",
                              f"Spawner ready {lines.count('Spawner ready')}, in task {lines.count('in task')}, "
                              f"Spawn {spawned}"))
    return results, out + err


def export(engine, platform, project, folder, home):
    """`--export-release PRESET` of the imported project into folder; the cases of the export."""
    folder.mkdir(parents=True)
    code, out, err = run.run_engine(engine.path, ["--headless", "--path", str(project), "--export-release",
                                                  platform.preset, str(folder / platform.binary)],
                                    project, home, 300)
    faults = [line.strip() for line in run.strip_notices((out + err).splitlines(), engine.notices)
              if run.FAULT.search(line)]
    return [run.Result(code == 0 and not faults, f"export: {platform.name}: --export-release \"{platform.preset}\"",
                       f"exit {code}, reported {' | '.join(faults[:4])}")], out + err


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--godot", required=True, help="the Godot 4.3 editor binary")
    parser.add_argument("--templates", default="",
                        help="the export templates folder, laid out as the editor expects "
                             "(QUILLMOOR_GODOT_EXPORT_TEMPLATES); none: every platform is skipped")
    parser.add_argument("--package", required=True, help="quillmoor-<version>.zip, from scripts/package.sh")
    parser.add_argument("--wine", default=WINE, help=f"Wine's wine64, which plays the Windows export (default {WINE})")
    parser.add_argument("--frames", type=int, default=FRAMES, help=f"frames each export plays (default {FRAMES})")
    parser.add_argument("--keep", action="store_true", help="keep the project and the exports and print where they are")
    parser.add_argument("--verbose", action="store_true", help="print every engine's output")
    args = parser.parse_args()

    work = Path(tempfile.mkdtemp(prefix="quillmoor-export-"))
    package = Path(args.package).resolve()
    with zipfile.ZipFile(package) as archive:
        libraries = {name.rsplit("/", 1)[1] for name in archive.namelist() if name.startswith("addons/quillmoor/bin/")}
    release = engine_release(args.godot)
    results = []

    def report(batch, output=""):
        for result in batch:
            print(result.line())
        if output and (args.verbose or not all(result.passed for result in batch)):
            print("\n".join(f"  | {line}" for line in output.splitlines()[-40:]))
        results.extend(batch)

    platforms = []
    for platform in PLATFORMS:
        why = why_skipped(platform, args.templates, release, libraries, args.wine)
        if why:
            report([run.Result(True, f"export: {platform.name}", why, skipped=True)])
        else:
            platforms.append(platform)
    engine = run.Engine(args.godot, run.engine_version(args.godot, work))
    try:
        if platforms:
            project = work / "project"
            home = work / "home-editor"
            make_project(package, project)
            installed_templates(home, args.templates)
            code, output, faults = run.import_project(engine, project, home, "the export copy of the demo")
            imported = run.Result(code == 0 and not faults, "export: the copy of the demo with the package's addon "
                                  "imports clean", f"exit {code}, reported {' | '.join(faults[:4])}")
            report([imported], output)
            for platform in platforms if imported.passed else ():
                folder = work / "exports" / platform.name.lower()
                batch, output = export(engine, platform, project, folder, home)
                report(batch, output)
                if not batch[0].passed:
                    continue
                report(check_export(platform, folder, args.templates, release, package))
                report(*play(platform, folder, work / f"home-{platform.name.lower()}", args.wine, args.frames))
    finally:
        if args.keep:
            print(f"project and exports kept in {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)

    skipped = sum(result.skipped for result in results)
    passed = sum(result.passed for result in results) - skipped
    failed = len(results) - passed - skipped
    print(f"export: {passed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else ""))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
