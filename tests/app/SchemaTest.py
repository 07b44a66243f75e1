"""The editor schemas, written by `gloam schema`, accept every bundled file and refuse broken ones.

Run as: SchemaTest.py GLOAM_BINARY CONTENT_DIR
"""
import glob
import json
import os
import subprocess
import sys
import tempfile

from jsonschema import Draft202012Validator

gloam, content = sys.argv[1], sys.argv[2]
failures = []

with tempfile.TemporaryDirectory() as out:
    subprocess.run([gloam, "schema", "--out", out], check=True, stdout=subprocess.DEVNULL)
    schemas = {}
    for kind in ["game", "scene", "template", "dialogue", "lexicon", "input"]:
        with open(os.path.join(out, "gloam-%s.schema.json" % kind)) as f:
            schema = json.load(f)
        Draft202012Validator.check_schema(schema)
        schemas[kind] = Draft202012Validator(schema)


def errors(kind, doc):
    return list(schemas[kind].iter_errors(doc))


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


# Every bundled file is valid.
bundled = [("game", os.path.join(content, "game.json"))]
for kind, pattern in [("scene", "scenes/*.json"), ("template", "templates/*.json"),
                      ("dialogue", "dialogue/*.json"), ("lexicon", "lexicons/*.json"),
                      ("input", "tour.json"), ("input", "tours/*.json")]:
    bundled += [(kind, p) for p in sorted(glob.glob(os.path.join(content, pattern)))]
for kind, path in bundled:
    for e in errors(kind, load(path)):
        failures.append("%s: /%s: %s" % (path, "/".join(map(str, e.absolute_path)), e.message))

# Broken files are refused, each at the place of its fault.
door = {"type": "AnimationDoorScript", "DistancePlayer": 3,
        "PlayerTag": {"PlayerTagStr": "Player", "OpenDoor": True}}
def scene(component):
    return {"name": "S", "objects": [{"name": "Door", "components": [component]}]}

broken = [
    ("scene", scene({"type": "AnimationDoorScrpt"}), "objects/0/components/0/type"),
    ("scene", scene(dict(door, DistancePlayr=3)), "objects/0/components/0"),
    ("scene", scene(dict(door, DistancePlayer=-1)), "objects/0/components/0/DistancePlayer"),
    ("scene", scene(dict(door, DistancePlayer="near")), "objects/0/components/0/DistancePlayer"),
    ("scene", scene(dict(door, interactType="Sometimes")), "objects/0/components/0/interactType"),
    ("scene", scene(dict(door, PlayerTag={"PlayerTagStr": 1})),
     "objects/0/components/0/PlayerTag/PlayerTagStr"),
    ("scene", scene(dict(door, EnemyTag=[{"EnemyTagStr": "Enemy", "Open": True}])),
     "objects/0/components/0/EnemyTag/0"),
    ("scene", scene({"type": "BoxCollider", "size": [1, 2]}), "objects/0/components/0/size"),
    ("scene", {"objects": [{"name": "A", "positon": [0, 0, 0]}]}, "objects/0"),
    ("template", {"name": "T", "children": [{"components": [{"size": 1}]}]},
     "children/0/components/0"),
    ("game", {"title": "G", "scenes": []}, "scenes"),
    ("lexicon", {"languages": ["en"], "fields": [{"name": "A", "texts": "A"}]}, "fields/0/texts"),
    ("input", [{"at": 1, "touch": {"id": 1, "pos": [0, 0], "phase": "begun"}}], "0/touch/phase"),
    ("input", [{"press": "Interact"}], "0"),
]
valid = ("scene", scene(door))
if errors(*valid):
    failures.append("a working door was refused: %s" % errors(*valid)[0].message)
for kind, doc, where in broken:
    found = errors(kind, doc)
    if not found:
        failures.append("%s accepted: %s" % (kind, json.dumps(doc)))
    elif not any("/".join(map(str, e.absolute_path)) == where for e in found):
        failures.append("%s refused, but not at /%s: %s" % (
            json.dumps(doc), where, [("/".join(map(str, e.absolute_path)), e.message) for e in found]))

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
