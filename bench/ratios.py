"""The targets of the benchmark suite as ratios, from one run's JSON (medians)."""
import json
import re
import sys

results = json.load(open(sys.argv[1]))
text = open(sys.argv[2]).read()
median = {}
for b in results["benchmarks"]:
    # The medians of repeated runs, or the single run.
    if b.get("aggregate_name") == "median" or b.get("run_type") == "iteration":
        median.setdefault(b["run_name"], b)
        if b.get("aggregate_name") == "median":
            median[b["run_name"]] = b


def time(name):
    b = median[name]
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
    return b["real_time"] * scale


def items(name):
    return median[name]["items_per_second"]


rows = []


def target(what, value, goal, ok):
    rows.append((what, value, goal, "met" if ok else "NOT met"))


hit = time("BM_LookupDefaultHit")
bare = time("BM_BaselineBareMap")
dget = time("BM_BaselineDgettext")
target("lookup hit / bare ordered map", f"{hit / bare:.2f}x ({hit:.0f} ns / {bare:.0f} ns)", "<= 1.2x", hit / bare <= 1.2)
target("dgettext / lookup hit", f"{dget / hit:.2f}x ({dget:.0f} ns / {hit:.0f} ns)", ">= 2x", dget / hit >= 2)
allocs = max(median[n]["allocs_per_op"] for n in ("BM_LookupDefaultHit", "BM_LookupFallbackHit", "BM_LookupMiss",
                                                     "BM_GetErrorInfo", "BM_ChineseDescription"))
target("heap allocations per lookup", f"{allocs:g}", "0", allocs == 0)
start = time("BM_StartCatalogue100Files")
parse = time("BM_BaselineTinyXmlLoad100Files")
target("start / TinyXML's bare LoadFile", f"{start / parse:.2f}x ({start / 1e6:.1f} ms / {parse / 1e6:.1f} ms)", "<= 1.5x",
       start / parse <= 1.5)
memory = re.search(r"catalogue_memory: heap (\d+) bytes for (\d+) text bytes", text)
ratio = int(memory.group(1)) / int(memory.group(2))
target("catalogue memory / text bytes", f"{ratio:.2f}x ({int(memory.group(1)) / 1e6:.1f} MB / {int(memory.group(2)) / 1e6:.1f} MB)",
       "<= 3x", ratio <= 3)
one = items("BM_RecordThroughput/distinct/real_time/threads:1")
eight = items("BM_RecordThroughput/distinct/real_time/threads:8")
target("recording, 8 threads on distinct businesses / 1 thread", f"{eight / one:.2f}x ({eight / 1e6:.2f} M/s / {one / 1e6:.2f} M/s)",
       ">= 1x", eight >= one)

width = max(len(r[0]) for r in rows)
print()
print(f"{'target':<{width}}  {'measured':<40} {'goal':<8} result")
for what, value, goal, result in rows:
    print(f"{what:<{width}}  {value:<40} {goal:<8} {result}")
