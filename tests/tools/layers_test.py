#!/usr/bin/env python3
"""The layer check (tools/layers.py) over small trees written for each case."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no cache folder left in tools/
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import layers  # noqa: E402

# Every case's tree: a race file including below and beside it as allowed, the 3D world
# including sound (allowed beside it), and a local header found beside its includer.
BASE = {
    "platform/vexcore/vexcore.h": "",
    "core/core.h": '#include "platform/vexcore/vexcore.h"\n',
    "sim/data/data.h": '#include "core/core.h"\n',
    "sim/race/race.h": '#include "sim/data/data.h"\n#include <vector>\n',
    "sim/race/step.cpp": '#include "step_local.h"\n#include "sim/race/race.h"\n',
    "sim/race/step_local.h": '#include "core/core.h"\n',
    "sound/sound.h": '#include "sim/race/race.h"\n',
    "world3d/world3d.h": '#include "sound/sound.h"\n',
    "net/net.h": '#include "world3d/world3d.h"\n',
    "app/app.h": '#include "net/net.h"\n#include "generated.h"\n',
    "tests/anything.cpp": '#include "app/app.h"\n',
}


def run(extra, *args):
    """(exit code, output) of the check over BASE with `extra` files added or replaced."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**BASE, **extra}.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = layers.main(["--root", root, *args])
        return code, out.getvalue()


class LayerCheck(unittest.TestCase):
    def test_a_tree_down_the_layers_passes(self):
        self.assertEqual(run({}), (0, ""))

    def test_forbidden_includes_are_listed_by_pair(self):
        code, out = run({
            # upward, twice from one module to another, and once to a third
            "sim/race/crash.cpp": '#include "sound/sound.h"\n#include "app/app.h"\n',
            "sim/race/pits.cpp": '\n  # include "sound/sound.h"\n',
            # sideways on one floor: ui and the race stand apart, sound stays under world3d
            "ui/widgets.cpp": '#include "sim/race/race.h"\n',
            "sound/spotter.cpp": '#include "world3d/world3d.h"\n',
        })
        self.assertEqual(code, 1)
        self.assertIn("sim/race -> sound (upward): 2\n"
                      "  sim/race/crash.cpp:1: sound/sound.h\n"
                      "  sim/race/pits.cpp:2: sound/sound.h\n", out)
        self.assertIn("sim/race -> app (upward): 1\n  sim/race/crash.cpp:2: app/app.h\n", out)
        self.assertIn("ui -> sim/race (sideways): 1\n  ui/widgets.cpp:1: sim/race/race.h\n", out)
        self.assertIn("sound -> world3d (sideways): 1\n", out)
        self.assertIn("5 includes against the layers, in 4 files:", out)
        self.assertNotIn("tests/", out)

    def test_the_rasteriser_libraries_stand_over_the_stand_ins_not_under_them(self):
        # any folder of platform/, the rasteriser library's old one too, stays under raster/
        for includer in ("platform/os/os_present.cpp", "platform/vexsoft/vs_device.cpp"):
            with self.subTest(includer=includer):
                code, out = run({
                    "platform/softgpu/softgpu.h": "",
                    "raster/api/raster.h": "",
                    "raster/soft/soft_local.h": '#include "platform/softgpu/softgpu.h"\n'
                                                '#include "raster/api/raster.h"\n',
                    includer: '#include "raster/soft/soft_local.h"\n',
                })
                self.assertEqual((code, out.splitlines()[:2]),
                                 (1, ["platform -> raster (sideways): 1",
                                      f"  {includer}:1: raster/soft/soft_local.h"]))

    def test_summary_gives_the_counts_only(self):
        code, out = run({"sim/data/roster.cpp": '#include "net/net.h"\n#include "net/net.h"\n'},
                        "--summary")
        self.assertEqual(code, 1)
        self.assertEqual(out, "2 includes against the layers, in 1 files:\n"
                              "  sim/data -> net     2  upward\n")

    def test_links_against_the_layers_are_listed(self):
        code, out = run({
            "core/CMakeLists.txt": "add_library(core STATIC c.cpp)\n",
            # one upward link, behind a generator expression; a system library is not checked
            "sim/race/CMakeLists.txt": "add_library(sim_race STATIC step.cpp)\n"
                                       "target_link_libraries(sim_race PUBLIC core GTest::gtest\n"
                                       "  $<TARGET_NAME_IF_EXISTS:sound>)\n",
            # a commented-out link is none, and linking down is allowed
            "sound/CMakeLists.txt": "add_library(sound STATIC s.cpp)\n"
                                    "# target_link_libraries(sound PUBLIC app)\n"
                                    "target_link_libraries(sound PRIVATE sim_race)\n",
            "app/CMakeLists.txt": "add_library(app STATIC a.cpp)\n",
        })
        self.assertEqual((code, out), (1, "sim/race/CMakeLists.txt: sim_race links sound "
                                          "(sim/race -> sound, upward)\n"
                                          "1 links against the layers\n"))

    def test_a_source_outside_the_table_is_an_error(self):
        code, out = run({"lobbyd/main.cpp": ""})
        self.assertEqual((code, out), (2, "lobbyd/main.cpp: in no module of the layer table\n"))


if __name__ == "__main__":
    unittest.main()
