# Builds the extension module velmor._velmor: the C interface (src/capi) and
# the code it stands on (the codec core and the block layer, every source of
# both), compiled from the project's sources beside this folder into the
# module itself, so that it needs no installed library.
import os
from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup

# Paths relative to this folder: setuptools refuses absolute ones.
here = Path(".")
root = Path("..")
os.chdir(Path(__file__).resolve().parent)

sources = [str(here / "src" / "_velmor.cpp")]
sources += [str(root / "src" / "capi" / name) for name in ("velmor.cpp", "Status.cpp")]
sources += sorted(str(path) for path in (root / "src" / "block").glob("*.cpp"))
sources += sorted(str(path) for path in (root / "src" / "core").rglob("*.cpp"))

setup(
    ext_modules=[
        Pybind11Extension(
            "velmor._velmor",
            sources,
            include_dirs=[str(root / "include"), str(root / "src"), str(root / "src" / "core")],
            define_macros=[("VELMOR_STATIC", "1")],
            cxx_std=20,
        )
    ],
    cmdclass={"build_ext": build_ext},
)
