#!/usr/bin/python3
"""The AT-SPI probe (atspi_probe.py) with what a keyboard walk needs: where the focus is, and
the Tab stops met one key after the other.

    atspi_focus.py <pid>

Answers the probe's commands and these:

    {"cmd": "focused"}                     the focused element: role, name, states, extents (its
                                           parent's too), ancestors ([role, name] from the window
                                           down)
    {"cmd": "keys", "keys": ["Tab"], "count": n}
                                           presses the keys n times (xdotool, to the focused
                                           window) and gives the focused element after each press;
                                           stops early once the walk is back at its first stop
    {"cmd": "tree"}                        the probe's tree, with each element's extents
    {"cmd": "places", "paths": [path, ...]}
                                           the shown part of the elements at these paths (and of
                                           their parents), all read at one moment; null where a
                                           scrolled page hides one
    {"cmd": "value", "role": r, "name": n, "set": v}
                                           the element's value (current, minimum, maximum, step)
                                           and description, after setting it to v when given
"""

import subprocess
import sys
import time

from atspi_probe import Atspi, GLib, Probe, describe, main, path_of

# How long a key press may take to move the focus on a busy machine, sanitizers included.
FOCUS_PATIENCE = 10.0


def extents_of(element):
    try:
        box = element.get_extents(Atspi.CoordType.SCREEN)
    except GLib.Error:
        return None
    return [box.x, box.y, box.width, box.height]


def shown_extents_of(element):
    """The part of the element its ancestors show; None when a scrolled page hides all of it."""
    box = extents_of(element)
    parent = element.get_parent() if box else None
    while box and parent is not None and parent.get_role_name() != "application":
        outer = extents_of(parent)
        if outer and outer[2] > 0 and outer[3] > 0:
            left, top = max(box[0], outer[0]), max(box[1], outer[1])
            right = min(box[0] + box[2], outer[0] + outer[2])
            bottom = min(box[1] + box[3], outer[1] + outer[3])
            if right <= left or bottom <= top:
                return None
            box = [left, top, right - left, bottom - top]
        parent = parent.get_parent()
    return box


def ancestors_of(element):
    found = []
    parent = element.get_parent()
    while parent is not None and parent.get_role_name() != "application":
        found.append([parent.get_role_name(), parent.get_name()])
        parent = parent.get_parent()
    return list(reversed(found))


class FocusProbe(Probe):
    def __init__(self, pid):
        super().__init__(pid)
        self.focused_element = None
        self.focus_count = 0

    def on_event(self, event):
        super().on_event(event)
        try:
            if (event.type == "object:state-changed:focused" and event.detail1 == 1
                    and event.source.get_process_id() == self.pid):
                self.focused_element = event.source
                self.focus_count += 1
        except GLib.Error:
            pass

    def focused_now(self):
        element = self.focused_element
        if element is not None:
            try:
                if element.get_state_set().contains(Atspi.StateType.FOCUSED):
                    return element
            except GLib.Error:
                pass
        # No event told it (the focus was there before the probe listened): look for it.
        for candidate, _ in self.showing():
            if candidate.get_state_set().contains(Atspi.StateType.FOCUSED) and candidate.get_child_count() == 0:
                return candidate
        for candidate, _ in self.showing():
            if candidate.get_state_set().contains(Atspi.StateType.FOCUSED):
                return candidate
        return None

    def report(self, element):
        if element is None:
            return None
        found = describe(element, path_of(element))
        found["extents"] = extents_of(element)
        parent = element.get_parent()
        found["parentExtents"] = extents_of(parent) if parent is not None else None
        found["ancestors"] = ancestors_of(element)
        return found

    def press(self, keys):
        before = self.focus_count
        subprocess.run(["xdotool", "key", "--clearmodifiers"] + keys, check=True)
        # The focus event comes over the bus after the key; a key that moves nothing leaves the
        # count alone, and the wait ends at its limit.
        context = GLib.MainContext.default()
        deadline = time.monotonic() + FOCUS_PATIENCE
        while self.focus_count == before and time.monotonic() < deadline:
            if not context.iteration(False):
                time.sleep(0.01)
        if self.focus_count == before:
            return False
        # What the same key set off after it (a focus moving on once more) was told before the
        # app answers a question asked now.
        self.sync()
        return True

    def keys(self, command):
        stops = []
        first = None
        for _ in range(command.get("count", 1)):
            moved = self.press(command["keys"])
            stop = self.report(self.focused_now())
            if stop is not None:
                stop["moved"] = moved
            stops.append(stop)
            key = None if stop is None else stop["path"]
            if first is None:
                first = key
            elif key == first and command.get("count", 1) > 1:
                break
        return {"stops": stops}

    def value(self, command):
        element = self.element(command)
        value = element.get_value_iface()
        if value is None:
            return {"error": "no value interface"}
        if "set" in command:
            value.set_current_value(command["set"])
            context = GLib.MainContext.default()
            while context.iteration(False):
                pass
        return {"current": value.get_current_value(), "minimum": value.get_minimum_value(),
                "maximum": value.get_maximum_value(), "step": value.get_minimum_increment(),
                "description": element.get_description()}

    def element_at(self, path):
        element = self.app
        for index in path:
            element = element.get_child_at_index(index) if element is not None else None
        return element

    def places(self, command):
        found = []
        for path in command["paths"]:
            element = self.element_at(path)
            parent = element.get_parent() if element is not None else None
            found.append({"extents": shown_extents_of(element) if element is not None else None,
                          "parentExtents": shown_extents_of(parent) if parent is not None else None})
        return {"places": found}

    def tree(self):
        described = []
        for element, path in self.showing():
            found = describe(element, path)
            found["extents"] = extents_of(element)
            described.append(found)
        return described

    def answer(self, command):
        kind = command["cmd"]
        if kind == "places":
            return self.places(command)
        if kind == "focused":
            return {"focused": self.report(self.focused_now())}
        if kind == "keys":
            return self.keys(command)
        if kind == "value":
            return self.value(command)
        return super().answer(command)


if __name__ == "__main__":
    main(FocusProbe)
