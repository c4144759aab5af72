"""The targets of the benchmark suite as ratios, from one run's JSON (medians).

ratios.py RESULTS.json RESULTS.txt [BEFORE.json]: BEFORE is a run of the same suite on
the tree before a change, for the targets that compare with it ("no slower than")."""
import json
import os
import re
import sys


def medians(benchmarks):
    found = {}
    for b in benchmarks:
        # The medians of repeated runs, or the single run.
        if b.get("aggregate_name") == "median" or b.get("run_type") == "iteration":
            if b.get("aggregate_name") == "median" or b["run_name"] not in found:
                found[b["run_name"]] = b
    return found


# The run's benchmarks, read once: medians and spreads come from them.
results = json.load(open(sys.argv[1]))["benchmarks"]
median = medians(results)
text = open(sys.argv[2]).read()
before = medians(json.load(open(sys.argv[3]))["benchmarks"]) if len(sys.argv) > 3 else None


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
# The lookup against the physical floor built in the same run, with the spread of the
# repetitions (the coefficient of variation of their times).
def lookup_spread(name):
    for b in results:
        if b.get("aggregate_name") == "cv" and b["run_name"] == name:
            return f"cv {b['real_time'] * 100:.1f}%"
    return "one run"


def lookup_targets():
    if "BM_LookupFloor/0" not in median:
        return
    for arg, label in ((0, "hit, 7k"), (1, "hit, 50k"), (2, "miss")):
        lookup, floor = f"BM_Lookup/{arg}", f"BM_LookupFloor/{arg}"
        bare, dget = f"BM_BaselineBareMap/{arg}", f"BM_BaselineDgettext/{arg}"
        value = time(lookup) / time(floor)
        target(f"lookup {label} / the physical floor",
               f"{value:.2f}x ({time(lookup):.1f} ns {lookup_spread(lookup)} / {time(floor):.1f} ns "
               f"{lookup_spread(floor)})", "<= 2x", value <= 2)
        value = time(lookup) / time(bare)
        target(f"lookup {label} / bare map", f"{value:.3f}x ({time(bare):.0f} ns {lookup_spread(bare)})",
               "<= 0.06x", value <= 0.06)
        value = time(dget) / time(lookup)
        target(f"dgettext / lookup {label}", f"{value:.1f}x ({time(dget):.0f} ns {lookup_spread(dget)})",
               ">= 15x", value >= 15)


lookup_targets()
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

# The spread of repeated runs: the coefficient of variation of their throughput.
variation = {b["run_name"]: b["items_per_second"] for b in results
             if b.get("aggregate_name") == "cv" and "items_per_second" in b}


def spread(name):
    return f"cv {variation[name] * 100:.0f}%" if name in variation else "one run"


report_one = "BM_ReportTextLibrary/real_time/threads:1"
report_eight = "BM_ReportTextLibrary/real_time/threads:8"


def faster(*names):
    """The name of the faster of the benchmarks that ran (the simple maps)."""
    ran = [n for n in names if n in median]
    return max(ran, key=items) if ran else None


report_map = faster("BM_ReportTextSimpleMap/real_time/threads:1", "BM_ReportTextSimpleMapTimeAtRead/real_time/threads:1")
if report_one in median and report_map is not None:
    single, simple = items(report_one), items(report_map)
    target("report text (10 entries), 1 thread / the faster simple map",
           f"{single / simple:.2f}x ({single / 1e6:.2f} M/s {spread(report_one)} / {simple / 1e6:.2f} M/s "
           f"{spread(report_map)})", ">= 2x", single >= 2 * simple)
    eight = items(report_eight)
    target("report text (10 entries), 8 threads / 1 thread",
           f"{eight / single:.2f}x ({eight / 1e6:.2f} M/s {spread(report_eight)} / {single / 1e6:.2f} M/s)",
           ">= 5x", eight >= 5 * single)

def tracking_targets():
    """Stack reads and recordings against one thread and against the faster simple map
    (the time text made at each recording, or kept as time_t until a read)."""
    stack_one = "BM_StackReadLibrary/real_time/threads:1"
    stack_eight = "BM_StackReadLibrary/real_time/threads:8"
    stack_map = faster("BM_StackReadSimpleMap/real_time/threads:1",
                       "BM_StackReadSimpleMapTimeAtRead/real_time/threads:1")
    record_one = "BM_RecordThroughput/distinct/real_time/threads:1"
    record_eight = "BM_RecordThroughput/distinct/real_time/threads:8"
    shared_eight = "BM_RecordThroughput/one_business/real_time/threads:8"
    record_map = faster("BM_RecordSimpleMap/distinct/real_time/threads:1",
                        "BM_RecordSimpleMapTimeAtRead/distinct/real_time/threads:1")
    shared_map = faster("BM_RecordSimpleMap/one_business/real_time/threads:8",
                        "BM_RecordSimpleMapTimeAtRead/one_business/real_time/threads:8")
    if stack_one not in median or record_map is None:
        return

    def against(what, name, other, goal):
        a, b = items(name), items(other)
        target(what, f"{a / b:.2f}x ({a / 1e6:.2f} M/s {spread(name)} / {b / 1e6:.2f} M/s {spread(other)})",
               f">= {goal}x", a >= goal * b)

    against("stack read, 8 threads on distinct businesses / 1 thread", stack_eight, stack_one, 5)
    against("stack read, 1 thread / the faster simple map", stack_one, stack_map, 1)
    against("recording, 1 thread / the faster simple map", record_one, record_map, 1)
    against("recording, one business shared by 8 threads / the faster simple map", shared_eight, shared_map, 1)
    against("recording, 8 threads on distinct businesses / 1 thread (tracking set)", record_eight, record_one, 6)
    memory = re.search(r"tracker_memory: library (\d+) bytes, simple map (\d+) bytes, simple map with the time at "
                       r"read (\d+) bytes", text)
    if memory:
        library, simple = int(memory.group(1)), min(int(memory.group(2)), int(memory.group(3)))
        target("memory of 10,000 businesses x 10 entries / the smaller simple map",
               f"{library / simple:.2f}x ({library / 1e6:.1f} MB / {simple / 1e6:.1f} MB)", "<= 1.5x",
               library <= 1.5 * simple)


