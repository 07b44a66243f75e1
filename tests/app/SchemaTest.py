"""The editor schemas, written by `gloam schema`, accept every bundled file and refuse broken ones.

The tests' own fixtures are held to the same schemas: the corpus files under tests/, and
every game folder a scene-level test started (kept under FIXTURES by tests/support/TestGame.h):
a file `gloam check` finds no problem in must be valid, one whose form it refuses must be
refused, at one of the JSON paths it named.

Run as: SchemaTest.py GLOAM_BINARY CONTENT_DIR TESTS_DIR FIXTURES_DIR
"""
import glob
import json
import os
import subprocess
import sys
import tempfile

from jsonschema import Draft202012Validator

gloam, content, tests, fixtures = sys.argv[1:5]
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


game_types = set(schemas["scene"].schema["$defs"]["component"]["properties"]["type"]["enum"])


def without_probes(doc, path):
    """A kept test folder's file without the components of classes only its test registered."""
    types_file = path[:-len(".json")] + ".types"
    if not os.path.exists(types_file):
        return doc
    with open(types_file) as f:
        probes = {t.strip() for t in f if t.strip()} - game_types

    def strip(node, at):
        if isinstance(node, dict):
            if isinstance(node.get("components"), list):
                kept = []
                for i, c in enumerate(node["components"]):
                    if isinstance(c, dict) and c.get("type") in probes:
                        stripped.append("%s/components/%d" % (at, i))
                    else:
                        kept.append(c)
                node["components"] = kept
            for k, v in node.items():
                strip(v, "%s/%s" % (at, k))
        elif isinstance(node, list):
            for i, v in enumerate(node):
                strip(v, "%s/%d" % (at, i))
        return node
    return strip(doc, "")


stripped = []  # where probes were taken out: what the game refused there is theirs


def gloam_check(kind, path):
    """Paths of the problems `gloam check` finds in a database or lexicon, and whether any."""
    with tempfile.TemporaryDirectory() as d:
        group, folder = ("databases", "dialogue") if kind == "dialogue" else ("lexicons", "lexicons")
        os.makedirs(os.path.join(d, "scenes"))
        os.makedirs(os.path.join(d, folder))
        with open(os.path.join(d, "game.json"), "w") as f:
            json.dump({"title": "T", "scenes": ["S"],
                       "assets": {group: {"x": folder + "/x.json"}}}, f)
        with open(os.path.join(d, "scenes", "S.json"), "w") as f:
            json.dump({"name": "S", "objects": []}, f)
        with open(path, "rb") as src, open(os.path.join(d, folder, "x.json"), "wb") as dst:
            dst.write(src.read())
        run = subprocess.run([gloam, "check", d], capture_output=True, text=True)
        form, other = [], False
        for line in (run.stdout + run.stderr).splitlines():
            prefix = "problem: " + folder + "/x.json: "
            if not line.startswith(prefix):
                other = other or line.startswith("problem: ")
                continue
            where, _, message = line[len(prefix):].partition(": ")
            if message.startswith("unknown ") or message.startswith("expected "):
                form.append(where.lstrip("/"))
            else:
                other = True
        return form, other or run.returncode != 0


# Every bundled file is valid.
bundled = [("game", os.path.join(content, "game.json"))]
for kind, pattern in [("scene", "scenes/*.json"), ("template", "templates/*.json"),
                      ("dialogue", "dialogue/*.json"), ("lexicon", "lexicons/*.json"),
                      ("input", "tour.json"), ("input", "tours/*.json")]:
    bundled += [(kind, p) for p in sorted(glob.glob(os.path.join(content, pattern)))]
for kind in ["scene", "template", "game", "dialogue", "lexicon", "input"]:
    bundled += [(kind, p) for p in sorted(glob.glob(os.path.join(tests, "fuzz/corpus", kind, "*.json")))]
for kind in ["scene", "template", "game"]:
    bundled += [(kind, p) for p in sorted(glob.glob(os.path.join(fixtures, "valid", kind, "*.json")))]
# Databases and lexicons the tests wrote are sorted by what `gloam check` says of them.
refused = []
for kind in ["dialogue", "lexicon"]:
    for p in sorted(glob.glob(os.path.join(fixtures, "unread", kind, "*.json"))):
        form, problems = gloam_check(kind, p)
        if form:
            refused.append((kind, p, form))
        elif not problems:
            bundled.append((kind, p))
for kind, path in bundled:
    for e in errors(kind, without_probes(load(path), path)):
        failures.append("%s: /%s: %s" % (path, "/".join(map(str, e.absolute_path)), e.message))

# The tests' folders whose form the game refuses are refused by the schemas where the game did.
# A quality default past the list of names is a relation between two values, beyond a schema.
relational = {"quality/default"}
for kind in ["scene", "template", "game"]:
    for path in sorted(glob.glob(os.path.join(fixtures, "refused", kind, "*.json"))):
        with open(path[:-len(".json")] + ".paths") as f:
            refused.append((kind, path, [p.strip().lstrip("/") for p in f if p.strip()]))
def related(a, b):
    """Whether one JSON path (without its leading slash) lies within the other."""
    return a == b or a.startswith(b + "/") or b.startswith(a + "/") or not a or not b


for kind, path, named in refused:
    try:
        stripped.clear()
        doc = without_probes(load(path), path)
    except ValueError:
        continue  # not JSON at all: no editor takes it either
    named = [n for n in named if n not in relational and
             not any(related(n, s.lstrip("/")) for s in stripped)]
    if not named:
        continue
    found = ["/".join(map(str, e.absolute_path)) for e in errors(kind, doc)]
    if not any(related(w, n) for w in found for n in named):
        failures.append("%s: the game refuses it at %s, the schema %s" % (
            path, named, "at %s" % found if found else "accepts it"))
if not glob.glob(os.path.join(fixtures, "valid", "scene", "*.json")):
    failures.append("no test folders were kept under %s; run the whole suite" % fixtures)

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
