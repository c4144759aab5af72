"""Reads a report text with Python's standard XML parser (xml.etree) and writes, for
each ErrInfo element of its ErrorList, the component's name and the element's text as
the parser reads them, in hexadecimal, one line each.

read_report.py REPORT OUTPUT"""
import sys
import xml.etree.ElementTree as ElementTree

root = ElementTree.parse(sys.argv[1]).getroot()
with open(sys.argv[2], "w") as out:
    for info in root.find("ErrorList").findall("ErrInfo"):
        name = info.get("ComName").encode("utf-8").hex()
        text = (info.text or "").encode("utf-8").hex()
        out.write(f"{name} {text}\n")