tracking_targets()
if before is not None:
    for threads in (1, 8):
        name = f"BM_RecordThroughput/one_business/real_time/threads:{threads}"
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

# The start in fresh processes (start_bench.py), when it ran beside the suite.
start_path = os.path.join(os.path.dirname(os.path.abspath(sys.argv[1])), "start.json")
if os.path.exists(start_path):
    start = json.load(open(start_path))
    print("\nthe start in fresh processes (medians):")
    print(f"{'items':>8} {'xml ms':>9} {'image ms':>9} {'parse ms':>9} {'gettext ms':>10} {'xml/parse':>9} "
          f"{'image/gettext':>13} {'xml/image':>9} {'rss/text':>8} {'image MB':>8}")
    for size, r in sorted(start["sizes"].items(), key=lambda kv: int(kv[0])):
        print(f"{int(size):>8} {r['xml']['ms']:>9.2f} {r['image']['ms']:>9.3f} {r['parse']['ms']:>9.2f} "
              f"{r['gettext']['ms']:>10.3f} {r['xml']['ms'] / r['parse']['ms']:>9.2f} "
              f"{r['image']['ms'] / r['gettext']['ms']:>13.1f} {r['xml']['ms'] / r['image']['ms']:>9.0f} "
              f"{r['xml']['rss_added_kb'] * 1024 / r['text_bytes']:>8.2f} {r['image_bytes'] / 1e6:>8.1f}")
        if r["image"]["records"]:
            print(f"         the image was not used: {r['image']['records'].strip()}")
        if "ms_min" in r["image"]:
            print(f"         spread (min-max): image {r['image']['ms_min']:.3f}-{r['image']['ms_max']:.3f} ms, "
                  f"gettext {r['gettext']['ms_min']:.3f}-{r['gettext']['ms_max']:.3f} ms, "
                  f"xml {r['xml']['ms_min']:.1f}-{r['xml']['ms_max']:.1f} ms")
    sizes = start["sizes"]
    for size, goal in (("100000", 20), ("1000000", 50)):
        if size in sizes:
            r = sizes[size]
            ratio = r["image"]["ms"] / r["gettext"]["ms"]
            target(f"start from the image / gettext's start, {int(size):,} items",
                   f"{ratio:.1f}x ({r['image']['ms']:.3f} ms / {r['gettext']['ms']:.3f} ms)", f"<= {goal}x",
                   ratio <= goal)
    if "100000" in sizes:
        r = sizes["100000"]
        ratio = r["xml"]["ms"] / r["image"]["ms"]
        target("start from XML / start from the image, 100,000 items",
               f"{ratio:.0f}x ({r['xml']['ms']:.1f} ms / {r['image']['ms']:.3f} ms)", ">= 100x", ratio >= 100)
        gettext = r["gettext"]["ms"]
        ratio = start["empty"]["ms"] / gettext
        target("empty folder's start / gettext's start", f"{ratio:.1f}x ({start['empty']['ms']:.3f} ms / "
               f"{gettext:.3f} ms)", "<= 5x", ratio <= 5)
        above = (r["pss_image_kb"] - r["pss_loaded_kb"]) / 1024
        xml_above = (r["pss_xml_kb"] - r["pss_loaded_kb"]) / 1024
        target("16 processes from the image, PSS above 16 that only loaded the library",
               f"{above:.1f} MB (from XML: {xml_above:.1f} MB)", "<= 44 MB", above <= 44)
        ratio = r["xml"]["rss_added_kb"] * 1024 / r["text_bytes"]
        target("RSS a start from XML adds / text bytes, 100,000 items",
               f"{ratio:.2f}x ({r['xml']['rss_added_kb'] / 1024:.1f} MB / {r['text_bytes'] / 1e6:.1f} MB)",
               "<= 1.5x", ratio <= 1.5)
        ratio = r["xml"]["ms"] / r["parse"]["ms"]
        target("start from XML / TinyXML's bare parse, 100,000 items, fresh processes",
               f"{ratio:.2f}x ({r['xml']['ms']:.1f} ms / {r['parse']['ms']:.1f} ms)", "<= 1.2x", ratio <= 1.2)

width = max(len(r[0]) for r in rows)
print()
print(f"{'target':<{width}}  {'measured':<44} {'goal':<16} result")
for what, value, goal, result in rows:
    print(f"{what:<{width}}  {value:<44} {goal:<16} {result}")
