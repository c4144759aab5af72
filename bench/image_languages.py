"""Starts from one compiled image under several default languages, side by side in fresh
processes: the start under the language the image was compiled under, under others, and
the floor of validating the folder against the image (listing it, one stat per
description file, opening and mapping the image); the image's size.

image_languages.py PROBE QELERR WORK [OLD_QELERR] — PROBE is qelerror_start_probe, QELERR
the tool (for `compile`), OLD_QELERR an earlier tool whose image of the same folder gives
the size to compare with. ITEMS (default 100000) and REPETITIONS (default 15) in the
environment. Medians of the repetitions, the runs of each kind interleaved; the ratios
are taken within this one run."""
import json
import os
import statistics
import subprocess
import sys

probe, qelerr, work = sys.argv[1:4]
old_qelerr = sys.argv[4] if len(sys.argv) > 4 else None
items = int(os.environ.get("ITEMS", "100000"))
repetitions = int(os.environ.get("REPETITIONS", "15"))
compiling = "C.UTF-8"
locales = [compiling, "zh_CN.UTF-8", "zh_TW.UTF-8", "en_GB.UTF-8", "de_DE.UTF-8", "ja_JP.UTF-8"]

folder = os.path.join(work, str(items))
catalogue = os.path.join(folder, "qelerror")
image = os.path.join(catalogue, "qelerror.image")
subprocess.run([probe, "generate", folder, str(items)], capture_output=True, check=True)


def environment(locale):
    env = dict(os.environ, LC_ALL=locale, LANG=locale)
    env.pop("QELERROR_LOG_FILE", None)
    return env


def compile_with(tool):
    subprocess.run([tool, "compile", "--dir", catalogue], capture_output=True, check=True, env=environment(compiling))
    return os.path.getsize(image)


results = {"items": items, "repetitions": repetitions, "compiled_under": compiling}
if old_qelerr:
    results["image_bytes_before"] = compile_with(old_qelerr)
results["image_bytes"] = compile_with(qelerr)

times = {locale: [] for locale in locales}
floor = []
for _ in range(repetitions):
    for locale in locales:
        done = subprocess.run([probe, "library", folder], capture_output=True, text=True, check=True,
                              env=environment(locale))
        if "is not used" in done.stderr:
            sys.exit(f"the image was not used under {locale}: {done.stderr}")
        times[locale].append(json.loads(done.stdout)["ms"])
    done = subprocess.run([probe, "floor", folder], capture_output=True, text=True, check=True,
                          env=environment(compiling))
    floor.append(json.loads(done.stdout)["ms"])

results["floor_ms"] = statistics.median(floor)
results["start_ms"] = {locale: statistics.median(t) for locale, t in times.items()}
own = results["start_ms"][compiling]
results["ratio_to_compiling"] = {locale: ms / own for locale, ms in results["start_ms"].items()}
results["ratio_to_floor"] = {locale: ms / results["floor_ms"] for locale, ms in results["start_ms"].items()}
if old_qelerr:
    results["image_size_ratio"] = results["image_bytes"] / results["image_bytes_before"]
json.dump(results, sys.stdout, indent=2)
print()
