#!/usr/bin/env python3
"""Turns the output of generate_cp936_table.exe into tests/data/cp936.txt: the decoding
of every one- and two-byte sequence, and the encodings that are not simply the first
sequence that decodes to a unit. Usage: compact_cp936_table.py < cp936-full.txt > cp936.txt"""
import sys

single, pair, encoded = {}, {}, {}
for line in sys.stdin.read().replace('\r', '').split('\n'):
    fields = line.split()
    if not fields:
        continue
    if fields[0] == 'D':
        value = fields[2]
        (single if len(fields[1]) == 2 else pair)[int(fields[1], 16)] = value
    elif fields[0] == 'E':
        encoded[int(fields[1], 16)] = fields[2] if len(fields) > 2 else ''

first = {}
for byte in range(1, 256):
    first.setdefault(single[byte], '%02X' % byte)
for code in sorted(pair):
    first.setdefault(pair[code], '%04X' % code)
first['003F'] = '3F'

out = ['# Windows code page 936 with flags 0 (MultiByteToWideChar, WideCharToMultiByte), generated',
       '# once under Wine by tools/cp936/generate_cp936_table.c and compact_cp936_table.py.',
       '# All values hexadecimal. S: the UTF-16 units the single bytes 01..FF decode to, in order.',
       '# L <lead>: the units the pairs <lead>01..<lead>FF decode to, in order.',
       '# A unit (surrogates aside) encodes to the first sequence above that decodes to it (single',
       '# bytes first, then pairs in order), to 3F when none does, or as an X line says: X <unit> <bytes>.']
out.append('S ' + ' '.join(single[b] for b in range(1, 256)))
for lead in range(0x81, 0xFF):
    out.append('L %02X ' % lead + ' '.join(pair[(lead << 8) | t] for t in range(1, 256)))
for unit in range(1, 0x10000):
    if 0xD800 <= unit <= 0xDFFF:
        continue
    expected = first.get('%04X' % unit, '3F')
    if encoded[unit] != expected:
        out.append('X %04X %s' % (unit, encoded[unit]))
sys.stdout.write('\n'.join(out) + '\n')
