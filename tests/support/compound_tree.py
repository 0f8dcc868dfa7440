#!/usr/bin/python3
"""Lists a compound file with an independent reader (olefile), strict about
defects: one line per storage ("D<TAB>path") and per stream
("F<TAB>path<TAB>size<TAB>n"), the bytes of stream n written to OUTDIR/n.

Usage: compound_tree.py FILE OUTDIR
Exits non-zero when the file cannot be read or has a defect."""

import os
import sys

import olefile


def main():
    path, out = sys.argv[1], sys.argv[2]
    ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    for n, entry in enumerate(ole.listdir(streams=True, storages=True)):
        name = "/".join(entry)
        if ole.get_type(entry) == olefile.STGTY_STORAGE:
            print("D\t%s" % name)
            continue
        data = ole.openstream(entry).read()
        with open(os.path.join(out, str(n)), "wb") as f:
            f.write(data)
        print("F\t%s\t%d\t%d" % (name, len(data), n))
    ole.close()


if __name__ == "__main__":
    main()
