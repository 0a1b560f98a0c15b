#!/usr/bin/env python3
"""Drives a running program through the platform's accessibility interface.

    atspi_control.py APP NAME ACTION [TIMEOUT]

Finds the control named NAME in the application APP (a showing one first,
then one scrolled out of view) and does
ACTION: "press" or "toggle" (its accessibility action of that name),
"state" (prints "checked" or "unchecked"), "text" (prints its text) or
"set=TEXT" (replaces the text of an editable control). Waits up to TIMEOUT seconds
(default 10) for the control to appear. Exit status 0 on success, 1 when the
control or the action is not found.
"""
import sys
import time

import pyatspi


def named(node, name, depth=0):
    if node is None or depth > 64:
        return
    try:
        if node.name == name:
            yield node
        children = list(node)
    except Exception:  # the tree changes while it is walked
        return
    for child in children:
        yield from named(child, name, depth + 1)


def candidates(app_name, name):
    """Controls named `name`, the showing ones first."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == app_name:
            found = list(named(app, name))
            showing = [n for n in found if n.getState().contains(pyatspi.STATE_SHOWING)]
            return showing + [n for n in found if n not in showing]
    return []


def supports(node, action):
    """Whether the control can do the action (a label and its field may
    share a name)."""
    try:
        if action == "text":
            node.queryText()
        elif action.startswith("set="):
            node.queryEditableText()
        elif action != "state":
            node.queryAction()
        return True
    except NotImplementedError:
        return False


def control(app_name, name, action):
    for node in candidates(app_name, name):
        if supports(node, action):
            return node
    return None


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    app_name, name, action = sys.argv[1:4]
    timeout = float(sys.argv[4]) if len(sys.argv) > 4 else 10.0
    deadline = time.monotonic() + timeout
    target = control(app_name, name, action)
    while target is None and time.monotonic() < deadline:
        time.sleep(0.2)
        target = control(app_name, name, action)
    if target is None:
        print(f"no control named {name!r} in {app_name!r}", file=sys.stderr)
        return 1
    if action == "text":
        print(target.queryText().getText(0, -1))
        return 0
    if action.startswith("set="):
        return 0 if target.queryEditableText().setTextContents(action[len("set="):]) else 1
    if action == "state":
        print("checked" if target.getState().contains(pyatspi.STATE_CHECKED) else "unchecked")
        return 0
    actions = target.queryAction()
    for i in range(actions.nActions):
        if actions.getName(i).lower() == action.lower():
            return 0 if actions.doAction(i) else 1
    names = [actions.getName(i) for i in range(actions.nActions)]
    print(f"{name!r} has no action {action!r} (has {names})", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
