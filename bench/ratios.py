"""The targets of the benchmark suite as ratios, from one run's JSON (medians).

ratios.py RESULTS.json RESULTS.txt [BEFORE.json]: BEFORE is a run of the same suite on
the tree before a change, for the targets that compare with it ("no slower than")."""
import json
import re
import sys


def medians(path):
    results = json.load(open(path))
    found = {}
    for b in results["benchmarks"]:
        # The medians of repeated runs, or the single run.
        if b.get("aggregate_name") == "median" or b.get("run_type") == "iteration":
            if b.get("aggregate_name") == "median" or b["run_name"] not in found:
                found[b["run_name"]] = b
    return found


median = medians(sys.argv[1])
text = open(sys.argv[2]).read()
before = medians(sys.argv[3]) if len(sys.argv) > 3 else None


def time(name, source=None):
    b = (source or median)[name]
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
    return b["real_time"] * scale


def items(name, source=None):
    return (source or median)[name]["items_per_second"]


rows = []


def target(what, value, goal, ok):
    rows.append((what, value, goal, "met" if ok else "NOT met"))


for arg, label in ((0, "random 7k keys"), (1, "random 50k keys")):
    hit = time(f"BM_Lookup/{arg}")
    bare = time(f"BM_BaselineBareMap/{arg}")
    dget = time(f"BM_BaselineDgettext/{arg}")
    target(f"lookup hit / bare map, {label}", f"{hit / bare:.3f}x ({hit:.1f} ns / {bare:.0f} ns)", "<= 0.1x",
           hit / bare <= 0.1)
    target(f"dgettext / lookup hit, {label}", f"{dget / hit:.1f}x ({dget:.0f} ns / {hit:.1f} ns)", ">= 10x",
           dget / hit >= 10)
miss = time("BM_Lookup/2")
bare_miss = time("BM_BaselineBareMap/2")
target("lookup miss / bare map miss", f"{miss / bare_miss:.3f}x ({miss:.1f} ns / {bare_miss:.0f} ns)", "<= 0.1x",
       miss / bare_miss <= 0.1)
allocs = max(median[n]["allocs_per_op"] for n in ("BM_Lookup/0", "BM_Lookup/1", "BM_Lookup/2",
                                                     "BM_LookupInOneLanguage", "BM_ChineseDescription"))
target("heap allocations per lookup", f"{allocs:g}", "0", allocs == 0)

one = items("BM_RecordThroughput/distinct/real_time/threads:1")
for threads, goal in ((8, 6), (16, 8)):
    many = items(f"BM_RecordThroughput/distinct/real_time/threads:{threads}")
    target(f"recording, {threads} threads on distinct businesses / 1 thread",
           f"{many / one:.2f}x ({many / 1e6:.2f} M/s / {one / 1e6:.2f} M/s)", f">= {goal}x", many / one >= goal)
read_one = items("BM_ReportReadThroughput/real_time/threads:1")
read_eight = items("BM_ReportReadThroughput/real_time/threads:8")
target("report reads, 8 threads / 1 thread", f"{read_eight / read_one:.2f}x ({read_eight / 1e6:.2f} M/s / "
       f"{read_one / 1e6:.2f} M/s)", ">= 4x", read_eight / read_one >= 4)
if before is not None:
    for threads in (1, 8):
        name = f"BM_RecordThroughput/shared/real_time/threads:{threads}"
        now, then = items(name), items(name, before)
        target(f"one shared business, {threads} thread(s), now / before", f"{now / then:.2f}x ({now / 1e6:.2f} M/s / "
               f"{then / 1e6:.2f} M/s)", ">= 1x (+-noise)", now >= then * 0.9)

# Both timed in every iteration of one benchmark, one after the other.
paired = median["BM_StartAgainstBareParse/iterations:10"]
ratio = paired["start_per_parse"]
target("start / TinyXML's bare LoadFile (timed in turn)",
       f"{ratio:.2f}x ({paired['start_ms']:.1f} ms / {paired['parse_ms']:.1f} ms)", "<= 1.2x", ratio <= 1.2)
memory = re.search(r"catalogue_memory: heap (\d+) bytes for (\d+) text bytes", text)
ratio = int(memory.group(1)) / int(memory.group(2))
target("catalogue memory / text bytes",
       f"{ratio:.2f}x ({int(memory.group(1)) / 1e6:.1f} MB / {int(memory.group(2)) / 1e6:.1f} MB)", "<= 2x", ratio <= 2)

width = max(len(r[0]) for r in rows)
print()
print(f"{'target':<{width}}  {'measured':<44} {'goal':<16} result")
for what, value, goal, result in rows:
    print(f"{what:<{width}}  {value:<44} {goal:<16} {result}")
