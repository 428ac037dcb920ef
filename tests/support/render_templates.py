"""Renders Home Assistant value templates as Home Assistant does (a sandboxed Jinja2 with
value and value_json). Reads {"state": {...}, "templates": {"key": "template", ...}} on standard
input and prints {"key": "rendered text", ...}; a template that cannot be rendered gives
"ERROR: why"."""
import json
import sys

from jinja2.sandbox import ImmutableSandboxedEnvironment

data = json.load(sys.stdin)
env = ImmutableSandboxedEnvironment()
out = {}
for key, template in data["templates"].items():
    try:
        out[key] = env.from_string(template).render(value=json.dumps(data["state"]), value_json=data["state"]).strip()
    except Exception as e:  # noqa: BLE001 - the test reports whatever went wrong
        out[key] = "ERROR: %s" % e
print(json.dumps(out))
