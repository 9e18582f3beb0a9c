#!/usr/bin/python3
"""Reads a running program's accessible tree over AT-SPI, the bus screen readers use.

    atspi_probe.py <pid>

Answers one JSON command per line of standard input with one JSON line on standard output, and
meanwhile collects the events the program sends:

    {"cmd": "tree"}                        every showing element: role, name, states, text, ...
    {"cmd": "events"}                      the events collected since the last ask
    {"cmd": "text", "role": r, "name": n, "offsets": [...]}
                                           the element's text, caret, and the line at each offset
    {"cmd": "action", "role": r, "name": n, "action": "Press"}
                                           does one of the element's actions
    {"cmd": "sync"}                        asks the program a question and collects every event
                                           it sent before it answered

An element is the first showing one of that role and name, or the one at "nth" among them
(-1 the last). The first line printed is
{"ready": true} once the program is found on the bus and knows of the listeners.
"""

import json
import sys
import warnings

import gi

warnings.filterwarnings("ignore", category=DeprecationWarning)
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

EVENTS = ["object:", "window:", "focus:"]
# A text longer than this is sent in part: enough to compare with what is shown.
TEXT_LIMIT = 200_000


def say(answer):
    sys.stdout.write(json.dumps(answer) + "\n")
    sys.stdout.flush()


def states_of(element):
    states = element.get_state_set()
    return sorted(Atspi.StateType(value).value_nick for value in range(Atspi.StateType.LAST_DEFINED)
                  if states.contains(Atspi.StateType(value)))


def interfaces_of(element):
    return sorted(element.get_interfaces())


def text_of(element):
    text = element.get_text_iface()
    if text is None:
        return None
    count = text.get_character_count()
    return {
        "count": count,
        "text": text.get_text(0, min(count, TEXT_LIMIT)),
        "caret": text.get_caret_offset(),
        "selections": [[s.start_offset, s.end_offset] for s in
                       (text.get_selection(i) for i in range(text.get_n_selections()))],
    }


def value_of(element):
    value = element.get_value_iface()
    if value is None:
        return None
    return value.get_current_value()


def actions_of(element):
    action = element.get_action_iface()
    if action is None:
        return []
    return [action.get_action_name(i) for i in range(action.get_n_actions())]


def relations_of(element):
    found = {}
    for relation in element.get_relation_set() or []:
        kind = relation.get_relation_type().value_nick
        found[kind] = [target.get_name() for target in
                       (relation.get_target(i) for i in range(relation.get_n_targets()))]
    return found


def path_of(element):
    """Where the element stands: its index under each of its parents, from the window down."""
    path = []
    while element is not None and element.get_role_name() != "application":
        path.append(element.get_index_in_parent())
        element = element.get_parent()
    return list(reversed(path))


def describe(element, path):
    parent = element.get_parent()
    return {
        "path": path,
        "role": element.get_role_name(),
        "name": element.get_name(),
        "description": element.get_description(),
        "states": states_of(element),
        "interfaces": interfaces_of(element),
        "text": text_of(element),
        "value": value_of(element),
        "actions": actions_of(element),
        "relations": relations_of(element),
        "index": element.get_index_in_parent(),
        "children": element.get_child_count(),
        "parentRole": parent.get_role_name() if parent else None,
        "parentName": parent.get_name() if parent else None,
    }


class Probe:
    def __init__(self, pid):
        self.pid = pid
        self.events = []
        self.app = None
        self.listener = Atspi.EventListener.new(self.on_event)
        for kind in EVENTS:
            self.listener.register(kind)

    def find_app(self):
        desktop = Atspi.get_desktop(0)
        # The list of programs is kept from the first look; the program may join after it.
        desktop.clear_cache()
        for index in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(index)
            if app is not None and app.get_process_id() == self.pid:
                self.app = app
                return True
        return False

    def listen_again(self):
        """Registers the listeners anew once the program answers questions. A program learns of
        listeners by asking the registry as its bridge starts, then from the registry's signal for
        each new one; one registered while the bridge was starting can fall between the two, and
        the program then tells this helper nothing at all."""
        self.sync()
        for kind in EVENTS:
            self.listener.deregister(kind)
            self.listener.register(kind)
        self.sync()

    def on_event(self, event):
        source = event.source
        try:
            if source.get_process_id() != self.pid:
                return
            data = event.any_data
            self.events.append({
                "type": event.type,
                "role": source.get_role_name(),
                "name": source.get_name(),
                "detail1": event.detail1,
                "detail2": event.detail2,
                "data": data if isinstance(data, (str, int, float)) else None,
            })
        except GLib.Error:
            pass  # The element went away before it could be read.

    def showing(self):
        """Every showing element with its path, parents before children."""
        found = []

        def walk(element, path):
            if element is None or not element.get_state_set().contains(Atspi.StateType.SHOWING):
                return
            found.append((element, path))
            for index in range(element.get_child_count()):
                walk(element.get_child_at_index(index), path + [index])

        for index in range(self.app.get_child_count()):
            walk(self.app.get_child_at_index(index), [index])
        return found

    def element(self, command):
        found = [element for element, _ in self.showing()
                 if element.get_role_name() == command["role"] and element.get_name() == command["name"]]
        try:
            return found[command.get("nth", 0)]
        except IndexError:
            raise LookupError("no showing %s named %r" % (command["role"], command["name"]))

    def tree(self):
        return [describe(element, path) for element, path in self.showing()]

    def sync(self):
        """Asks the program where its first window stands, which no cache answers, and handles
        the events that came meanwhile: the program answers on the connection it sends its events
        on, after every event it sent before, so those are all here once the answer is."""
        asked = False
        for index in range(self.app.get_child_count()):
            window = self.app.get_child_at_index(index)
            if window is None:
                continue
            try:
                window.get_extents(Atspi.CoordType.SCREEN)
                asked = True
                break
            except GLib.Error:
                continue
        if not asked:
            self.app.get_attributes()
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def text(self, command):
        element = self.element(command)
        text = element.get_text_iface()
        lines = []
        for offset in command.get("offsets", []):
            # As Orca asks for it; Qt answers no finer query than this one.
            line = text.get_text_at_offset(offset, Atspi.TextBoundaryType.LINE_START)
            lines.append({"text": line.content, "start": line.start_offset, "end": line.end_offset})
        return {"text": text_of(element), "lines": lines}

    def answer(self, command):
        kind = command["cmd"]
        if kind == "tree":
            return {"tree": self.tree()}
        if kind == "events":
            events, self.events = self.events, []
            return {"events": events}
        if kind == "text":
            return self.text(command)
        if kind == "sync":
            self.sync()
            return {"synced": True}
        if kind == "action":
            element = self.element(command)
            names = actions_of(element)
            if command["action"] not in names:
                return {"error": "no action %s among %s" % (command["action"], names)}
            return {"done": element.get_action_iface().do_action(names.index(command["action"]))}
        return {"error": "unknown command " + kind}


def main(probe_class=None):
    probe = (probe_class or Probe)(int(sys.argv[1]))
    loop = GLib.MainLoop()

    def look_for_app():
        if probe.find_app():
            probe.listen_again()
            say({"ready": True})
            return False
        return True

    def on_line(channel, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        if probe.app is None:
            say({"error": "the program is not on the bus yet"})
            return True
        try:
            say(probe.answer(json.loads(line)))
        except Exception as error:  # A test reads the error rather than waiting for an answer.
            say({"error": "%s: %s" % (type(error).__name__, error)})
        return True

    if look_for_app():
        GLib.timeout_add(100, look_for_app)
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_line)
    loop.run()


if __name__ == "__main__":
    main()
