"""The start side by side, in fresh processes: QelErr_Init from the description files and
from their compiled image, TinyXML's bare parse of the same files, gettext's start
(bindtextdomain and the first dgettext) on an equal .mo, an empty folder; the resident
memory a start adds; the PSS of 16 processes holding a started catalogue.

start_bench.py PROBE QELERR WORK OUT.json — PROBE is qelerror_start_probe, QELERR the
tool (for `compile`). SIZES (default "1000 10000 100000 1000000") and REPETITIONS
(default 5) in the environment. Medians of the repetitions; the ratios are taken within
this one run."""
import json
import os
import statistics
import subprocess
import sys
import time

probe, qelerr, work, out_path = sys.argv[1:5]
sizes = [int(s) for s in os.environ.get("SIZES", "1000 10000 100000 1000000").split()]
repetitions = int(os.environ.get("REPETITIONS", "5"))
environment = dict(os.environ, LC_ALL="C.UTF-8")
environment.pop("QELERROR_LOG_FILE", None)


def run(mode, folder, hold=False):
    command = [probe, mode, folder] + (["hold"] if hold else [])
    if hold:
        return subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=environment, text=True)
    done = subprocess.run(command, capture_output=True, env=environment, text=True, check=True)
    result = json.loads(done.stdout)
    result["stderr"] = done.stderr
    return result


def median_of(mode, folder):
    results = [run(mode, folder) for _ in range(repetitions)]
    return {
        "ms": statistics.median(r["ms"] for r in results),
        "ms_min": min(r["ms"] for r in results),
        "ms_max": max(r["ms"] for r in results),
        "rss_added_kb": statistics.median(r["rss_after_kb"] - r["rss_before_kb"] for r in results),
        "loaded": results[0]["loaded"],
        "records": results[0]["stderr"],
    }


def pss_of(mode, folder, count=16):
    """The summed PSS (kB) of `count` processes that hold their start at once."""
    processes = [run(mode, folder, hold=True) for _ in range(count)]
    for p in processes:
        p.stdout.readline()  # started
    total = 0
    for p in processes:
        with open(f"/proc/{p.pid}/smaps_rollup") as rollup:
            for line in rollup:
                if line.startswith("Pss:"):
                    total += int(line.split()[1])
    for p in processes:
        p.stdin.write("\n")
        p.stdin.flush()
        p.wait()
    return total


def image_path(folder):
    return os.path.join(folder, "qelerror", "qelerror.image")


results = {"sizes": {}}
empty = os.path.join(work, "empty")
os.makedirs(os.path.join(empty, "qelerror"), exist_ok=True)
results["empty"] = median_of("library", empty)
for size in sizes:
    folder = os.path.join(work, str(size))
    stamp = os.path.join(folder, "generated")
    if not os.path.exists(stamp):
        generated = subprocess.run([probe, "generate", folder, str(size)], capture_output=True, text=True, check=True)
        subprocess.run(["msgfmt", "-o", os.path.join(folder, "locale/en_US/LC_MESSAGES/qelbench.mo"),
                        os.path.join(folder, "qelbench.po")], check=True)
        with open(stamp, "w") as f:
            f.write(generated.stdout)
    text_bytes = json.load(open(stamp))["text_bytes"]
    row = {"items": size, "text_bytes": text_bytes}
    if os.path.exists(image_path(folder)):
        os.remove(image_path(folder))
    row["xml"] = median_of("library", folder)
    row["parse"] = median_of("parse", folder)
    row["gettext"] = median_of("gettext", folder)
    began = time.monotonic()
    subprocess.run([qelerr, "compile", "--dir", os.path.join(folder, "qelerror")], capture_output=True,
                   env=environment, check=True)
    row["compile_s"] = time.monotonic() - began
    row["image_bytes"] = os.path.getsize(image_path(folder))
    row["image"] = median_of("library", folder)
    if size == 100000:
        row["pss_loaded_kb"] = pss_of("loaded", folder)
        row["pss_image_kb"] = pss_of("library", folder)
        os.remove(image_path(folder))
        row["pss_xml_kb"] = pss_of("library", folder)
    results["sizes"][str(size)] = row
    print(f"{size:>8} items: xml {row['xml']['ms']:.2f} ms, image {row['image']['ms']:.3f} ms, "
          f"parse {row['parse']['ms']:.2f} ms, gettext {row['gettext']['ms']:.3f} ms", flush=True)

json.dump(results, open(out_path, "w"), indent=1)
