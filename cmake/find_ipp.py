"""Print '<include dir>;<library dir>' of the Intel IPP wheels installed for this interpreter."""
import importlib.metadata as md
import os
import sys


def locate(dist_name, suffix):
    try:
        dist = md.distribution(dist_name)
    except md.PackageNotFoundError:
        return None
    for f in dist.files or []:
        path = os.path.normpath(str(dist.locate_file(f))).replace("\\", "/")
        if path.endswith("/" + suffix):
            return os.path.dirname(path)
    return None


inc = locate("ipp-include", "include/ipp.h")
lib = locate("ipp-static", "lib/libipps.a")
if not inc or not lib:
    sys.exit("Intel IPP wheels not found: pip install ipp-static ipp-include")
print(f"{inc};{lib}", end="")
