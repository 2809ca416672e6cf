"""Builds a sidecar's terrain with relieva_blender and writes every evaluated
vertex as "x y z" lines, in the mesh's order (rows from the north).

    blender -b --factory-startup --python blender_vertices.py -- SCRIPT_DIR SIDECAR OUT
"""

import sys

import bpy

script_dir, sidecar, out = sys.argv[sys.argv.index("--") + 1:][:3]
sys.path.insert(0, script_dir)
import relieva_blender  # noqa: E402

obj = relieva_blender.build(sidecar)
depsgraph = bpy.context.evaluated_depsgraph_get()
mesh = obj.evaluated_get(depsgraph).to_mesh()
with open(out, "w", encoding="utf-8") as f:
    for v in mesh.vertices:
        f.write("%.9g %.9g %.9g\n" % tuple(v.co))
