# Renders the example's fur with Cycles into a PNG: run by render-example-picture.sh inside Blender as
#   blender -b --python render_example_picture.py -- <fur text dump> <scalp OBJ> <picture.png> [samples] [threads]
import bpy, sys, math
argv = sys.argv[sys.argv.index("--") + 1:]
dump, scalp, png = argv[0], argv[1], argv[2]

def read_dump(path):
    """The first object of the first sample: its P, width and strandu arrays."""
    want = {"P", "width", "strandu"}
    out = {}
    with open(path) as f:
        key = None
        for line in f:
            if line.startswith("Sample ") and out:
                break
            s = line.rstrip("\n")
            if s.endswith(":") or s.endswith(": "):
                key = s.rstrip(": ").strip()
                continue
            if key in want and key not in out:
                if key == "P":
                    out[key] = [tuple(map(float, t.split())) for t in s.strip().strip("()").split(") (")]
                else:
                    out[key] = [float(t) for t in s.split()]
                key = None
    return out

data = read_dump(dump)
P, W, U = data["P"], data.get("width"), data["strandu"]
starts = [i for i, u in enumerate(U) if u == 0.0] + [len(P)]
print("Rendering %d strands of %d points" % (len(starts) - 1, len(P)))

bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene

bpy.ops.wm.obj_import(filepath=scalp)
scalp_obj = bpy.context.selected_objects[0]
skin = bpy.data.materials.new("skin"); skin.use_nodes = True
skin.node_tree.nodes["Principled BSDF"].inputs["Base Color"].default_value = (0.55, 0.38, 0.30, 1)
scalp_obj.data.materials.clear(); scalp_obj.data.materials.append(skin)

cu = bpy.data.curves.new("fur", "CURVE")
cu.dimensions = "3D"
cu.bevel_depth = 0.01
cu.bevel_resolution = 0
for a, b in zip(starts[:-1], starts[1:]):
    sp = cu.splines.new("POLY")
    sp.points.add(b - a - 1)
    flat = []
    for (x, y, z) in P[a:b]:
        flat += [x, -z, y, 1.0]  # Y up (as stored) to Blender's Z up, as its OBJ import does
    sp.points.foreach_set("co", flat)
    if W:
        sp.points.foreach_set("radius", [max(w, 1e-4) * 0.5 / cu.bevel_depth for w in W[a:b]])
fur = bpy.data.objects.new("fur", cu)
scene.collection.objects.link(fur)
hair = bpy.data.materials.new("hair"); hair.use_nodes = True
nodes = hair.node_tree.nodes
bsdf = nodes["Principled BSDF"]
bsdf.inputs["Base Color"].default_value = (0.33, 0.18, 0.08, 1)
bsdf.inputs["Roughness"].default_value = 0.45
cu.materials.append(hair)

cam_data = bpy.data.cameras.new("camera"); cam_data.lens = 50
cam = bpy.data.objects.new("camera", cam_data); scene.collection.objects.link(cam)
cam.location = (0.0, -14.0, 30.0)  # above and in front: the parting runs down the middle
target = bpy.data.objects.new("target", None); scene.collection.objects.link(target)
target.location = (0.0, 0.0, 8.0)
c = cam.constraints.new("TRACK_TO"); c.target = target
scene.camera = cam

sun_data = bpy.data.lights.new("sun", "SUN"); sun_data.energy = 4.0; sun_data.angle = math.radians(10)
sun = bpy.data.objects.new("sun", sun_data); scene.collection.objects.link(sun)
sun.rotation_euler = (math.radians(40), math.radians(15), math.radians(30))
world = bpy.data.worlds.new("world"); scene.world = world; world.use_nodes = True
world.node_tree.nodes["Background"].inputs["Color"].default_value = (0.8, 0.85, 0.9, 1)
world.node_tree.nodes["Background"].inputs["Strength"].default_value = 0.6

scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = int(argv[3]) if len(argv) > 3 else 48
scene.cycles.use_denoising = False
scene.render.threads_mode = "FIXED"
scene.render.threads = int(argv[4]) if len(argv) > 4 else 6
scene.render.resolution_x, scene.render.resolution_y = 600, 400
scene.render.resolution_percentage = 100
scene.render.image_settings.file_format = "PNG"
scene.render.image_settings.color_mode = "RGB"
scene.render.image_settings.compression = 100
scene.render.filepath = png
bpy.ops.render.render(write_still=True)
