"""Builds a RELIEVA heightmap in Blender from its sidecar.

    blender --python relieva_blender.py -- terrain.-ht.json
    blender -b --python relieva_blender.py -- terrain.-ht.json

or, from another script:

    import relieva_blender
    obj = relieva_blender.build("terrain.-ht.json")

The object is a grid of exactly the heightmap's columns x rows vertices,
centred on the origin: x runs east over size_x, y north over size_y, the
first row of the heightmap at +size_y / 2. A Displace modifier lifts each
vertex by its own pixel (UVs at the pixel centres; Closest, Extend, no clamp,
Non-Color, the sidecar's strength and mid-level), so z is the height in
metres. The texture beside the sidecar colours it.
"""

import json
import os
import sys

import bpy


def _load(path, colorspace):
    image = bpy.data.images.load(path, check_existing=True)
    image.colorspace_settings.name = colorspace
    return image


def _grid(name, columns, rows, size_x, size_y):
    """A mesh of columns x rows vertices, row 0 north, with UVs on pixel centres."""
    dx = size_x / (columns - 1) if columns > 1 else 0.0
    dy = size_y / (rows - 1) if rows > 1 else 0.0
    verts = [(-size_x / 2 + i * dx, size_y / 2 - j * dy, 0.0)
             for j in range(rows) for i in range(columns)]
    faces = [(j * columns + i, (j + 1) * columns + i, (j + 1) * columns + i + 1, j * columns + i + 1)
             for j in range(rows - 1) for i in range(columns - 1)]
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(verts, [], faces)
    # Blender's v runs up from the image's last row: the first row is at the top.
    uv = [((i + 0.5) / columns, 1 - (j + 0.5) / rows) for j in range(rows) for i in range(columns)]
    layer = mesh.uv_layers.new(name="UVMap")
    for loop in mesh.loops:
        layer.data[loop.index].uv = uv[loop.vertex_index]
    mesh.update()
    return mesh


def build(sidecar_path):
    """Adds the heightmap's displaced grid to the scene and returns the object."""
    with open(sidecar_path, encoding="utf-8") as f:
        sidecar = json.load(f)
    folder = os.path.dirname(os.path.abspath(sidecar_path))
    b = sidecar["blender"]
    columns, rows = b.get("vertices", sidecar["size"])
    name = os.path.basename(sidecar_path).split(".")[0] or "relieva"

    obj = bpy.data.objects.new(name, _grid(name, columns, rows, b["size_x"], b["size_y"]))
    bpy.context.scene.collection.objects.link(obj)

    heights = _load(os.path.join(folder, sidecar["heightmap"]), b["color_space"])
    texture = bpy.data.textures.new(name + " heights", type="IMAGE")
    texture.image = heights
    texture.extension = b["extension"]
    texture.use_interpolation = b["use_interpolation"]
    texture.use_mipmap = False
    texture.use_clamp = b["use_clamp"]  # keeps heights below mid-level and above 1

    displace = obj.modifiers.new("Displace", "DISPLACE")
    displace.texture = texture
    displace.texture_coords = b["texture_coords"]
    displace.uv_layer = "UVMap"
    displace.direction = b["direction"]
    displace.space = "LOCAL"
    displace.strength = b["strength"]
    displace.mid_level = b.get("mid_level", b["midlevel"])

    if sidecar.get("texture") and os.path.exists(os.path.join(folder, sidecar["texture"])):
        material = bpy.data.materials.new(name)
        material.use_nodes = True
        nodes = material.node_tree.nodes
        node = nodes.new("ShaderNodeTexImage")
        node.image = _load(os.path.join(folder, sidecar["texture"]), "sRGB")
        node.interpolation = b["interpolation"]
        node.extension = b["extension"]
        material.node_tree.links.new(node.outputs["Color"],
                                     nodes["Principled BSDF"].inputs["Base Color"])
        obj.data.materials.append(material)
    return obj


if __name__ == "__main__":
    args = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    if args and args[0].endswith(".json"):
        build(args[0])
