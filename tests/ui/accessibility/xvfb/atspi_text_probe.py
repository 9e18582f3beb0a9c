#!/usr/bin/python3
"""The AT-SPI probe of atspi_probe.py, with the questions a screen reader asks of a text.

    atspi_text_probe.py <pid>

Every command of atspi_probe.py, and:

    {"cmd": "units", "role": r, "name": n, "limit": seconds}
        asks the element's text for the character, word, sentence and line before, at and after
        every offset, as screen readers do when they move through it. Answers {"asked": count,
        "units": {...}} when every question was answered, each answer as [text, start, end] keyed
        "<side> <boundary> <offset>"; {"unanswered": "<side> <boundary> <offset>", "error": ...} at
        the first one that got no answer within `limit` seconds (the program hangs: it is asked
        nothing more).
    {"cmd": "focused"}
        the innermost element that has the focus, described as in the tree; null when none has it.
"""

import sys

import atspi_probe
from atspi_probe import Atspi, GLib, describe, say

BOUNDARIES = {
    "char": Atspi.TextBoundaryType.CHAR,
    "word-start": Atspi.TextBoundaryType.WORD_START,
    "word-end": Atspi.TextBoundaryType.WORD_END,
    "sentence-start": Atspi.TextBoundaryType.SENTENCE_START,
    "sentence-end": Atspi.TextBoundaryType.SENTENCE_END,
    "line-start": Atspi.TextBoundaryType.LINE_START,
    "line-end": Atspi.TextBoundaryType.LINE_END,
}

ITEM_ROLES = {"table cell", "list item", "tree item"}


class TextProbe(atspi_probe.Probe):
    def units(self, command):
        text = self.element(command).get_text_iface()
        if text is None:
            return {"error": "no text interface"}
        # Every call waits this long at most for its answer: a program that loops never answers.
        limit = int(command.get("limit", 10) * 1000)
        Atspi.set_timeout(limit, limit)
        sides = {
            "before": text.get_text_before_offset,
            "at": text.get_text_at_offset,
            "after": text.get_text_after_offset,
        }
        answers = {}
        count = text.get_character_count()
        for offset in range(count + 1):
            for boundary, kind in BOUNDARIES.items():
                for side, ask in sides.items():
                    key = "%s %s %d" % (side, boundary, offset)
                    try:
                        unit = ask(offset, kind)
                    except GLib.Error as error:
                        return {"unanswered": key, "error": str(error), "asked": len(answers)}
                    answers[key] = [unit.content, unit.start_offset, unit.end_offset]
        return {"asked": len(answers), "units": answers}

    def focused(self):
        # The innermost: a widget that hands its focus to a part of it says it has the focus too.
        # A list's or tree's current item says so whether the list has the focus or not: it counts
        # only when nothing else has it.
        found = None
        item = None
        for element, path in self.showing():
            if element.get_state_set().contains(Atspi.StateType.FOCUSED):
                if element.get_role_name() in ITEM_ROLES:
                    item = (element, path)
                else:
                    found = (element, path)
        found = found or item
        return {"focused": describe(*found) if found else None}

    def answer(self, command):
        if command["cmd"] == "units":
            return self.units(command)
        if command["cmd"] == "focused":
            return self.focused()
        return super().answer(command)


if __name__ == "__main__":
    atspi_probe.Probe = TextProbe
    atspi_probe.main()
