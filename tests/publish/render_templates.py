#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Blipcount developers
"""Renders each discovery configuration's value_template against a state message with Jinja2,
as Home Assistant's MQTT sensors do (value_json is the parsed payload, value the text).

Usage: render_templates.py CONFIGS STATE, where CONFIGS holds one configuration a line; prints
"<unique_id>=<rendered value>" for each."""
import json
import sys

import jinja2.sandbox


def main():
    configs_path, state_path = sys.argv[1:3]
    with open(state_path, encoding="utf-8") as state_file:
        payload = state_file.read()
    # The sandbox Home Assistant renders templates in.
    environment = jinja2.sandbox.ImmutableSandboxedEnvironment(undefined=jinja2.StrictUndefined)
    with open(configs_path, encoding="utf-8") as configs:
        for line in configs:
            config = json.loads(line)
            template = environment.from_string(config["value_template"])
            rendered = template.render(value=payload, value_json=json.loads(payload))
            print(f"{config['unique_id']}={rendered}")


if __name__ == "__main__":
    main()
